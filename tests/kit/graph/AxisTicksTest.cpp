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

// The ticks are drawn along the left and bottom edges and nowhere else.
TEST(AxisTicks, DrawnAlongTheLeftAndBottomEdges) {
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter canvas(&image);
        DrawAxisTicks(canvas, image.rect(), AxisScale(0, 64), AxisScale(0, 4096), Qt::black,
                      QFont());
    }
    int nearEdges = 0;
    int elsewhere = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                (x < 90 || y > 170 ? nearEdges : elsewhere) += 1;
    EXPECT_GT(nearEdges, 50);
    EXPECT_EQ(elsewhere, 0);
}
