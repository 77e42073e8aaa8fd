// The graph window's axes: a caption that names its rate counts the time axis
// in seconds, and the tick labels stay off the traces.
#include "GraphForm.h"
#include "GraphPainter.h"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

TEST(GraphTicks, TheCaptionsRateGivesSecondsOnTheTimeAxis) {
    TGraphForm form;
    EXPECT_EQ(form.Painter->RecordRate(), 0.0);
    form.setWindowTitle("Noise test (Sample Run 3) 6.000000 ksps 12/15/2026 10:00:00");
    EXPECT_DOUBLE_EQ(form.Painter->RecordRate(), 6000.0);
    form.setWindowTitle("Real Time Data");
    EXPECT_EQ(form.Painter->RecordRate(), 0.0);
}

// Traces drawn through every tick label and along the bottom edge show whole:
// no label or mark of an axis is drawn over them.
TEST(GraphTicks, NoLabelOrMarkCoversATrace) {
    TGraphForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    OvGraphPainter* p = form.Painter;
    const long nearBottom = p->YBottom() + long(12 / p->YPixelsPerUnit());
    const std::vector<long> codes = {0, 2000, 4000, nearBottom};
    for (unsigned r = 0; r < p->NumRecords(); ++r)
        for (unsigned ch = 0; ch < codes.size(); ++ch)
            p->DataPointCh(ch, codes[ch]);
    p->UpdatePlot();
    const QImage shown = p->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& plot = p->PlotBitmap();
    const QImage& mask = p->MaskBitmap();
    ASSERT_EQ(shown.size(), plot.size());
    int traced = 0;
    int covered = 0;
    for (int y = 0; y < plot.height(); ++y)
        for (int x = 0; x < plot.width(); ++x)
            if (mask.pixel(x, y) == qRgb(0, 0, 0)) {
                ++traced;
                covered += shown.pixel(x, y) != plot.pixel(x, y);
            }
    EXPECT_GT(traced, 4 * p->width());
    EXPECT_EQ(covered, 0);
}
