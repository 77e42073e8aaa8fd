// The sample rate named in a graph window's caption or a file's title.
#include "CaptionRate.h"

#include <gtest/gtest.h>

namespace {

TEST(SampleRateInCaption, ReadsTheSamplingRunsRate) {
    struct {
        const char* caption;
        std::optional<double> rate;
    } cases[] = {
        {"(Sample Run 1) 6.000000 ksps", 6000.0},
        {"Hum test (Sample Run 12) 6.000000 ksps 01/02/25 10:11:12", 6000.0},
        {"(Sample Run 2) 500.000000 sps", 500.0},
        {"(Sample Run 3) (unknown sample rate)", std::nullopt},
        {"Real Time Data", std::nullopt},
        {"File /tmp/2ksps.txt", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analysis::SampleRateInCaption(c.caption), c.rate) << c.caption;
}

} // namespace
