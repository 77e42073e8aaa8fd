// Traces on a 2x screen are drawn at its own resolution: a slope climbs one
// device pixel per device column, not two pixels every second column.
#include "DataCanvas.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// The top row of the trace in each device column, -1 where there is none.
std::vector<int> TopRows(const QImage& plot) {
    std::vector<int> rows(plot.width(), -1);
    for (int x = 0; x < plot.width(); ++x)
        for (int y = 0; y < plot.height(); ++y)
            if (plot.pixel(x, y) != qRgb(0, 0, 0)) {
                rows[x] = y;
                break;
            }
    return rows;
}
} // namespace

TEST(DeviceBitmap, HasTheScreensResolutionInTheControlsCoordinates) {
    const QImage bitmap = DeviceBitmap(QSize(120, 80), 2.0);
    EXPECT_EQ(bitmap.size(), QSize(240, 160));
    EXPECT_EQ(bitmap.deviceIndependentSize(), QSizeF(120, 80));
    EXPECT_TRUE(BitmapFits(bitmap, QSize(120, 80), 2.0));
    EXPECT_FALSE(BitmapFits(bitmap, QSize(120, 80), 1.0));
    EXPECT_FALSE(BitmapFits(bitmap, QSize(121, 80), 2.0));
}

TEST(DeviceBitmap, ASlopeAtTwiceTheResolutionIsSmooth) {
    for (bool layered : {false, true}) {
        SCOPED_TRACE(layered ? "layered" : "direct");
        QImage plot = DeviceBitmap(QSize(100, 100), 2.0);
        QImage mask = DeviceBitmap(QSize(100, 100), 2.0);
        plot.fill(Qt::black);
        mask.fill(Qt::white);
        QImage layer;
        {
            DataCanvas canvas(plot, mask, 0, Qt::white, layered ? &layer : nullptr);
            canvas.SetColor(Qt::red);
            canvas.Join(std::vector<QPoint>{{10, 90}, {90, 10}});
            canvas.Flush();
        }
        const std::vector<int> rows = TopRows(plot);
        int climbs = 0;
        int columns = 0;
        for (int x = 30; x < 170; ++x) {
            ASSERT_GE(rows[x], 0) << x;
            ++columns;
            climbs += rows[x] == rows[x + 1] + 1;
        }
        // Stair steps two pixels high would climb in only half the columns.
        EXPECT_GT(climbs, columns * 9 / 10);
        EXPECT_EQ(mask.pixel(100, 100), qRgb(0, 0, 0)); // the mask holds the trace too
    }
}
