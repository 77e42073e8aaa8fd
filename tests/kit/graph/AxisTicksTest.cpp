// Tick values and labels of the plot's axes.
#include "AxisTicks.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(AxisTicks, RoundValuesAcrossTheRange) {
    struct Case {
        double low, high;
        int count;
        std::vector<double> ticks;
    } cases[] = {
        {0, 100, 5, {0, 20, 40, 60, 80, 100}},
        {-3, 7, 5, {-2, 0, 2, 4, 6}},
        {0, 4095, 4, {0, 2000, 4000}},
        {0, 4095, 8, {0, 1000, 2000, 3000, 4000}},
        {0.0, 0.0107, 2, {0.0, 0.01}},
        {0.0, 0.0107, 3, {0.0, 0.005, 0.01}},
        {13, 13.4, 4, {13.0, 13.1, 13.2, 13.3, 13.4}},
        {5, 5, 4, {}}, // an empty range has no ticks
        {9, 1, 4, {}}, // nor a reversed one
    };
    for (const Case& c : cases) {
        const std::vector<double> ticks = NiceTicks(c.low, c.high, c.count);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << ".." << c.high;
        for (std::size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9) << c.low << ".." << c.high << " #" << i;
    }
}

TEST(AxisTicks, LabelsCarryTheDigitsTheStepNeeds) {
    EXPECT_EQ(TickLabel(2000, 1000), "2000");
    EXPECT_EQ(TickLabel(0.005, 0.005), "0.005");
    EXPECT_EQ(TickLabel(13.2, 0.1), "13.2");
    EXPECT_EQ(TickLabel(-2, 2), "-2");
}

// Each axis's band holds its marks at the plot's edge and its labels a gap
// away from them, and nothing outside the band.
TEST(AxisTicks, LabelsStandAGapFromTheirMarksInsideTheBand) {
    const QFont font;
    struct Case {
        const char* name;
        QRect band;
        bool vertical; // a Y band: marks at its right edge
    } cases[] = {
        {"Y", QRect(10, 10, YTickBandWidth(font), 200), true},
        {"X", QRect(10, 10, 300, XTickBandHeight(font)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(c.band.size() + QSize(20, 20), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter canvas(&image);
            if (c.vertical)
                DrawYTicks(canvas, c.band, AxisScale(0, 4096), Qt::black, font);
            else
                DrawXTicks(canvas, c.band, AxisScale(0, 64), Qt::black, font);
        }
        // Ink across the band, line by line from the plot's edge outward.
        const int lines = c.vertical ? c.band.width() : c.band.height();
        std::vector<bool> ink(std::size_t(lines), false);
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == qRgb(255, 255, 255))
                    continue;
                if (!c.band.contains(x, y)) {
                    ++outside;
                    continue;
                }
                const int line = c.vertical ? c.band.right() - x : y - c.band.top();
                ink[std::size_t(line)] = true;
            }
        EXPECT_EQ(outside, 0);
        int line = 0;
        while (line < lines && ink[std::size_t(line)])
            ++line;
        EXPECT_EQ(line, TickLength) << "the marks";
        int gap = 0;
        while (line < lines && !ink[std::size_t(line)]) {
            ++line;
            ++gap;
        }
        EXPECT_GE(gap, TickGap);
        EXPECT_LT(line, lines) << "no labels";
    }
}
