// The rate of readings from their own tick counts.
#include "ReadingRate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RateOfReadings, MeanIntervalOfTheIntervalsThatGoForward) {
    struct {
        const char* name;
        std::vector<uint32_t> ticks;
        double sps; // 0: none
        std::size_t intervals;
    } cases[] = {
        {"even", {1000, 1100, 1200, 1300}, 10.0, 3},
        {"across the counter's wrap", {0xFFFFFF9Cu, 0, 100}, 10.0, 2},
        // Slots out of time order: the step back says nothing about the rate.
        {"one step back", {5000, 5160, 5320, 1000, 1160, 1320}, 6.25, 4},
        {"only steps back", {3000, 2000, 1000}, 0.0, 0},
        {"one reading", {42}, 0.0, 0},
        {"all in one tick", {7, 7, 7}, 0.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rate = analysis::RateOfReadings(c.ticks);
        ASSERT_EQ(rate.has_value(), c.sps > 0);
        if (!rate)
            continue;
        EXPECT_NEAR(rate->SamplesPerSecond, c.sps, 1e-9);
        EXPECT_EQ(rate->Intervals, c.intervals);
        EXPECT_FALSE(rate->Uneven());
    }
}

} // namespace
