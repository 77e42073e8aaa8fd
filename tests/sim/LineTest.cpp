// The cable: byte timing, garbling at the wrong rate, the modem lines.
#include "BenchFixture.h"
#include "SerialLine.h"

#include <gtest/gtest.h>

namespace simtest {
namespace {

TEST(SerialLine, ResampleKeepsBytesAtTheSameRateAndGarblesThemOtherwise) {
    // At equal rates all 256 values must come through, so no bit pattern is special.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(sim::SerialLine::Resample(static_cast<uint8_t>(b), 9600, 9600), b);
    // A slow receiver reads the fast sender's stop bit and idle line as ones.
    EXPECT_EQ(sim::SerialLine::Resample(0x00, 9600, 1200), 0xFF);
    // A fast receiver samples the slow sender's start bit again and again.
    EXPECT_EQ(sim::SerialLine::Resample('>', 1200, 9600), 0x00);
    // At twice the sender's rate each sent bit is read about twice, so eight samples cover only
    // the start bit and the first few data bits.
    EXPECT_NE(sim::SerialLine::Resample('>', 1200, 2400), '>');
    // The opposite case: at half the rate the receiver's samples lie two sent bits apart and skip
    // every other one.
    EXPECT_NE(sim::SerialLine::Resample(' ', 19200, 9600), ' ');
}

// A frame is a start bit, eight data bits and a stop bit. The time is rounded up to whole
// microseconds: 10 bits at 1200 baud take 8333.3 us, which gives 8334, where rounding to nearest
// would give 8333.
TEST(SerialLine, ByteTakesTenBitTimes) {
    EXPECT_EQ(sim::SerialLine::ByteMicros(1200), 8334u);
    EXPECT_EQ(sim::SerialLine::ByteMicros(9600), 1042u);
    EXPECT_EQ(sim::SerialLine::ByteMicros(115200), 87u);
}

TEST(SimulatedPorts, StandardPortsOfTheBench) {
    BenchFixture f;
    auto com1 = f.OpenTerminal("\\\\.\\COM1");
    ASSERT_TRUE(com1->IsOpen());
    EXPECT_FALSE(com1->Loopback());
    // Starts with bits set, so that the 0 expected below can only come from the call.
    uint32_t status = 0xFFFF;
    ASSERT_TRUE(com1->Port().GetModemStatus(status));
    EXPECT_EQ(status, 0u) << "nothing on the wire: no CTS, no DSR";
    // Writing succeeds even with nothing connected; only the missing answer shows that the port is
    // empty.
    EXPECT_TRUE(com1->Send("hello"));
    EXPECT_EQ(com1->ReadFor(500), "");

    auto com2 = f.OpenTerminal("\\\\.\\COM2");
    ASSERT_TRUE(com2->IsOpen());
    EXPECT_TRUE(com2->Loopback());
    ASSERT_TRUE(com2->Port().GetModemStatus(status));
    EXPECT_TRUE(status & platform::MS_DSR_ON);

    // COM3 and COM4 are missing only because the module sits on its default port here; the next
    // test moves it to COM3, and that port then opens.
    for (const char* missing : {"\\\\.\\COM3", "\\\\.\\COM4", "\\\\.\\COM9", "/dev/ttyUSB0"}) {
        auto port = f.OpenTerminal(missing);
        EXPECT_FALSE(port->IsOpen()) << missing;
        EXPECT_EQ(port->OpenError().code, ENOENT) << missing;
        EXPECT_EQ(port->OpenError().text, platform::OsErrorText(ENOENT));
    }
    // com2 still holds the port, so the second open fails with EBUSY rather than ENOENT: the port
    // exists but is taken.
    auto again = f.OpenTerminal("\\\\.\\COM2");
    EXPECT_FALSE(again->IsOpen()) << "ports are not shared";
    EXPECT_EQ(again->OpenError().code, EBUSY);
    // Destroying the terminal releases the port, which has to happen before the open below.
    com2.reset();
    EXPECT_TRUE(f.OpenTerminal("\\\\.\\COM2")->IsOpen()) << "free again once closed";
}

TEST(SimulatedPorts, ModuleOnAnotherPortLeavesComTwoEmpty) {
    sim::BenchOptions options = BenchFixture::QuietOptions();
    options.modulePort = 3;
    BenchFixture f(options);
    // COM2 still opens without the module, since Loopback needs an open port to work on. It fails
    // because CTS does not follow RTS.
    EXPECT_FALSE(f.OpenTerminal("\\\\.\\COM2")->Loopback());
    auto com3 = f.OpenTerminal("\\\\.\\COM3");
    ASSERT_TRUE(com3->IsOpen());
    EXPECT_TRUE(com3->Loopback());
    EXPECT_TRUE(com3->AwaitBeacon());
    EXPECT_FALSE(f.OpenTerminal("\\\\.\\COM4")->IsOpen());
}

TEST(SimulatedPorts, ClosedPortRefusesCalls) {
    BenchFixture f;
    auto t = f.OpenTerminal();
    // Closes the port but keeps the terminal, so that the calls below reach a closed port object
    // rather than a null one.
    ASSERT_TRUE(t->Port().Close());
    uint8_t byte = 0;
    uint32_t count = 0;
    EXPECT_FALSE(t->Port().Read(&byte, 1, count));
    EXPECT_EQ(t->Port().LastError().code, EBADF);
    EXPECT_FALSE(f.Bench().PortOpen(2));
}

TEST(SimulatedPorts, SetStateRejectsImpossibleSettings) {
    BenchFixture f;
    auto t = f.OpenTerminal();
    platform::Dcb dcb;
    ASSERT_TRUE(t->Port().GetState(dcb));
    // 1200 is what the Terminal constructor set, and the value that must survive the refused
    // change.
    EXPECT_EQ(dcb.BaudRate, 1200u);
    dcb.BaudRate = 0;
    EXPECT_FALSE(t->Port().SetState(dcb));
    EXPECT_EQ(t->Port().LastError().code, EINVAL);
    // Reads the state back into dcb, overwriting the 0 put there, so the next check sees the
    // port's setting and not the test's own.
    ASSERT_TRUE(t->Port().GetState(dcb));
    EXPECT_EQ(dcb.BaudRate, 1200u) << "a refused setting changes nothing";
}

} // namespace
} // namespace simtest
