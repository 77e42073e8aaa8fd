// Automatic reading on the simulated module at the default 100 ms interval:
// readings per second reached (reading_rate_100ms for a single channel), and
// how much of each reading's exchange is bytes on the wire. A reply ends when
// it is whole, so nearly all of it is. Times are line times on the virtual clock.
#include "BenchSession.h"
#include "MainForm.h"
#include "SerialForm.h"
#include "TickCounter.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

struct Reading {
    double readingsPerSecond = 0;
    double readMillis = 0; // one read, query to reply
    double wireMillis = 0; // the bytes of one read at the link's rate
    double baud = 0;
    int intervalMillis = 0;
};

Reading MeasureReading(sim::ModuleKind kind, bool scan) {
    sim::BenchOptions options;
    options.kind = kind;
    BenchSession session(options);
    platform::VirtualClock& clock = session.clock;
    const auto& bench = session.bench;
    if (scan)
        MainForm->menuInputScanAll1Click();

    // The exchange itself: the drawing that follows each reading costs real time,
    // not line time, and is measured by the graph benches.
    Reading result;
    const char* query = scan ? "A" : "R";
    const int reads = 200;
    const uint64_t start = clock.NowMicros();
    const uint64_t writtenBefore = bench->BytesWritten();
    size_t replyBytes = 0;
    for (int i = 0; i < reads; ++i)
        replyBytes += std::strlen(SerialForm->Link->AppQuery(query)) + 1; // and its prompt
    result.readMillis = (clock.NowMicros() - start) / 1000.0 / reads;
    result.baud = bench->module().BaudRate();
    // Each byte the PC sends comes back as its echo; the reply follows.
    const double sentPerRead = double(bench->BytesWritten() - writtenBefore) / reads;
    result.wireMillis =
        (2 * sentPerRead + double(replyBytes) / reads) * 10.0 * 1000.0 / result.baud;
    // The timer restarts its interval when the read ends.
    result.intervalMillis = MainForm->Timer1->interval();
    result.readingsPerSecond =
        (scan ? 8 : 1) * 1000.0 / (result.readMillis + MainForm->Timer1->interval());

    return result;
}

void BM_AutomaticReading(benchmark::State& state, sim::ModuleKind kind, bool scan) {
    Reading last;
    for (auto _ : state)
        last = MeasureReading(kind, scan);
    state.counters["baud"] = last.baud;
    state.counters["readings_per_s"] = last.readingsPerSecond;
    state.counters["read_ms"] = last.readMillis;
    state.counters["wire_share"] = last.wireMillis / last.readMillis;
    if (!scan && last.intervalMillis == 100)
        state.counters["reading_rate_100ms"] = last.readingsPerSecond;
}

} // namespace

BENCHMARK_CAPTURE(BM_AutomaticReading, Alder9600Single, sim::ModuleKind::Alder, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_AutomaticReading, Alder9600Scan, sim::ModuleKind::Alder, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_AutomaticReading, CedarWide115200Single, sim::ModuleKind::CedarWide, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_AutomaticReading, CedarWide115200Scan, sim::ModuleKind::CedarWide, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv) {
    return RunProgramBenches(argc, argv);
}
