// The resident monitor: beacon, banner, echo, rate changes, reset.
#include "BenchFixture.h"
#include "Monitor.h"

#include <gtest/gtest.h>

namespace simtest {
namespace {

using sim::ModuleKind;

// Every one of the tokens must appear in the banner and absent must not. An empty absent turns
// that second check off.
struct KindCase {
    ModuleKind kind;
    std::vector<std::string> tokens;
    std::string absent;
};

class MonitorByKind : public testing::TestWithParam<KindCase> {};

TEST_P(MonitorByKind, BeaconThenBannerThenSilence) {
    BenchFixture f(BenchFixture::QuietOptions(GetParam().kind));
    // Taken before the open, because opening the port starts the module and the beacon is timed
    // from there. At 1200 baud one frame takes 8334 us, so nothing can arrive sooner.
    uint64_t opened = f.Now();
    auto t = f.OpenTerminal();
    ASSERT_TRUE(t->Loopback());
    ASSERT_TRUE(t->AwaitBeacon(500));
    EXPECT_GE(t->Arrivals().back().micros, opened + sim::SerialLine::ByteMicros(1200));
    EXPECT_LT(t->Arrivals().back().micros, opened + 100'000) << "beacon soon after the reset";

    std::string banner = t->Banner();
    ASSERT_NE(banner.find("ORVEX"), std::string::npos) << Printable(banner);
    // Banner() sends a space to get the text. If it were echoed, the first space would be found
    // ahead of the name instead of right behind it.
    EXPECT_EQ(banner.find(' '), banner.find("ORVEX") + 5) << "the space is not echoed";
    for (const std::string& token : GetParam().tokens)
        EXPECT_NE(banner.find(token), std::string::npos) << token << " in " << banner;
    // find("") returns 0 rather than npos, so the check would fail for a kind without an absent
    // text.
    if (!GetParam().absent.empty()) {
        EXPECT_EQ(banner.find(GetParam().absent), std::string::npos);
    }
    EXPECT_NE(banner.find(" V"), std::string::npos) << "a version";
    EXPECT_EQ(t->ReadFor(5000), "") << "nothing unasked after the banner";
}

// Cedar and CedarWide share the CEDAR token and are told apart only by the bus text: required for
// one, forbidden for the other.
INSTANTIATE_TEST_SUITE_P(Kinds, MonitorByKind,
                         testing::Values(KindCase{ModuleKind::Alder, {"ALDER"}, "CEDAR"},
                                         KindCase{ModuleKind::Birch, {"BIRCH"}, "CEDAR"},
                                         KindCase{ModuleKind::Cedar, {"CEDAR"}, "16 BIT BUS"},
                                         KindCase{
                                             ModuleKind::CedarWide, {"CEDAR", "16 BIT BUS"}, ""}));

} // namespace
} // namespace simtest
