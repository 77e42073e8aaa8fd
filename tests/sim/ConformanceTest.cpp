// Every exchange the program relies on, for each module kind and each rate
// it offers: banner, rate change, load with per-byte echo, jump, the kit
// firmware's queries and the reset back to the monitor. Also checks that no
// byte arrives earlier than its rate allows.
#include "BenchFixture.h"
#include "KitSession.h"
#include "SerialLine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace simtest {
namespace {

using sim::ModuleKind;

struct RateCase {
    ModuleKind kind;
    uint32_t baud;
};

std::string Name(const testing::TestParamInfo<RateCase>& info) {
    std::string kind = sim::KindName(info.param.kind);
    std::erase(kind, '-');
    return kind + "_" + std::to_string(info.param.baud);
}

// Distinct levels on every input, no noise: each channel's code is known.
const double Levels[8] = {1.234, 0.5, 2.0, 3.0, 4.0, 0.1, 1.0, 2.5};

std::string Raw(int code) {
    std::ostringstream text;
    text << std::uppercase << std::hex;
    text.width(4);
    text.fill('0');
    text << ((code & 0xFFF) << 4);
    return text.str();
}

class Conformance : public testing::TestWithParam<RateCase> {
protected:
    static sim::BenchOptions Options() {
        sim::BenchOptions options = BenchFixture::QuietOptions(GetParam().kind);
        for (int ch = 0; ch < 8; ++ch)
            options.inputs[ch] = sim::Signal::Dc(Levels[ch]);
        return options;
    }
    uint64_t ByteTime() const { return sim::SerialLine::ByteMicros(GetParam().baud); }

    // Each echo comes back two byte times after the write (there and back), not sooner
    // and not much later. The first may queue behind a command sent without echo wait.
    void ExpectEchoTiming(Terminal& t) {
        ASSERT_GT(t.Echoes().size(), 1u);
        for (size_t i = 0; i < t.Echoes().size(); ++i) {
            const EchoTiming& echo = t.Echoes()[i];
            ASSERT_GE(echo.echoed - echo.written, 2 * ByteTime());
            if (i > 0) {
                ASSERT_LE(echo.echoed - echo.written, 2 * ByteTime() + 500);
            }
        }
        t.ClearEchoes();
    }

    BenchFixture f{Options()};
};

TEST_P(Conformance, ConnectLoadAndQuery) {
    const RateCase& c = GetParam();
    auto t = f.OpenTerminal();
    ASSERT_TRUE(t->IsOpen());
    ASSERT_TRUE(t->Loopback());
    KitSession session(*t, c.kind);

    std::string banner = session.Announce();
    ASSERT_NE(banner.find("ORVEX"), std::string::npos) << Printable(banner);

    // Rate change, including a change to 1200 itself.
    ASSERT_TRUE(session.ChangeRate(c.baud));
    EXPECT_EQ(f.Bench().module().BaudRate(), c.baud);
    t->ClearEchoes();

    // Load the real firmware file line by line.
    std::vector<std::string> lines = KitFirmwareFileLines();
    ASSERT_EQ(lines.size(), 99u);
    EXPECT_EQ(session.Load(lines), 0);
    ExpectEchoTiming(*t);
    bool baudProgram = c.baud == 115200; // its one record counts too
    EXPECT_EQ(f.Bench().module().monitor().RecordsLoaded(), baudProgram ? 97u : 96u);
    EXPECT_EQ(f.Bench().module().monitor().RecordsRejected(), 0u);

    std::string greeting = session.Jump();
    EXPECT_NE(greeting.find("KIT7316 V1.02"), std::string::npos) << Printable(greeting);
    ASSERT_EQ(f.Bench().module().Running(), sim::Module::Program::KitFirmware);

    // Control byte and single reads.
    EXPECT_EQ(t->Query("XX8F"), "");
    EXPECT_EQ(f.Bench().module().converter().ControlByte(), 0x8F);
    EXPECT_EQ(t->Query("R"), Raw(1234));
    // Reply "hhhh>" follows the echo: 5 byte times more, no sooner.
    EXPECT_GE(t->Arrivals().back().micros, t->LastWrite() + 7 * ByteTime());
    ExpectEchoTiming(*t);
    EXPECT_EQ(t->Query("XXDF"), "") << "channel 3: select bits 101";
    EXPECT_EQ(t->Query("R"), Raw(3000));

    // Scan of the eight inputs.
    std::string scan = t->Query("A");
    ASSERT_EQ(scan.size(), 40u) << Printable(scan);
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(scan.substr(5 * ch, 4), Raw(static_cast<int>(Levels[ch] * 1000 + 0.5)))
            << "channel " << ch;

    // A burst of 16 samples of channel 3, then the upload.
    EXPECT_FALSE(t->Query("Z0010").empty());
    ASSERT_TRUE(t->SendWaitEcho("C"));
    uint32_t limit = 50 + 16 / 6 + 1; // query time-out + estimated burst time
    std::string acquisition = t->ReadFor(limit);
    ASSERT_FALSE(acquisition.empty());
    EXPECT_EQ(acquisition.back(), '>');
    for (int i = 0; i < 16; ++i) {
        std::string reply = t->Query("U");
        ASSERT_EQ(reply.size(), 6u) << i << ": " << Printable(reply);
        EXPECT_EQ(std::stoi(reply.substr(0, 2), nullptr, 16), (2 * i) & 0xFF);
        EXPECT_EQ(reply.substr(2), Raw(3000));
    }
    EXPECT_NE(t->Query("U").find('.'), std::string::npos) << "no sample left";
    t->Query("-");
    EXPECT_EQ(t->Query("U").substr(0, 2), "1E") << "the step back repeats the last record";

    EXPECT_NE(t->Query("?").find("XXhh"), std::string::npos);
    EXPECT_NE(t->Query("XA").find("CTRL=DF"), std::string::npos);

    // ESC "R" leads back to the monitor at 1200 baud, with a beacon.
    uint32_t resets = f.Bench().module().Resets();
    EXPECT_TRUE(session.MonitorCommand("\x1BR"));
    t->SetBaud(1200);
    EXPECT_TRUE(t->AwaitBeacon());
    EXPECT_EQ(f.Bench().module().Running(), sim::Module::Program::Monitor);
    EXPECT_EQ(f.Bench().module().Resets(), resets + 1);
    EXPECT_EQ(f.Bench().module().BaudRate(), 1200u);
}

std::vector<RateCase> AllRates() {
    std::vector<RateCase> cases;
    for (ModuleKind kind : {ModuleKind::Alder, ModuleKind::Birch})
        for (uint32_t baud : {1200u, 2400u, 4800u, 9600u})
            cases.push_back({kind, baud});
    for (ModuleKind kind : {ModuleKind::Cedar, ModuleKind::CedarWide})
        for (uint32_t baud : {1200u, 4800u, 9600u, 19200u, 115200u})
            cases.push_back({kind, baud});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(KindsAndRates, Conformance, testing::ValuesIn(AllRates()), Name);

} // namespace
} // namespace simtest
