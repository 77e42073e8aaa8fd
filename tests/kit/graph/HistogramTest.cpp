/*
 * Checks how BuildHistograms turns the values stored in a tape into one bin per code for each
 * shown channel, and what extent it returns for scaling the view. Store feeds values through
 * DataPointCh, and Bins copies a finished histogram into a map that can be compared whole. The
 * progress tests run on a virtual clock, because reports depend on elapsed time, and use the
 * callback's return value to continue or stop the pass.
 */
#include "TickCounter.h"
#include "HistogramView.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

void Store(TOrvTape& tape, unsigned channel, const std::vector<long>& values) {
    for (long v : values)
        tape.DataPointCh(channel, v);
}

std::map<int, int> Bins(TOrvTape& tape, int channel) {
    std::map<int, int> bins;
    const auto& h = tape.Channels()[channel].Histogram;
    // Codes without a value between the lowest and highest appear with a count of 0, so a
    // comparison also checks the gaps. An empty histogram gives an empty map.
    for (int k = h.Low(); h.Count() > 0 && k <= h.High(); ++k)
        bins[k] = h.At(k);
    return bins;
}

} // namespace

TEST(Histogram, CountsEachCodeAndFitsToTheCountBeforeTheLastIncrement) {
    TOrvTape tape(nullptr, 1, 64);
    Store(tape, 0, {5, 5, 6, 8});
    const HistogramExtent extent = BuildHistograms(tape, 0, 1.0, nullptr);
    EXPECT_EQ(Bins(tape, 0), (std::map<int, int>{{5, 2}, {6, 1}, {7, 0}, {8, 1}}));
    EXPECT_TRUE(extent.Completed);
    EXPECT_EQ(extent.CodeLow, 5);
    EXPECT_EQ(extent.CodeHigh, 8);
    // Code 5 occurs twice, but the reported count is the one before the last increment, 2 - 1 = 1.
    EXPECT_EQ(extent.LargestCount, 1);
    EXPECT_EQ(extent.FirstMin, 5.0);
    EXPECT_EQ(extent.FirstMax, 8.0);
}

// Two sub-LSBs divide by 4: -6 becomes -1.5 and 7 becomes 1.75. Truncation goes toward zero, so
// the codes are -1 and 1, while the extremes keep their fractions.
TEST(Histogram, SubLsbValuesFallOnTruncatedCodes) {
    TOrvTape tape(nullptr, 1, 64);
    Store(tape, 0, {-6, 7});
    SetSubLsbs(tape.Channels()[0], 2);
    const HistogramExtent extent = BuildHistograms(tape, 2, 4.0, nullptr);
    EXPECT_EQ(extent.FirstMin, -1.5);
    EXPECT_EQ(extent.FirstMax, 1.75);
    EXPECT_EQ(Bins(tape, 0), (std::map<int, int>{{-1, 1}, {0, 0}, {1, 1}}));
}

TEST(Histogram, SlotsWithoutAReadingAreNotCounted) {
    TOrvTape tape(nullptr, 1, 4);
    for (long v : {7, 7, 8, 8}) {
        tape.DataPointCh(0, v - 2);
        tape.DataPointCh(1, v);
    }
    // Storing to channel 0 again starts a new record, which overwrites the oldest slot in the ring
    // of 4. Channel 1 thereby loses both its 7s and keeps two 8s.
    tape.DataPointCh(0, 6); // the next lap's records 0 and 1: channel 1 not read
    tape.DataPointCh(0, 6);
    const HistogramExtent extent = BuildHistograms(tape, 0, 1.0, nullptr);
    EXPECT_EQ(Bins(tape, 1), (std::map<int, int>{{8, 2}}));
    EXPECT_EQ(Bins(tape, 0), (std::map<int, int>{{6, 4}}));
    EXPECT_EQ(extent.CodeLow, 6);
    EXPECT_EQ(extent.CodeHigh, 8);
}

TEST(Histogram, HiddenChannelsKeepTheirStaleHistogramAndDoNotCount) {
    TOrvTape tape(nullptr, 1, 64);
    Store(tape, 0, {1, 2});
    tape.Channels()[1].Histogram[500] = 3; // stale
    tape.Channels()[1].Data[0] = 900;      // values, but hidden
    tape.Channels()[2].Enabled = true;     // shown, but no values
    const HistogramExtent extent = BuildHistograms(tape, 0, 1.0, nullptr);
    EXPECT_EQ(extent.CodeLow, 1);
    EXPECT_EQ(extent.CodeHigh, 2);
    EXPECT_EQ(Bins(tape, 1), (std::map<int, int>{{500, 3}}));
    EXPECT_EQ(tape.Channels()[2].Histogram.Count(), 0);
}

TEST(Histogram, ExtentSpansAllChannelsButMinMaxComeFromTheFirst) {
    TOrvTape tape(nullptr, 1, 64);
    Store(tape, 0, {10, 12});
    Store(tape, 1, {3, 3, 3, 20});
    const HistogramExtent extent = BuildHistograms(tape, 0, 1.0, nullptr);
    EXPECT_EQ(extent.CodeLow, 3);
    EXPECT_EQ(extent.CodeHigh, 20);
    EXPECT_EQ(extent.LargestCount, 2);
    EXPECT_EQ(extent.FirstMin, 10.0);
    EXPECT_EQ(extent.FirstMax, 12.0);
}

TEST(Histogram, NoChannelWithValuesLeavesEverythingAtZero) {
    TOrvTape tape(nullptr, 1, 64);
    const HistogramExtent extent = BuildHistograms(tape, 0, 1.0, nullptr);
    EXPECT_TRUE(extent.Completed);
    // Found tells this case from data whose only code is 0; the pass still counts as completed.
    EXPECT_FALSE(extent.Found);
    EXPECT_EQ(extent.CodeLow, 0);
    EXPECT_EQ(extent.CodeHigh, 0);
    EXPECT_EQ(extent.LargestCount, 0);
}

struct HistogramProgressTest : ::testing::Test {
    // Each tick read moves the virtual clock 60 ms on, so every check reports.
    platform::VirtualClock clock{0, 60000};
    platform::ScopedTickSource scoped{clock};
    TOrvTape tape{nullptr, 1, 64};
    std::vector<QString> texts;
};

TEST_F(HistogramProgressTest, ReportsInitAndCountingSteps) {
    Store(tape, 0, {5, 5, 6, 8});
    BuildHistograms(tape, 0, 1.0, [&](const QString& text) {
        texts.push_back(text);
        return true;
    });
    // The four codes 5 to 8 are numbered 0 to 3 out of their span of 3, while counting runs over
    // the 4 stored records. Percentages are truncated, so 2/3 shows 66%.
    const std::vector<QString> expected = {
        "Histogram (init channel 0: 0/3 0%)...",      "Histogram (init channel 0: 1/3 33%)...",
        "Histogram (init channel 0: 2/3 66%)...",     "Histogram (init channel 0: 3/3 100%)...",
        "Histogram (counting channel 0: 0/4 0%)...",  "Histogram (counting channel 0: 1/4 25%)...",
        "Histogram (counting channel 0: 2/4 50%)...", "Histogram (counting channel 0: 3/4 75%)...",
    };
    EXPECT_EQ(texts, expected);
}

TEST_F(HistogramProgressTest, QuietWhenTheClockStandsStill) {
    clock.SetStepMicros(0);
    Store(tape, 0, {5, 5, 6, 8});
    BuildHistograms(tape, 0, 1.0, [&](const QString& text) {
        texts.push_back(text);
        return true;
    });
    EXPECT_TRUE(texts.empty());
}

TEST_F(HistogramProgressTest, StopsAtOnceWhenAskedTo) {
    Store(tape, 0, {5, 5, 6, 8});
    Store(tape, 1, {1, 2});
    const HistogramExtent extent = BuildHistograms(tape, 0, 1.0, [&](const QString& text) {
        texts.push_back(text);
        // The first four reports come from creating the bins. The sixth is the second of the count
        // and follows the counting of its record, so both 5s are in and 6 and 8 are still at 0.
        return texts.size() < 6; // stop during channel 0's count
    });
    EXPECT_FALSE(extent.Completed);
    EXPECT_EQ(texts.size(), 6u);
    EXPECT_EQ(Bins(tape, 0), (std::map<int, int>{{5, 2}, {6, 0}, {7, 0}, {8, 0}}));
    EXPECT_EQ(tape.Channels()[1].Histogram.Count(), 0);
}

TEST_F(HistogramProgressTest, ValuesStoredWhileMessagesAreHandledAreSafe) {
    Store(tape, 0, {5, 5, 6, 8});
    // New channels move every channel record in memory.
    BuildHistograms(tape, 0, 1.0, [&](const QString&) {
        // The first report adds channel 11, and the condition keeps later ones from storing more.
        // A channel reference held across a report would dangle, so the channel must be looked up
        // again afterwards. Channel 11 is counted too, although it appeared during the pass.
        if (tape.NumChannels() < 12)
            tape.DataPointCh(11, 40);
        return true;
    });
    EXPECT_EQ(Bins(tape, 0), (std::map<int, int>{{5, 2}, {6, 1}, {7, 0}, {8, 1}}));
    EXPECT_EQ(Bins(tape, 11), (std::map<int, int>{{40, 1}}));
}
