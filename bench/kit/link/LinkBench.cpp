// How long the connect sequence takes on the simulated module, in simulated
// seconds at the default 200 ms timer, and how much of it is bytes on the wire;
// the same with the fast load, and the queries with and without prompt-ended
// replies, in the same run.
#include "SerialLink.h"
#include "SimulatedBench.h"
#include "TickCounter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <utility>

#include <filesystem>

namespace {
struct Connection {
    double simulatedSeconds = 0;
    double wireSeconds = 0; // each byte the PC sent and its echo, at the rate of the moment
    double insideTicks = 0; // time the ticks held the thread (waits included)
    int ticks = 0;
    double loadSeconds = 0;     // first line sent to last echo checked
    double loadWireSeconds = 0; // the file's bytes one way at the rate of the load
    uint32_t baud = 0;          // the firmware's rate in the end
};

// Exchanges with the running firmware: the time of one, and the time its
// bytes need on the wire. A one-character query, its echo and the reply with
// its prompt follow each other on the line (the module echoes only what it has
// received and answers only after the echo), so their bytes at the module's
// rate, added up, are the least time the exchange can take.
struct Exchange {
    double millis = 0, wireMillis = 0;
    double VsWire() const { return millis / wireMillis; }
};
struct Replies {
    Exchange read, scan, sample; // "R", "A" and "U"
};

Exchange MeasureExchange(TSerialLink& link, platform::VirtualClock& clock,
                         sim::SimulatedBench& bench, const char* query, int count) {
    const uint64_t start = clock.NowMicros();
    const uint64_t written = bench.BytesWritten();
    size_t replyBytes = 0;
    for (int i = 0; i < count; ++i)
        replyBytes += std::strlen(link.AppQuery(query)) + 1; // and its prompt
    const double sent = double(bench.BytesWritten() - written);
    Exchange result;
    result.wireMillis =
        (2 * sent + double(replyBytes)) * 10.0 * 1000.0 / bench.module().BaudRate() / count;
    result.millis = (clock.NowMicros() - start) / 1000.0 / count;
    return result;
}

// The burst is in memory when "C" has its prompt, as the sampling tool waits for it.
void TakeBurst(TSerialLink& link, const char* samples) {
    link.AppQuery(samples);
    link.WriteStringWaitForEcho("C");
    QByteArray reply;
    const uint32_t start = GetTickCount();
    while (!reply.endsWith('>') && GetTickCount() - start < 5000)
        if (link.ReadString(link.RxBuffer, TSerialLink::RxBufferSize))
            reply += link.RxBuffer;
}

Replies MeasureReplies(TSerialLink& link, platform::VirtualClock& clock, sim::SimulatedBench& bench,
                       bool promptEnded) {
    link.PromptEndedReplies = promptEnded;
    clock.SetStepMicros(10); // a real loop polls far faster than the default step
    Replies result;
    result.read = MeasureExchange(link, clock, bench, "R", 50);
    result.scan = MeasureExchange(link, clock, bench, "A", 50);
    TakeBurst(link, "Z0400");
    result.sample = MeasureExchange(link, clock, bench, "U", 200);
    clock.SetStepMicros(100);
    return result;
}

Connection Connect(sim::ModuleKind kind, const char* fileName, bool fastLoad = false,
                   Replies* standard = nullptr, Replies* promptEnded = nullptr) {
    platform::VirtualClock clock;
    platform::ScopedTickSource useClock(clock);
    sim::BenchOptions options;
    options.kind = kind;
    auto bench = std::make_shared<sim::SimulatedBench>(options);
    auto source = std::filesystem::path(FIRMWARE_DIR) / "KIT7316.ALD";
    auto file = std::filesystem::temp_directory_path() / fileName;
    std::filesystem::copy_file(source, file, std::filesystem::copy_options::overwrite_existing);

    TSerialLink link(bench);
    link.FastLoad = fastLoad;
    link.PortNames = link.KnownPortNames();
    link.PortName = link.PortNames.first();
    link.SelectFilename(QString::fromStdString(file.string()));
    Connection result;
    uint64_t start = clock.NowMicros();
    uint64_t written = 0;
    uint64_t loadStart = 0, loadEnd = 0;
    link.Begin(true);
    while (link.State != 9 && result.ticks < 5000) {
        clock.Advance(200);
        uint64_t before = clock.NowMicros();
        uint32_t baud = bench->module().BaudRate();
        const bool loading = link.State == 7;
        if (loading && loadStart == 0) {
            loadStart = before;
            for (const QByteArray& line : link.LoaderLines)
                result.loadWireSeconds += 10.0 * double(line.size() + 1) / baud;
        }
        link.Timer1Timer();
        result.insideTicks += (clock.NowMicros() - before) / 1e6;
        uint64_t now = bench->BytesWritten();
        result.wireSeconds += 2.0 * 10.0 * double(now - written) / baud;
        if (loading && now != written)
            loadEnd = clock.NowMicros();
        written = now;
        ++result.ticks;
    }
    result.simulatedSeconds = (clock.NowMicros() - start) / 1e6;
    result.loadSeconds = (loadEnd - loadStart) / 1e6;
    result.baud = bench->module().BaudRate();
    if (standard)
        *standard = MeasureReplies(link, clock, *bench, false);
    if (promptEnded)
        *promptEnded = MeasureReplies(link, clock, *bench, true);
    link.DoClosePort();
    std::filesystem::remove(file);
    return result;
}

void BM_ConnectAndLoad(benchmark::State& state, sim::ModuleKind kind, const char* fileName) {
    Connection last;
    for (auto _ : state)
        last = Connect(kind, fileName);
    state.counters["sim_seconds"] = last.simulatedSeconds;
    state.counters["wire_share"] = last.wireSeconds / last.simulatedSeconds;
    state.counters["in_ticks_share"] = last.insideTicks / last.simulatedSeconds;
    state.counters["ticks"] = last.ticks;
}
// Both load modes and both reply modes, each over the wire time it needs.
void BM_FastModes(benchmark::State& state, sim::ModuleKind kind, const char* fileName) {
    Connection standard, fast;
    Replies quietEnded, promptEnded;
    for (auto _ : state) {
        standard = Connect(kind, fileName);
        fast = Connect(kind, fileName, true, &quietEnded, &promptEnded);
    }
    state.counters["standard_s"] = standard.simulatedSeconds;
    state.counters["fast_s"] = fast.simulatedSeconds;
    state.counters["fast_connect_vs_standard"] = fast.simulatedSeconds / standard.simulatedSeconds;
    state.counters["standard_load_s"] = standard.loadSeconds;
    state.counters["fast_load_s"] = fast.loadSeconds;
    state.counters["standard_load_vs_wire"] = standard.loadSeconds / standard.loadWireSeconds;
    state.counters["fast_load_vs_wire"] = fast.loadSeconds / fast.loadWireSeconds;
    state.counters["baud"] = fast.baud;
    // Continuous reading (one channel, and all eight) and the sampling transfer.
    const std::pair<const char*, Exchange Replies::*> exchanges[] = {
        {"read", &Replies::read}, {"scan", &Replies::scan}, {"sample", &Replies::sample}};
    double worst = 0;
    for (const auto& [name, exchange] : exchanges) {
        const std::string key(name);
        state.counters[key + "_ms"] = (quietEnded.*exchange).millis;
        state.counters["fast_" + key + "_ms"] = (promptEnded.*exchange).millis;
        state.counters[key + "_wire_ms"] = (promptEnded.*exchange).wireMillis;
        state.counters["standard_" + key + "_vs_wire"] = (quietEnded.*exchange).VsWire();
        state.counters["fast_" + key + "_vs_wire"] = (promptEnded.*exchange).VsWire();
        worst = std::max(worst, (promptEnded.*exchange).VsWire());
    }
    state.counters["fast_reply_vs_wire"] = worst;
}
} // namespace

BENCHMARK_CAPTURE(BM_ConnectAndLoad, Alder, sim::ModuleKind::Alder, "KIT7316.ALD")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ConnectAndLoad, Birch, sim::ModuleKind::Birch, "KIT7316.BIR")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ConnectAndLoad, CedarWide, sim::ModuleKind::CedarWide, "KIT7316.CDW")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_CAPTURE(BM_FastModes, Alder, sim::ModuleKind::Alder, "KIT7316.ALD")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_FastModes, Birch, sim::ModuleKind::Birch, "KIT7316.BIR")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_FastModes, Cedar, sim::ModuleKind::Cedar, "KIT7316.CED")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_FastModes, CedarWide, sim::ModuleKind::CedarWide, "KIT7316.CDW")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
