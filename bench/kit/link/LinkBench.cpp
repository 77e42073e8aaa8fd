// How long the connect sequence takes on the simulated module, in simulated
// seconds at the default 200 ms timer, and how much of it is bytes on the wire.
#include "Application.h"
#include "SerialForm.h"
#include "SimulatedBench.h"
#include "TickCounter.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {
struct Connection {
    double simulatedSeconds = 0;
    double wireSeconds = 0; // each byte the PC sent and its echo, at the rate of the moment
    double insideTicks = 0; // time the ticks held the thread (waits included)
    int ticks = 0;
};

Connection Connect(sim::ModuleKind kind, const char* fileName) {
    platform::VirtualClock clock;
    platform::ScopedTickSource useClock(clock);
    sim::BenchOptions options;
    options.kind = kind;
    auto bench = std::make_shared<sim::SimulatedBench>(options);
    sim::InstallSimulatedBench(bench);
    auto source = std::filesystem::path(FIRMWARE_DIR) / "KIT7316.ALD";
    auto file = std::filesystem::temp_directory_path() / fileName;
    std::filesystem::copy_file(source, file, std::filesystem::copy_options::overwrite_existing);

    TSerialForm form;
    form.Timer1->stop();
    SerialForm = &form;
    form.SelectFilename(QString::fromStdString(file.string()));
    Connection result;
    uint64_t start = clock.NowMicros();
    uint64_t written = 0;
    form.btnOkClick();
    while (form.State != 9 && result.ticks < 5000) {
        clock.Advance(200);
        uint64_t before = clock.NowMicros();
        uint32_t baud = bench->module().BaudRate();
        form.Timer1Timer();
        result.insideTicks += (clock.NowMicros() - before) / 1e6;
        uint64_t now = bench->BytesWritten();
        result.wireSeconds += 2.0 * 10.0 * double(now - written) / baud;
        written = now;
        ++result.ticks;
    }
    result.simulatedSeconds = (clock.NowMicros() - start) / 1e6;
    form.DoClosePort();
    SerialForm = nullptr;
    platform::SetPortProvider(nullptr);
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

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application application(argc, argv);
    platform::SetApplicationTitle("QDC7316 Evaluation Kit");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
