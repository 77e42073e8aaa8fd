// A sampling run on the simulated module at the default query time-out: the
// line time each transferred sample takes, against the time its bytes need on
// the wire ("U" and its echo, then six characters and the prompt).
#include "BenchSession.h"
#include "MainForm.h"
#include "SampleForm.h"
#include "SerialForm.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SampleTransfer(benchmark::State& state, sim::ModuleKind kind) {
    double perSample = 0, wire = 0;
    for (auto _ : state) {
        sim::BenchOptions options;
        options.kind = kind;
        BenchSession session(options);
        MainForm->menuInputCHClick(1);
        SampleForm->SampleSizeComboBox->setCurrentText("1024");
        SampleForm->SampleSizeComboBoxChange();
        const double before = SampleForm->SecondsPerSampleTransfer;
        SampleForm->SampleButtonClick();
        // The tool learns 0.2 x the old estimate + 0.8 x the measured time per sample.
        perSample = (SampleForm->SecondsPerSampleTransfer - 0.2 * before) / 0.8;
        wire = (2 + 7) * 10.0 / session.bench->module().BaudRate();
    }
    state.counters["sample_ms"] = perSample * 1000;
    state.counters["wire_ms"] = wire * 1000;
    state.counters["transfer_vs_wire"] = perSample / wire;
}

} // namespace

BENCHMARK_CAPTURE(BM_SampleTransfer, Alder9600, sim::ModuleKind::Alder)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_SampleTransfer, CedarWide115200, sim::ModuleKind::CedarWide)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv) {
    return RunProgramBenches(argc, argv);
}
