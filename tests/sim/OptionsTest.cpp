// The --simulate options and the installed bench.
#include "BenchFixture.h"
#include "SimulatedBench.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace simtest {
namespace {

// One option text and the checks on what it parses to. The checks are a function because each text
// touches different fields.
struct OptionCase {
    const char* text;
    std::function<void(const sim::BenchOptions&)> check;
};

// googletest finds this overload by argument-dependent lookup and shows the option text for a
// case. Without it the struct would be printed as raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class GoodOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(GoodOptions, Parse) {
    // Fresh for each case, so fields the text does not mention still hold their defaults.
    sim::BenchOptions options;
    std::string error;
    ASSERT_TRUE(sim::ParseBenchOptions(GetParam().text, options, error)) << error;
    GetParam().check(options);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GoodOptions,
    testing::Values(
        OptionCase{"",
                   [](const sim::BenchOptions& o) {
                       // An empty text is valid and means the defaults: an Alder on COM2 without
                       // faults.
                       EXPECT_EQ(o.kind, sim::ModuleKind::Alder);
                       EXPECT_EQ(o.modulePort, 2);
                       EXPECT_FALSE(o.faults.noLoopback);
                   }},
        OptionCase{"birch",
                   [](const sim::BenchOptions& o) { EXPECT_EQ(o.kind, sim::ModuleKind::Birch); }},
        OptionCase{"CedarWide,\\\\.\\COM3",
                   [](const sim::BenchOptions& o) {
                       // The kind is matched whatever its case, and the port may be given as a
                       // full device path as well as the plain com4 of the next case.
                       EXPECT_EQ(o.kind, sim::ModuleKind::CedarWide);
                       EXPECT_EQ(o.modulePort, 3);
                   }},
        OptionCase{"cedar,com4,ch3=sine:1.0:50:2.0,ch0=dc:1.234,noise=2,seed=9",
                   [](const sim::BenchOptions& o) {
                       EXPECT_EQ(o.kind, sim::ModuleKind::Cedar);
                       EXPECT_EQ(o.modulePort, 4);
                       // 50 Hz has a period of 20 ms, so 5 ms is a quarter of it and the sine is
                       // at its peak: 2.0 + 1.0 = 3.0 V.
                       EXPECT_DOUBLE_EQ(o.inputs[3].VoltsAt(0.005), 3.0);
                       // A constant input, so the time asked for makes no difference.
                       EXPECT_DOUBLE_EQ(o.inputs[0].VoltsAt(7), 1.234);
                       EXPECT_DOUBLE_EQ(o.noiseLsb, 2);
                       EXPECT_EQ(o.seed, 9u);
                   }},
        OptionCase{"ch7=ramp:0:4:2,ch6=sine:0.5:10",
                   [](const sim::BenchOptions& o) {
                       // The last number is a frequency: at 2 Hz a ramp lasts 0.5 s, so after 0.25
                       // s it is halfway from 0 to 4 V. Read as a period of 2 s it would give 0.5
                       // V.
                       EXPECT_DOUBLE_EQ(o.inputs[7].VoltsAt(0.25), 2.0);
                       // With no third number the sine swings around 2.048 V, which is its value
                       // at time 0.
                       EXPECT_DOUBLE_EQ(o.inputs[6].VoltsAt(0), 2.048);
                   }},
        OptionCase{"hd2=-70,hd3=-80.5,dnl=1000:0.5/2047:-1/4094:0.25",
                   [](const sim::BenchOptions& o) {
                       EXPECT_EQ(o.linearity.hd2Dbc, -70.0);
                       EXPECT_EQ(o.linearity.hd3Dbc, -80.5);
                       // The slashes separate code:value pairs. They are compared as a whole map,
                       // so an extra or missing entry fails too.
                       EXPECT_EQ(o.linearity.dnl,
                                 (std::map<int, double>{{1000, 0.5}, {2047, -1.0}, {4094, 0.25}}));
                   }},
        OptionCase{"noloop,nolines,nobeacon,nobanner,dropecho=5,wrongecho=6,garble=7,late=80,"
                   "unplug=900",
                   [](const sim::BenchOptions& o) {
                       // The bare words are switches, and the numbers that follow are all
                       // different, so a value stored in the wrong field would show.
                       EXPECT_TRUE(o.faults.noLoopback);
                       EXPECT_TRUE(o.faults.noModemLines);
                       EXPECT_TRUE(o.faults.noBeacon);
                       EXPECT_TRUE(o.faults.noBanner);
                       EXPECT_EQ(o.faults.dropEchoEvery, 5u);
                       EXPECT_EQ(o.faults.wrongEchoEvery, 6u);
                       EXPECT_EQ(o.faults.garbleEvery, 7u);
                       EXPECT_EQ(o.faults.lateMillis, 80u);
                       EXPECT_EQ(o.faults.unplugAfter, 900u);
                   }},
        OptionCase{"latency=16,stall=200:3",
                   [](const sim::BenchOptions& o) {
                       // The duration comes first, then the count: stall=200:3 is 200 ms with a
                       // count of 3.
                       EXPECT_EQ(o.faults.latencyMillis, 16u);
                       EXPECT_EQ(o.faults.stallMillis, 200u);
                       EXPECT_EQ(o.faults.stallEvery, 3u);
                   }},
        OptionCase{"latency=1,stall=60000:1000000", [](const sim::BenchOptions& o) {
                       // Values at the edge of what is accepted. One step further, latency=0,
                       // stall=60001:3 and stall=200:1000001 are refused in the test below.
                       EXPECT_EQ(o.faults.latencyMillis, 1u);
                       EXPECT_EQ(o.faults.stallMillis, 60000u);
                       EXPECT_EQ(o.faults.stallEvery, 1000000u);
                   }}));

// Numbers that parse but make no sense for a bench: refused, naming the option
// and its limits, instead of reaching the converter.
TEST(BadOptions, OutOfRangeNumbersNameTheOptionAndItsLimits) {
    // names is the option that the error must point at, directly after the "--simulate: " prefix.
    struct Case {
        const char* text;
        const char* names;
    } cases[] = {
        {"ch0=dc:3e6", "ch0"},
        {"ch3=dc:-21", "ch3"},
        {"ch1=sine:1e9:50", "ch1"},
        {"ch1=sine:1:1e308", "ch1"},
        {"ch1=sine:1:50:1e9", "ch1"},
        {"ch2=ramp:-1e9:4:1", "ch2"},
        {"ch2=ramp:0:4:1e308", "ch2"},
        {"noise=1e300", "noise"},
        {"late=99999999", "late"},
        {"garble=4000000000", "garble"},
        {"dropecho=2000000", "dropecho"},
        {"wrongecho=2000000", "wrongecho"},
        {"unplug=4000000000", "unplug"},
        {"latency=0", "latency"},
        {"latency=1001", "latency"},
        {"stall=0:3", "stall"},
        {"stall=60001:3", "stall"},
        {"stall=200:0", "stall"},
        {"stall=200:1000001", "stall"},
        {"stall=99999999999:3", "stall"},
    };
    // Each text must fail, and its message must hold both the option's name and a range written
    // with two dots, so a plain syntax error would not pass.
    for (const Case& c : cases) {
        sim::BenchOptions options;
        std::string error;
        EXPECT_FALSE(sim::ParseBenchOptions(c.text, options, error)) << c.text;
        EXPECT_NE(error.find(std::string("--simulate: ") + c.names), std::string::npos) << error;
        EXPECT_NE(error.find(".."), std::string::npos) << "names the limits: " << error;
    }
    // The limits themselves are fine.
    sim::BenchOptions options;
    std::string error;
    // Shows that the limits are inclusive: ch0=dc:20 passes here while ch3=dc:-21 is refused
    // above. The same holds for garble and unplug, which are accepted at exactly 1000000 and
    // 1000000000.
    EXPECT_TRUE(sim::ParseBenchOptions("ch0=dc:20,ch1=sine:20:100000:-20,ch2=ramp:-20:20:100000,"
                                       "noise=1000,late=60000,garble=1000000,unplug=1000000000",
                                       options, error))
        << error;
}

// Covers an unknown kind, a channel above 7, missing or non-numeric values, a ramp frequency of 0,
// and numbers out of range. For dnl it also covers the end codes 0 and 4095, a code given twice
// and a trailing slash; 4094 is accepted above.
TEST(BadOptions, NameTheItem) {
    for (const char* text :
         {"oak",          "alder,ch8=dc:1", "ch1=sine:1",   "ch1=dc:x",     "noise=-1",
          "late=abc",     "COM0",           "dropecho",     "alder,,birch", "ch2=ramp:0:4:0",
          "hd2=-10",      "hd3=-151",       "hd2=x",        "hd2",          "dnl=",
          "dnl=100",      "dnl=0:0.5",      "dnl=4095:0.1", "dnl=100:1.5",  "dnl=100:0.2/100:0.3",
          "dnl=100:0.2/", "dnl=100:0.2:3",  "latency",      "latency=x",    "latency=-5",
          "stall",        "stall=200",      "stall=200:",   "stall=:3",     "stall=2x:3",
          "stall=200:3:1"}) {
        sim::BenchOptions options;
        std::string error;
        EXPECT_FALSE(sim::ParseBenchOptions(text, options, error)) << text;
        // Only the common prefix is required here, since these texts fail in different ways and
        // not all of them contain a valid option name.
        EXPECT_NE(error.find("--simulate"), std::string::npos) << error;
    }
}

// Only looks for the words, not their explanation. A new option has to be added to this list by
// hand to be covered.
TEST(SimulateHelp, NamesEveryOption) {
    std::string help = sim::SimulateOptionsHelp();
    for (const char* word :
         {"--simulate", "alder",    "birch",     "cedar",      "cedarwide", "COM",
          "dc:",        "sine:",    "ramp:",     "noise=",     "seed=",     "noloop",
          "nobeacon",   "nobanner", "dropecho=", "wrongecho=", "garble=",   "late=",
          "unplug=",    "hd2=",     "hd3=",      "dnl=",       "latency=",  "stall=MS:N"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST(InstallSimulatedBench, InstallsTheProviderWithTheChosenModule) {
    // The virtual clock is in place before the bench is installed, so the waits for the beacon and
    // the banner below run on simulated time.
    platform::VirtualClock clock;
    platform::ScopedTickSource scope(clock);
    std::string error;
    ASSERT_TRUE(sim::InstallSimulatedBench("cedarwide,COM3", error)) << error;
    ASSERT_TRUE(sim::InstalledSimulatedBench());
    EXPECT_EQ(sim::InstalledSimulatedBench()->Options().kind, sim::ModuleKind::CedarWide);
    EXPECT_TRUE(platform::Ports().ExtraPortNames().empty()) << "no real devices are offered";
    {
        // In a block of its own, so the port is closed before the provider behind it is removed at
        // the end of the test.
        Terminal t(platform::Ports(), "\\\\.\\COM3");
        ASSERT_TRUE(t.IsOpen());
        ASSERT_TRUE(t.AwaitBeacon());
        EXPECT_NE(t.Banner().find("16 BIT BUS"), std::string::npos);
    }
    // A failed install must leave the bench from the first call in place, so the next line still
    // expects one.
    EXPECT_FALSE(sim::InstallSimulatedBench("oak", error));
    EXPECT_TRUE(sim::InstalledSimulatedBench()) << "a bad option text installs nothing";
    // The provider is shared by the whole process; taking it out keeps this bench from reaching
    // later tests.
    platform::SetPortProvider(nullptr);
    EXPECT_FALSE(sim::InstalledSimulatedBench());
}

} // namespace
} // namespace simtest
