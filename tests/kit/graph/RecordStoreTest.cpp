/*
 * Exercises a ring of records shared by several channels, where values arrive one channel at a
 * time and the store decides which record each belongs to. A value joins the current record unless
 * its channel already wrote there. In that case RecordsUsed is brought up to date, ThisRecord
 * moves on, wrapping or failing at the end, and shown channels hold NoValue in the new record
 * until they are read. The cases feed DataPointCh and compare whole channels through Records;
 * failures are matched by their text, and the state they leave is checked too.
 */
#include "Exception.h"
#include "ChannelPalette.h"
#include "RecordStore.h"

#include "ExpectMessage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Lists a channel in slot order, not in order of arrival, so after a wrap newer values stand
// before older ones. The Count test is needed because an empty array reports Low and High as 0 and
// would otherwise yield one slot.
std::vector<int32_t> Records(const TOrvTape& tape, int channel) {
    std::vector<int32_t> values;
    const auto& data = tape.Channels().At(channel).Data;
    for (int r = data.Low(); data.Count() > 0 && r <= data.High(); ++r)
        values.push_back(data.At(r));
    return values;
}

} // namespace

TEST(OrvTape, NewStoreHoldsChannelZeroOnly) {
    TOrvTape tape(nullptr, 1, 64);
    EXPECT_EQ(tape.NumChannels(), 1);
    EXPECT_EQ(tape.NumRecords(), 64u);
    EXPECT_EQ(tape.RecordsUsed(), 0u);
    EXPECT_EQ(tape.ThisRecord(), 0u);
    EXPECT_EQ(tape.ThisChannel(), 0u);
    EXPECT_TRUE(tape.Wrap());
    EXPECT_EQ(tape.ThisPlotColor(), QColor(0, 0, 0));
    EXPECT_FALSE(tape.ThisChannelEnabled());
    EXPECT_EQ(tape.Channels().Spare(), 0);
}

TEST(OrvTape, SingleChannelRingOverwritesTheOldestRecord) {
    TOrvTape tape(nullptr, 1, 4);
    for (int v : {10, 11, 12, 13, 14})
        tape.DataPointCh(0, v);
    // The fifth value wraps to slot 0 and replaces 10; leaving record 3 is what raises RecordsUsed
    // from 3 to 4.
    EXPECT_EQ(Records(tape, 0), (std::vector<int32_t>{14, 11, 12, 13}));
    EXPECT_EQ(tape.ThisRecord(), 0u);
    EXPECT_EQ(tape.RecordsUsed(), 4u);
}

TEST(OrvTape, TheChannelThatWritesAgainStartsTheNextRecord) {
    TOrvTape tape(nullptr, 1, 8);
    tape.DataPointCh(0, 1);
    tape.DataPointCh(1, 2);
    tape.DataPointCh(0, 3);
    tape.DataPointCh(1, 4);
    EXPECT_EQ(tape.ThisRecord(), 1u);
    // Records 0 and 1 both hold data, but the current one is not counted until a later record
    // starts.
    EXPECT_EQ(tape.RecordsUsed(), 1u);
    EXPECT_EQ(tape.ThisChannel(), 1u);

    // Channel 0 twice in a row: records 2 and 3 start although channel 1 missed
    // them, and channel 1 holds no value there.
    tape.DataPointCh(0, 5);
    tape.DataPointCh(0, 6);
    EXPECT_EQ(tape.ThisRecord(), 3u);
    EXPECT_EQ(tape.RecordsUsed(), 3u);
    EXPECT_EQ(Records(tape, 0), (std::vector<int32_t>{1, 3, 5, 6}));
    EXPECT_EQ(Records(tape, 1), (std::vector<int32_t>{2, 4, NoValue, NoValue}));
}

TEST(OrvTape, FirstValueLeavesTheReservedHistoryWithoutReadings) {
    TOrvTape tape(nullptr, 1, 64);
    tape.SetNumRecords(64);
    tape.DataPointCh(0, 77);
    const auto& data = tape.Channels()[0].Data;
    ASSERT_EQ(data.Allocated(), 64);
    EXPECT_EQ(data.At(0), 77);
    // Reserved slots must not pass for readings of 0. Count stays 1 because filling them touches
    // no index.
    for (int r = 1; r < 64; ++r)
        EXPECT_EQ(data.At(r), NoValue) << r;
    EXPECT_EQ(data.Count(), 1);
    EXPECT_TRUE(tape.Channels()[0].Enabled);
}

// A shown channel that is not read in a record holds no value there, also where
// the ring still held one of its readings from the lap before.
TEST(OrvTape, ChannelsNotReadInARecordHoldNoValue) {
    TOrvTape tape(nullptr, 1, 6);
    // The value 10 * ch + r names its channel and record: an expected 12 is channel 1 in record 2.
    for (int r = 0; r < 6; ++r)
        for (unsigned ch = 0; ch < 3; ++ch)
            tape.DataPointCh(ch, 10 * ch + r);
    tape.DataPointCh(1, 50); // records 0 and 1 of the next lap: channel 1 alone
    tape.DataPointCh(1, 51);
    EXPECT_EQ(Records(tape, 0), (std::vector<int32_t>{NoValue, NoValue, 2, 3, 4, 5}));
    EXPECT_EQ(Records(tape, 1), (std::vector<int32_t>{50, 51, 12, 13, 14, 15}));
    EXPECT_EQ(Records(tape, 2), (std::vector<int32_t>{NoValue, NoValue, 22, 23, 24, 25}));
    // Back to all three: channel 0 fills the record channel 1 opened, channel 1
    // opens the next, in which channel 0 holds none until its next reading.
    for (unsigned ch = 0; ch < 3; ++ch)
        tape.DataPointCh(ch, 60 + ch);
    EXPECT_EQ(tape.ThisRecord(), 2u);
    EXPECT_EQ(Records(tape, 0), (std::vector<int32_t>{NoValue, 60, NoValue, 3, 4, 5}));
    EXPECT_EQ(Records(tape, 1), (std::vector<int32_t>{50, 51, 61, 13, 14, 15}));
    EXPECT_EQ(Records(tape, 2), (std::vector<int32_t>{NoValue, NoValue, 62, 23, 24, 25}));
}

// A channel that joins after the ring has wrapped: the slots before its first
// reading that growth adds later hold no value either, never a 0 it never read.
TEST(OrvTape, AChannelJoiningAfterTheRingWrappedHoldsNoValueWhereNeverRead) {
    TOrvTape tape(nullptr, 1, 4);
    for (int32_t v : {100, 101, 102}) // channel 0 alone: records 0 to 2
        tape.DataPointCh(0, v);
    tape.DataPointCh(1, 202); // a scan adds channel 1 at record 2
    tape.DataPointCh(0, 103);
    tape.DataPointCh(1, 203);
    tape.DataPointCh(0, 104); // the next lap starts at record 0
    EXPECT_EQ(tape.ThisRecord(), 0u);
    EXPECT_EQ(Records(tape, 0), (std::vector<int32_t>{104, 101, 102, 103}));
    // Marking record 0 for channel 1 grows its array to the left of slot 2, its first. Slot 1
    // comes into being only through that growth, so the array's blank has to be NoValue too.
    EXPECT_EQ(Records(tape, 1), (std::vector<int32_t>{NoValue, NoValue, 202, 203}));
}

TEST(OrvTape, ANewHighChannelCreatesTheChannelsBelowIt) {
    TOrvTape tape(nullptr, 1, 16);
    tape.DataPointCh(0, 1);
    tape.DataPointCh(1, 1);
    tape.DataPointCh(5, 9);
    // Channels 2 to 4 exist only because the array has no gaps; they get palette colours but stay
    // hidden, as no value came for them.
    EXPECT_EQ(tape.NumChannels(), 6);
    for (int ch = 2; ch <= 5; ++ch)
        EXPECT_EQ(tape.Channels()[ch].PlotColor, ChannelPaletteColor(ch)) << ch;
    for (int ch = 2; ch <= 4; ++ch)
        EXPECT_FALSE(tape.Channels()[ch].Enabled) << ch;
    EXPECT_TRUE(tape.Channels()[5].Enabled);
}

TEST(OrvTape, DataPointGoesToTheLowestChannelOfThatColour) {
    TOrvTape tape(nullptr, 1, 16);
    // Indexing with 3 creates channels 0 to 3. The higher one is coloured first, so that the match
    // must depend on the channel number and not on the order of assignment.
    tape.Channels()[3].PlotColor = QColor(0, 0, 255);
    tape.Channels()[1].PlotColor = QColor(0, 0, 255);
    tape.DataPoint(QColor(1, 2, 3), 5); // nobody has it
    for (int ch = 0; ch <= 3; ++ch)
        EXPECT_EQ(tape.Channels()[ch].Data.Count(), 0) << ch;
    tape.DataPoint(QColor(0, 0, 255), 5);
    EXPECT_EQ(tape.Channels()[1].Data.Count(), 1);
    EXPECT_EQ(tape.Channels()[3].Data.Count(), 0);
    EXPECT_EQ(tape.ThisChannel(), 1u);
}

TEST(OrvTape, RecordsUsedCannotExceedNumRecords) {
    TOrvTape tape(nullptr, 1, 8);
    tape.SetRecordsUsed(5);
    ExpectMessage([&] { tape.SetRecordsUsed(9); },
                  "Orvex TOrvTape::SetRecordsUsed -- exceeds NumRecords");
    EXPECT_EQ(tape.RecordsUsed(), 5u);
    tape.SetNumRecords(3); // a shorter ring pulls RecordsUsed down
    EXPECT_EQ(tape.RecordsUsed(), 3u);
    EXPECT_EQ(tape.NumRecords(), 3u);
}

TEST(OrvTape, ThisRecordWrapsOrFails) {
    TOrvTape tape(nullptr, 1, 8);
    // With wrap, 11 becomes 11 mod 8 = 3. Without it, 7 is the last index of 8 records, and the
    // refused 8 leaves it in place.
    tape.SetThisRecord(11);
    EXPECT_EQ(tape.ThisRecord(), 3u);
    tape.SetWrap(false);
    tape.SetThisRecord(7);
    EXPECT_EQ(tape.ThisRecord(), 7u);
    ExpectMessage([&] { tape.SetThisRecord(8); },
                  "Orvex TOrvTape::SetThisRecord -- exceeds NumRecords");
    EXPECT_EQ(tape.ThisRecord(), 7u);
}

TEST(OrvTape, WithoutWrapAFullStoreRejectsTheNextRecord) {
    TOrvTape tape(nullptr, 1, 2);
    tape.SetWrap(false);
    tape.DataPointCh(0, 1);
    tape.DataPointCh(0, 2);
    ExpectMessage([&] { tape.DataPointCh(0, 3); },
                  "Orvex TOrvTape::SetThisRecord -- exceeds NumRecords");
    // RecordsUsed rises to 2 before the step to record 2 fails, so the store reports itself full
    // although the third value was not stored.
    EXPECT_EQ(tape.RecordsUsed(), 2u);
    EXPECT_EQ(Records(tape, 0), (std::vector<int32_t>{1, 2}));
}

TEST(OrvTape, ALoweredRingFailsUntilThisRecordIsSetAgain) {
    TOrvTape tape(nullptr, 1, 8);
    for (int v = 0; v < 6; ++v)
        tape.DataPointCh(0, v);
    // This cuts RecordsUsed to 4 but leaves ThisRecord at 5. Leaving record 5 would take
    // RecordsUsed to 6, above 4, so both attempts fail alike and nothing moves until ThisRecord is
    // set back into the ring.
    tape.SetNumRecords(4);
    for (int attempt = 0; attempt < 2; ++attempt)
        ExpectMessage([&] { tape.DataPointCh(0, 99); },
                      "Orvex TOrvTape::SetRecordsUsed -- exceeds NumRecords");
    EXPECT_EQ(tape.Channels()[0].Data.At(5), 5);
    tape.SetThisRecord(0);
    tape.DataPointCh(0, 42);
    // Channel 0 already has a value in record 0, so 42 opens record 1.
    EXPECT_EQ(tape.ThisRecord(), 1u);
    EXPECT_EQ(tape.Channels()[0].Data.At(1), 42);
}

TEST(OrvTape, AStoreWithoutRecordsRejectsData) {
    TOrvTape tape(nullptr, 1, 0);
    ExpectMessage([&] { tape.DataPointCh(0, 1); },
                  "Orvex TOrvTape::DataPointCh -- NumRecords is 0, no room for data");
    // The check for 0 records comes before any change, so the channel is neither shown nor given a
    // slot. SetThisRecord has to treat 0 separately, because a remainder by 0 is undefined.
    EXPECT_EQ(tape.Channels()[0].Data.Count(), 0);
    EXPECT_FALSE(tape.Channels()[0].Enabled);
    tape.SetThisRecord(5);
    EXPECT_EQ(tape.ThisRecord(), 0u);
}

TEST(OrvTape, NumRecordsReservesEveryChannelsRingAndNumChannelsOnlyReserves) {
    TOrvTape tape(nullptr, 1, 16);
    tape.Channels()[2];
    tape.SetNumRecords(128);
    for (int ch = 0; ch <= 2; ++ch)
        EXPECT_EQ(tape.Channels()[ch].Data.Allocated(), 128) << ch;
    // Room for 10 channels is not 10 channels: NumChannels stays at the 3 that indexing with 2
    // created.
    tape.SetNumChannels(10);
    EXPECT_EQ(tape.NumChannels(), 3);
    EXPECT_EQ(tape.Channels().Allocated(), 10);
}

TEST(OrvTape, ColourAndEnabledFollowThisChannel) {
    TOrvTape tape(nullptr, 1, 16);
    tape.SetThisChannel(4);
    tape.SetThisPlotColor(QColor(1, 2, 3));
    tape.SetThisChannelEnabled(true);
    EXPECT_EQ(tape.Channels()[4].PlotColor, QColor(1, 2, 3));
    EXPECT_TRUE(tape.Channels()[4].Enabled);
    EXPECT_EQ(tape.NumChannels(), 5);
}
