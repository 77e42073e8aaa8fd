// How bytes from the module reach the program: waiting for them on a port,
// and the USB adapter's latency timer that hands them on in bursts.
#include "BenchFixture.h"
#include "KitSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>
#include <vector>

namespace simtest {
namespace {

// When the beacon of a port open can first be read: after the reset's delay,
// one frame at 1200 baud, and the adapter's latency.
uint64_t BeaconReadableAfter(uint32_t latencyMillis) {
    return sim::Module::BeaconDelayMicros + sim::SerialLine::ByteMicros(1200) +
           uint64_t{latencyMillis} * 1000;
}

uint32_t ReadSome(platform::ComPort& port, std::string& bytes) {
    uint8_t buffer[64];
    uint32_t count = 0;
    EXPECT_TRUE(port.Read(buffer, sizeof buffer, count));
    bytes.assign(buffer, buffer + count);
    return count;
}

struct BeaconCase {
    const char* name;
    uint32_t latencyMillis;
    uint64_t clockAheadMicros; // clock time before the bench first runs
};

void PrintTo(const BeaconCase& c, std::ostream* os) {
    *os << c.name;
}

class WaitForBeacon : public testing::TestWithParam<BeaconCase> {};

TEST_P(WaitForBeacon, WakesAtTheByteOrTheDeadline) {
    const BeaconCase& c = GetParam();
    BenchFixture f(BenchFixture::WithFaults({.latencyMillis = c.latencyMillis}));
    f.VClock().AdvanceMicros(c.clockAheadMicros);
    auto t = f.OpenTerminal();
    platform::ComPort& port = t->Port();
    const uint64_t opened = f.Now();
    const uint64_t readable = opened + BeaconReadableAfter(c.latencyMillis);

    EXPECT_FALSE(port.WaitForInput(10));
    EXPECT_EQ(f.Now(), opened + 10'000) << "the clock stands at the deadline";

    f.VClock().PassUntilMicros(readable - 1);
    std::string bytes;
    EXPECT_EQ(ReadSome(port, bytes), 0u) << "a read a microsecond early finds nothing";

    EXPECT_TRUE(port.WaitForInput(1000));
    EXPECT_EQ(f.Now(), readable) << "woken when the byte can be read, not later";
    ASSERT_EQ(ReadSome(port, bytes), 1u);
    EXPECT_EQ(bytes, "\xAA");

    EXPECT_FALSE(port.WaitForInput(500));
    EXPECT_EQ(f.Now(), readable + 500'000);
}

INSTANTIATE_TEST_SUITE_P(Ports, WaitForBeacon,
                         testing::Values(BeaconCase{"plain", 0, 0},
                                         BeaconCase{"clock_ahead_of_the_model", 0, 5'000'000},
                                         BeaconCase{"latency_16_ms", 16, 0}));

// A fresh clock that starts behind the model: the wait is counted on it.
TEST(WaitForInput, FollowsAClockBehindTheModel) {
    BenchFixture f;
    auto t = f.OpenTerminal();
    ASSERT_TRUE(t->Port().WaitForInput(1000));
    f.VClock().Advance(60'000);
    f.Bench().AdvanceToNow(); // the model is a minute on
    platform::VirtualClock fresh;
    platform::ScopedTickSource scope(fresh);
    f.Bench().module().PressResetButton();
    t->Port().Purge(platform::PURGE_RXCLEAR);
    EXPECT_TRUE(t->Port().WaitForInput(1000));
    EXPECT_EQ(fresh.NowMicros(), BeaconReadableAfter(0));
}

TEST(WaitForInput, AnswersAtOnceWhenAReadWouldFail) {
    BenchFixture f;
    auto t = f.OpenTerminal();
    f.Bench().Unplug();
    const uint64_t before = f.Now();
    EXPECT_TRUE(t->Port().WaitForInput(1000));
    EXPECT_EQ(f.Now(), before);
    uint32_t count = 0;
    uint8_t byte = 0;
    EXPECT_FALSE(t->Port().Read(&byte, 1, count)) << "the read reports the cable";
    EXPECT_EQ(t->Port().LastError().code, EIO);

    ASSERT_TRUE(t->Port().Close());
    f.Bench().Replug();
    auto again = f.OpenTerminal();
    ASSERT_TRUE(again->IsOpen());
    ASSERT_TRUE(again->Port().Close());
    EXPECT_TRUE(again->Port().WaitForInput(1000));
    EXPECT_EQ(f.Now(), before) << "a closed port does not wait";
}

TEST(WaitForInput, APortWithNothingOnItWaitsOutItsTime) {
    BenchFixture f;
    auto t = f.OpenTerminal("\\\\.\\COM1");
    const uint64_t before = f.Now();
    EXPECT_FALSE(t->Port().WaitForInput(250));
    EXPECT_EQ(f.Now(), before + 250'000);
}

// The tests run on one thread: the process's processor time is the wait's.
uint64_t CpuMicros() {
    return uint64_t(std::clock()) * 1'000'000 / CLOCKS_PER_SEC;
}

// On the system clock the wait sleeps from one model event to the next.
TEST(WaitForInput, SleepsOnTheSystemClock) {
    sim::SimulatedBench bench(BenchFixture::WithFaults({.latencyMillis = 200}));
    const uint64_t before = platform::Clock().NowMicros();
    Terminal t(bench);
    const uint64_t cpuBefore = CpuMicros();
    ASSERT_TRUE(t.Port().WaitForInput(5000));
    EXPECT_GE(platform::Clock().NowMicros(), before + BeaconReadableAfter(200));
    EXPECT_LT(CpuMicros() - cpuBefore, 50'000u) << "a spinning wait burns the processor";
    std::string bytes;
    ASSERT_EQ(ReadSome(t.Port(), bytes), 1u);
    EXPECT_EQ(bytes, "\xAA");
}

TEST(Latency, PurgeDropsTheHeldBytesToo) {
    BenchFixture f(BenchFixture::WithFaults({.latencyMillis = 16}));
    auto t = f.OpenTerminal();
    f.VClock().PassUntilMicros(f.Now() + BeaconReadableAfter(0)); // on the wire, still held
    ASSERT_TRUE(t->Port().Purge(platform::PURGE_RXCLEAR));
    EXPECT_FALSE(t->Port().WaitForInput(100));
    // The next byte starts a burst of its own.
    t->Send("A");
    EXPECT_EQ(t->ReadWaiting(100), "A");
    ASSERT_FALSE(t->Arrivals().empty());
    EXPECT_EQ(t->Arrivals().back().micros,
              t->LastWrite() + 2 * sim::SerialLine::ByteMicros(1200) + 16'000);
}

struct BurstCase {
    const char* name;
    sim::ModuleKind kind;
    uint32_t baud;
    size_t burst; // bytes handed on together while the reply streams in
    bool packetFull;
};

void PrintTo(const BurstCase& c, std::ostream* os) {
    *os << c.name;
}

class LatencyBursts : public testing::TestWithParam<BurstCase> {};

// The help text, read as it becomes readable, once without the adapter's
// latency (each byte at its arrival) and once with 16 ms of it.
TEST_P(LatencyBursts, HelpTextArrivesInBursts) {
    const BurstCase& c = GetParam();
    constexpr uint64_t Latency = 16'000;
    BenchFixture f(BenchFixture::QuietOptions(c.kind));
    auto t = f.OpenTerminal();
    ASSERT_TRUE(KitSession(*t, c.kind).Connect(c.baud));
    auto replyTimes = [&] {
        t->ClearArrivals();
        t->Send("?");
        const uint64_t sent = t->LastWrite();
        std::string bytes = t->ReadWaiting(1000);
        std::vector<uint64_t> times;
        for (const Arrival& a : t->Arrivals())
            times.push_back(a.micros - sent);
        return std::make_pair(bytes, times);
    };
    const auto [plain, arrived] = replyTimes();
    ASSERT_GT(plain.size(), 3 * sim::SerialLine::PacketBytes);
    f.Bench().SetFaults({.latencyMillis = Latency / 1000});
    const auto [held, readable] = replyTimes();
    ASSERT_EQ(held, plain);

    for (size_t first = 0; first < readable.size();) {
        const size_t size = std::min(c.burst, readable.size() - first);
        const bool full = c.packetFull && size == sim::SerialLine::PacketBytes;
        const uint64_t due = full ? arrived[first + size - 1] : arrived[first] + Latency;
        for (size_t i = first; i < first + size; ++i)
            ASSERT_EQ(readable[i], due) << "byte " << i << " of a burst from " << first;
        first += size;
    }
}

// 16 ms hold 16 frames of 1042 us; at 115200 baud 62 bytes come in 5.4 ms.
INSTANTIATE_TEST_SUITE_P(Rates, LatencyBursts,
                         testing::Values(BurstCase{"alder_9600", sim::ModuleKind::Alder, 9600, 16,
                                                   false},
                                         BurstCase{"cedar_115200", sim::ModuleKind::Cedar, 115200,
                                                   sim::SerialLine::PacketBytes, true}));

} // namespace
} // namespace simtest
