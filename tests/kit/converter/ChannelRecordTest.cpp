// One channel of a record store in time order: before and after the ring
// wraps, for a channel that has or has not yet written the current record.
#include "ChannelRecord.h"
#include "RecordStore.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct OrderCase {
    const char* name;
    unsigned ring;
    std::vector<std::pair<unsigned, long>> writes; // channel, value
    int channel;
    int subLsbs;
    std::vector<double> expected;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

// Scans of channels 0 and 1 (values s and 100 + s), then channel 0 once more.
std::vector<std::pair<unsigned, long>> ScansThenChannelZero(int scans) {
    std::vector<std::pair<unsigned, long>> writes;
    for (int s = 0; s < scans; ++s) {
        writes.emplace_back(0, s);
        writes.emplace_back(1, 100 + s);
    }
    writes.emplace_back(0, scans);
    return writes;
}

class TimeOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(TimeOrder, OldestFirst) {
    const OrderCase& c = GetParam();
    TOrvTape store(nullptr, 1, c.ring);
    for (const auto& [channel, value] : c.writes)
        store.DataPointCh(channel, value);
    if (c.subLsbs)
        SetSubLsbs(store.Channels()[c.channel], c.subLsbs);
    EXPECT_EQ(TimeOrderedValues(store, c.channel), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, TimeOrder,
    testing::Values(
        OrderCase{"BeforeTheWrap", 8, {{0, 10}, {0, 11}, {0, 12}}, 0, 0, {10, 11, 12}},
        OrderCase{
            "Wrapped", 4, {{0, 10}, {0, 11}, {0, 12}, {0, 13}, {0, 14}}, 0, 0, {11, 12, 13, 14}},
        // Channel 0 has started record 1; channel 1 holds no reading there (its
        // oldest value was replaced when the record started).
        OrderCase{"WrappedChannelAhead", 4, ScansThenChannelZero(5), 0, 0, {2, 3, 4, 5}},
        OrderCase{"WrappedChannelBehind", 4, ScansThenChannelZero(5), 1, 0, {102, 103, 104}},
        // Records in which the channel was not read are left out.
        OrderCase{"RecordsWithoutAReading",
                  8,
                  {{0, 1}, {1, 101}, {0, 2}, {1, 102}, {1, 103}, {1, 104}},
                  0,
                  0,
                  {1, 2}},
        OrderCase{"SubLsbs", 8, {{0, 8}, {0, 10}}, 0, 2, {2.0, 2.5}},
        OrderCase{"ChannelWithoutValues", 8, {{0, 8}}, 3, 0, {}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// A slot the channel was not read in holds no sample; a channel with only
// such slots holds no values.
TEST(TimeOrder, SlotsWithoutAReadingAreNoSamples) {
    TOrvTape store(nullptr, 1, 4);
    for (long value : {10, 11, 12, 13, 14})
        store.DataPointCh(0, value);
    store.DataPointCh(1, 7);
    store.Channels()[0].Data[2] = NoValue;
    EXPECT_EQ(TimeOrderedValues(store, 0), (std::vector<double>{11, 13, 14}));
    EXPECT_EQ(TimeOrderedSlots(store, 0), (std::vector<unsigned>{1, 3, 0}));
    store.Channels()[1].Data[0] = NoValue;
    EXPECT_EQ(ChannelsWithValues(store), (std::vector<int>{0}));
    EXPECT_TRUE(TimeOrderedValues(store, 1).empty());
}

TEST(ChannelsWithValues, ListsOnlyChannelsThatWereWritten) {
    TOrvTape store(nullptr, 1, 8);
    store.DataPointCh(2, 5);
    store.DataPointCh(4, 6);
    EXPECT_EQ(ChannelsWithValues(store), (std::vector<int>{2, 4}));
    // Shown but never read: its slots hold no reading.
    store.Channels()[6].Enabled = true;
    store.DataPointCh(2, 7);
    ASSERT_GT(store.Channels()[6].Data.Count(), 0);
    EXPECT_EQ(ChannelsWithValues(store), (std::vector<int>{2, 4}));
}

} // namespace
