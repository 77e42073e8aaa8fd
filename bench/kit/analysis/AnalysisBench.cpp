// The analysis runs again at every change of a setting in the Analysis window,
// so a burst's spectrum must take well under a frame; a million-sample file
// (the histogram test's size) must still take well under a second.
#include "CodeDensity.h"
#include "ToneAnalysis.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// A slightly clipping sine with a little deterministic dither, in codes.
std::vector<double> Record(std::size_t samples) {
    std::vector<double> x(samples);
    const double step = 2 * std::numbers::pi * (std::numbers::phi - 1) / 7;
    for (std::size_t n = 0; n < samples; ++n)
        x[n] =
            std::clamp(std::round(2047.5 + 2060 * std::sin(step * double(n)) + (n * 7 % 5) - 2.0),
                       0.0, 4095.0);
    return x;
}

void BM_Spectrum(benchmark::State& state) {
    const std::vector<double> record = Record(std::size_t(state.range(0)));
    analysis::SpectrumOptions options;
    for (auto _ : state)
        benchmark::DoNotOptimize(analysis::AnalyzeSpectrum(record, options));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Spectrum)->Arg(8192)->Arg(1 << 20)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_CodeDensity(benchmark::State& state) {
    const std::vector<double> record = Record(std::size_t(state.range(0)));
    const std::vector<int> codes(record.begin(), record.end());
    for (auto _ : state)
        benchmark::DoNotOptimize(analysis::AnalyzeCodeDensity(codes, {}));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CodeDensity)->Arg(8192)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
