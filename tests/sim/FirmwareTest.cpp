// The kit firmware beyond the plain exchanges: bursts, their stop request,
// the sample count's limits, unknown input, and the way back to the monitor.
#include "BenchFixture.h"
#include "KitSession.h"

#include <gtest/gtest.h>

namespace simtest {
namespace {

// Tests call Start before anything else: f and t stay null until then, and Kit() dereferences f.
class Firmware : public testing::Test {
protected:
    void Start(sim::BenchOptions options, uint32_t baud = 9600) {
        f = std::make_unique<BenchFixture>(options);
        t = f->OpenTerminal();
        ASSERT_TRUE(KitSession(*t, options.kind).Connect(baud));
    }
    sim::KitFirmware& Kit() { return f->Bench().module().firmware(); }

    std::unique_ptr<BenchFixture> f;
    // Declared after f so that it is destroyed first, while the bench behind its port still
    // exists.
    std::unique_ptr<Terminal> t;
};

TEST_F(Firmware, FullBurstEndsWithThePromptInTime) {
    sim::BenchOptions options = BenchFixture::QuietOptions();
    options.inputs[4] = sim::Signal::Sine(1.0, 50, 2.0);
    Start(options);
    t->Query("XXAF"); // channel 4
    // The count is hexadecimal: 0x2000 is the 8192 samples checked below.
    EXPECT_EQ(t->Query("Z2000"), "N=2000");
    ASSERT_TRUE(t->SendWaitEcho("C"));
    uint64_t sent = t->LastWrite();
    // The division truncates to 1365, so the read lasts 1416 ms, while 8192 conversions at 6 ksps
    // need about 1365.3 ms. That leaves roughly 50 ms for the prompt.
    std::string acquisition = t->ReadFor(50 + 8192 / 6 + 1);
    ASSERT_EQ(acquisition, ">");
    EXPECT_GE(t->Arrivals().back().micros, sent + 8192 * 1'000'000ull / 6000)
        << "not before 8192 conversions at 6 ksps";

    ASSERT_EQ(Kit().Samples().size(), 8192u);
    for (int i = 0; i < 200; ++i) {
        std::string reply = t->Query("U");
        ASSERT_EQ(reply.size(), 6u);
        // The first two characters are the record number; the four hex digits after them must
        // equal the word in the kit's memory.
        EXPECT_EQ(std::stoi(reply.substr(2), nullptr, 16), Kit().Samples()[i]);
    }
    // 50 Hz at 6 ksps: one period is 120 samples.
    for (int i = 0; i < 1000; ++i)
        EXPECT_NEAR(Kit().Samples()[i] >> 4, Kit().Samples()[i + 120] >> 4, 1) << i;
}

TEST_F(Firmware, PromptDuringBurstStopsItAndIsNotEchoed) {
    Start(BenchFixture::QuietOptions());
    t->Query("Z2000");
    ASSERT_TRUE(t->SendWaitEcho("C"));
    t->ReadFor(500);
    t->Send("R"); // ignored while sampling
    t->Send(">");
    std::string reply = t->ReadFor(1000);
    // An exact match, so it also shows that R got no answer and that the > sent as the stop
    // request did not come back a second time.
    EXPECT_EQ(reply, "STOPPED>");
    size_t taken = Kit().Samples().size();
    // 500 ms at 6 ksps is 3000 samples, give or take 20 for the time the stop takes.
    EXPECT_NEAR(static_cast<double>(taken), 0.5 * 6000, 20);
    EXPECT_FALSE(Kit().Sampling());
    // Uses up every stored record, so that the next U finds none left and answers with a text
    // containing a dot instead of a sample.
    for (size_t i = 0; i < taken; ++i)
        t->Query("U");
    EXPECT_NE(t->Query("U").find('.'), std::string::npos);
}

TEST_F(Firmware, SampleCountLimits) {
    Start(BenchFixture::QuietOptions());
    EXPECT_EQ(t->Query("Z4000"), "N=2000") << "no more than the memory holds";
    EXPECT_EQ(t->Query("Z0000"), "N=0000");
    ASSERT_TRUE(t->SendWaitEcho("C"));
    EXPECT_EQ(t->ReadFor(50), ">") << "nothing to take";
    EXPECT_NE(t->Query("U").find('.'), std::string::npos);
    // With three records, U reads 00 and moves on. The first - steps back to 00, the second stays
    // there, and the following U reads 00 again.
    EXPECT_EQ(t->Query("Z0003"), "N=0003");
    t->Query("C");
    EXPECT_EQ(t->Query("U").substr(0, 2), "00");
    EXPECT_EQ(t->Query("-"), "00") << "back to the first record";
    EXPECT_EQ(t->Query("-"), "00") << "and no further";
    EXPECT_EQ(t->Query("U").substr(0, 2), "00");
}

TEST_F(Firmware, UnknownInputGetsAQuestionMark) {
    Start(BenchFixture::QuietOptions());
    EXPECT_EQ(t->Query("Q"), "?");
    EXPECT_EQ(t->Query("XXG"), "?");
    EXPECT_EQ(t->Query("XB"), "?");
    EXPECT_EQ(t->Query(" \r"), "") << "blanks are only echoed";
    EXPECT_EQ(t->Query("xx8f"), "") << "lower case works too";
    EXPECT_EQ(f->Bench().module().converter().ControlByte(), 0x8F);
}

TEST_F(Firmware, PoweredDownConverterStillAnswers) {
    sim::BenchOptions options = BenchFixture::QuietOptions();
    options.inputs[0] = sim::Signal::Dc(2.5);
    Start(options);
    t->Query("XX8C"); // full power-down after each conversion
    // 0x9C40 >> 4 is 2500: the 12-bit result sits in the upper bits, at one count per millivolt
    // for the 2.5 V input.
    EXPECT_EQ(t->Query("R"), "9C40");
    EXPECT_EQ(f->Bench().module().converter().PowerState(), sim::Converter::Power::FullPowerDown);
    EXPECT_NE(t->Query("XA").find("FULL POWER-DOWN"), std::string::npos);
}

TEST_F(Firmware, BirchTakesEscResetWithoutEcho) {
    Start(BenchFixture::QuietOptions(sim::ModuleKind::Birch));
    // Sent without waiting for an echo, because SendWaitEcho would give up at the ESC.
    t->Send("\x1BR");
    EXPECT_EQ(t->ReadFor(10), "") << "no echo";
    // The PC side must be back at 1200 before the beacon comes, or 0xAA would be read at the old
    // 9600 and garbled.
    t->SetBaud(1200); // the monitor starts at 1200 again
    EXPECT_EQ(t->ReadFor(100), std::string("\xAA"));
    EXPECT_EQ(f->Bench().module().Running(), sim::Module::Program::Monitor);
}

TEST_F(Firmware, SlowestRateStillCompletesTheBurstInTime) {
    Start(BenchFixture::QuietOptions(), 1200);
    t->Query("Z0001");
    ASSERT_TRUE(t->SendWaitEcho("C"));
    // 1 / 6 is 0 in integer arithmetic, so the limit is 51 ms. The prompt alone takes 8.3 ms of it
    // at 1200 baud.
    EXPECT_EQ(t->ReadFor(50 + 1 / 6 + 1), ">");
}

} // namespace
} // namespace simtest
