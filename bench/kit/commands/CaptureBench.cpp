// qdc7316 --capture of 128 x 8192 samples on the simulated module in the fast
// link modes: the line time each transferred sample takes, against the time
// its bytes need on the wire ("U" and its echo, then six characters and the
// prompt). The run loop should add next to nothing to the reply mode's own cost.
#include "BenchSession.h"
#include "CaptureCommand.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

void BM_CaptureVsWire(benchmark::State& state, const char* kind, uint32_t baud) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "qdc7316-capture-bench";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::filesystem::path(FIRMWARE_DIR) / "KIT7316.ALD",
                               folder / "KIT7316.ALD",
                               std::filesystem::copy_options::overwrite_existing);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder.string()));
    CaptureRequest request;
    request.Simulate = std::string(kind) + ",ch1=sine:1.5:50";
    request.Channel = 1;
    request.Samples = 8192;
    request.Runs = int(state.range(0));
    request.Fast = true;
    request.Out = (folder / "capture.txt").string();
    CaptureOutcome outcome;
    for (auto _ : state)
        outcome = RunCaptureCommand(request, [](const std::string&, bool) {});
    QDir::setCurrent(previous);
    if (outcome.Status != CaptureDone || outcome.Samples == 0) {
        state.SkipWithError("the capture failed");
        return;
    }
    const double perSample = outcome.TransferSeconds / double(outcome.Samples);
    const double wire = (2 + 7) * 10.0 / baud;
    state.counters["samples"] = double(outcome.Samples);
    state.counters["line_hours"] = outcome.LineSeconds / 3600;
    state.counters["sample_ms"] = perSample * 1000;
    state.counters["wire_ms"] = wire * 1000;
    state.counters["capture_vs_wire"] = perSample / wire;
}

} // namespace

BENCHMARK_CAPTURE(BM_CaptureVsWire, Alder9600, "alder", 9600)
    ->Arg(128)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CaptureVsWire, CedarWide115200, "cedarwide", 115200)
    ->Arg(128)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

int main(int argc, char** argv) {
    return RunProgramBenches(argc, argv);
}
