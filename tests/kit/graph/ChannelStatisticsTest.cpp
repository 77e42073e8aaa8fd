/*
 * Checks how a channel's readings become its minimum, maximum, sum, mean, standard deviation and
 * RMS, and what a fresh or copied channel holds. Most cases build a channel from a list of raw
 * integers, run one computation on it and read the results back from the channel's own fields. Raw
 * readings are divided by the sub-LSB scale, so the scale must be set before anything is computed.
 * Expected values are therefore in scaled units, the sum of squares included.
 */
#include "GraphChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Stores the values in consecutive slots from index first, which may be negative. An empty list
// writes no slot, so the channel keeps its constructed, empty data range.
GraphChannel ChannelWith(const std::vector<int32_t>& values, int subLsbs = 0, int first = 0) {
    GraphChannel c;
    for (size_t i = 0; i < values.size(); ++i)
        c.Data[first + int(i)] = values[i];
    SetSubLsbs(c, subLsbs);
    return c;
}

} // namespace

TEST(GraphChannel, ConstructionValues) {
    GraphChannel c;
    EXPECT_EQ(c.PlotColor, QColor(255, 0, 0));
    EXPECT_FALSE(c.Enabled);
    EXPECT_FALSE(c.WrittenThisRecord);
    EXPECT_EQ(c.Data.Spare(), 31);
    EXPECT_EQ(c.Histogram.Spare(), 31);
    EXPECT_EQ(c.Data.Count(), 0);
    EXPECT_EQ(c.SubLsbScale, 1.0);
}

TEST(GraphChannel, CopyKeepsEveryFieldAndCopiesArraysDeeply) {
    GraphChannel a = ChannelWith({1, 2, 3}, 2);
    a.PlotColor = QColor(0, 0, 255);
    a.Enabled = true;
    a.Histogram[4] = 9;
    GraphChannel b = a;
    // Writing through the copy must leave the source's slot 0 at 1; shared storage would turn it
    // into 100.
    b.Data[0] = 100;
    EXPECT_EQ(a.Data.At(0), 1);
    EXPECT_EQ(b.PlotColor, QColor(0, 0, 255));
    EXPECT_TRUE(b.Enabled);
    EXPECT_EQ(b.Histogram.At(4), 9);
    EXPECT_EQ(b.Data.Spare(), 31);
    EXPECT_EQ(b.SubLsbScale, 4.0);
}

TEST(StandardPlotColors, ResistorCodeOrderWithOlive) {
    const std::vector<QColor> expected = {
        {0, 0, 0},   {128, 128, 0}, {255, 0, 0},   {255, 127, 0},   {255, 255, 0},
        {0, 128, 0}, {0, 0, 255},   {128, 0, 128}, {128, 128, 128}, {255, 255, 255}};
    // Twenty channels go twice round the ten colours: channel 13 must match entry 3.
    for (int ch = 0; ch < 20; ++ch)
        EXPECT_EQ(StandardPlotColor(ch), expected[ch % 10]) << ch;
}

struct MinMaxCase {
    std::vector<int32_t> values;
    int subLsbs;
    double min, max;
};

TEST(ComputeMinMax, Cases) {
    const std::vector<MinMaxCase> cases = {
        {{5, -3, 9}, 0, -3.0, 9.0}, {{5, -3, 9}, 2, -0.75, 2.25}, {{-7}, 0, -7.0, -7.0},
        {{}, 0, 0.0, 0.0},          {{4, 8}, 17, 4.0, 8.0}, // a sub-LSB setting outside 1..16
                                                            // divides by 1
    };
    for (const auto& tc : cases) {
        GraphChannel c = ChannelWith(tc.values, tc.subLsbs);
        // Stale values show that an empty channel gets its zeros written, not merely left in
        // place.
        c.Min = c.Max = 123.0;
        ComputeMinMax(c);
        EXPECT_DOUBLE_EQ(c.Min, tc.min);
        EXPECT_DOUBLE_EQ(c.Max, tc.max);
    }
}

TEST(ComputeMinMax, UsesTheTouchedRangeOnly) {
    GraphChannel c;
    c.Data.Reserve(64);
    // Fill writes the reserved slots without widening the touched range; a scan of the whole
    // storage would report -100 as the minimum.
    c.Data.Fill(-100); // slots outside the touched range do not count
    c.Data[10] = 3;
    c.Data[11] = 4;
    ComputeMinMax(c);
    EXPECT_EQ(c.Min, 3.0);
    EXPECT_EQ(c.Max, 4.0);
}

struct StatisticsCase {
    std::vector<int32_t> values;
    int subLsbs;
    double sum, sumSquares, mean, stdDev, rms;
};

TEST(ComputeStatistics, Cases) {
    // The deviation divides by N - 1 and the RMS by N. For 1, 2, 3, 4 the variance is (4 * 30 - 10
    // * 10) / (4 * 3) = 20 / 12 and the mean square 30 / 4 = 7.5. A single reading has deviation
    // 0.
    const std::vector<StatisticsCase> cases = {
        {{1, 2, 3, 4}, 0, 10, 30, 2.5, std::sqrt(20.0 / 12), std::sqrt(7.5)},
        {{5}, 0, 5, 25, 5, 0, 5},
        {{3, 3, 3}, 0, 9, 27, 3, 0, 3},
        {{}, 0, 0, 0, 0, 0, 0},
        {{4, 8, 12, 16}, 2, 10, 30, 2.5, std::sqrt(20.0 / 12), std::sqrt(7.5)},
        {{-2, 2}, 0, 0, 8, 0, std::sqrt(8.0), 2},
        // Left-justified 16-bit results: their squares do not fit in 32 bits.
        {{65520, -65520, 65520, -65520},
         0,
         0,
         4.0 * 65520 * 65520,
         0,
         std::sqrt(4.0 * 65520 * 65520 / 3),
         65520},
        {{262080, 262080}, 2, 131040, 2.0 * 65520 * 65520, 65520, 0, 65520},
    };
    for (const auto& tc : cases) {
        // Starting at -3 puts four values in slots -3 to 0, so the sums must cover negative
        // indices too.
        GraphChannel c = ChannelWith(tc.values, tc.subLsbs, -3);
        c.Mean = c.StdDev = c.Rms = 99.0;
        ComputeStatistics(c);
        EXPECT_DOUBLE_EQ(c.Sum, tc.sum);
        EXPECT_DOUBLE_EQ(c.SumSquares, tc.sumSquares);
        EXPECT_DOUBLE_EQ(c.Mean, tc.mean);
        EXPECT_NEAR(c.StdDev, tc.stdDev, 1e-12);
        EXPECT_DOUBLE_EQ(c.Rms, tc.rms);
    }
}

// Slots that hold no reading take no part in Min, Max or the statistics.
TEST(ChannelStatistics, SlotsWithoutAReadingTakeNoPart) {
    GraphChannel c = ChannelWith({NoValue, 4, NoValue, 8, NoValue});
    EXPECT_TRUE(ComputeMinMax(c));
    EXPECT_EQ(c.Min, 4.0);
    EXPECT_EQ(c.Max, 8.0);
    ComputeStatistics(c);
    // N counts the readings, not the five slots: the mean is 12 / 2, the variance (16 + 64 - 144 /
    // 2) / 1 = 8 and the mean square 80 / 2 = 40.
    EXPECT_EQ(c.N, 2);
    EXPECT_DOUBLE_EQ(c.Sum, 12.0);
    EXPECT_DOUBLE_EQ(c.Mean, 6.0);
    EXPECT_DOUBLE_EQ(c.StdDev, std::sqrt(8.0));
    EXPECT_DOUBLE_EQ(c.Rms, std::sqrt(40.0));
    UpdateMinMax(c);
    EXPECT_EQ(c.Min, 4.0);
    EXPECT_EQ(c.Max, 8.0);

    GraphChannel empty = ChannelWith({NoValue, NoValue});
    empty.Min = empty.Max = 5.0;
    // False reports that there was no reading; Min and Max are still reset from 5 to 0.
    EXPECT_FALSE(ComputeMinMax(empty));
    EXPECT_EQ(empty.Min, 0.0);
    EXPECT_EQ(empty.Max, 0.0);
    EXPECT_FALSE(UpdateMinMax(empty));
    ComputeStatistics(empty);
    EXPECT_EQ(empty.N, 0);
    EXPECT_EQ(empty.Mean, 0.0);
}

// 70000 * 69999 is about 4.9 billion, beyond 32 bits. The alternating -1 and 1 sum to 0 with
// squares totalling 70000, leaving a variance of 70000 / 69999.
TEST(ComputeStatistics, LongRecordDoesNotOverflowTheDivisor) {
    std::vector<int32_t> values(70000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = i % 2 ? 1 : -1;
    GraphChannel c = ChannelWith(values);
    ComputeStatistics(c);
    EXPECT_NEAR(c.StdDev, std::sqrt(70000.0 / 69999.0), 1e-9);
}

TEST(SetSubLsbs, ScaleIsTwoToTheNOnlyFromOneToSixteen) {
    const std::vector<std::pair<int, double>> cases = {{0, 1.0},      {1, 2.0},  {4, 16.0},
                                                       {16, 65536.0}, {17, 1.0}, {-1, 1.0}};
    for (const auto& [n, scale] : cases) {
        GraphChannel c;
        SetSubLsbs(c, n);
        // The setting is kept as given even when out of range; only the scale falls back to 1.
        EXPECT_EQ(c.SubLsbs, n);
        EXPECT_EQ(c.SubLsbScale, scale) << n;
    }
}
