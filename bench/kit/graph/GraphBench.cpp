// A new value must cost the same whatever the ring length (one strip per value);
// full redraws and histogram builds are measured at the largest ring the window offers.
#include "GraphPainter.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int Channels = 8;
constexpr int LongRing = 8192;

// Codes of a slow sine with a little ramp noise, like a converter input.
long Code(int channel, int record) {
    return 2048 + long(1500 * std::sin(record * 0.01 + channel)) + (record * 7 + channel) % 13;
}

std::unique_ptr<OvGraphPainter> FullPainter(unsigned records, int channels) {
    auto painter = std::make_unique<OvGraphPainter>(nullptr, 1, records);
    painter->resize(1000, 600);
    painter->SetNumRecords(records);
    painter->SetNumChannels(channels);
    for (unsigned r = 0; r < records; ++r)
        for (int ch = 0; ch < channels; ++ch)
            painter->DataPointCh(ch, Code(ch, int(r)));
    painter->SetXLeft(0);
    painter->SetXRight(int(records));
    painter->SetYBottom(0);
    painter->SetYTop(4096);
    painter->RenderGrid();
    painter->UpdatePlot();
    return painter;
}

// One value into the time plot of a full ring: store, wipe and redraw its strip.
void BM_DataPointCh(benchmark::State& state) {
    const auto records = unsigned(state.range(0));
    auto painter = FullPainter(records, 1);
    int record = 0;
    for (auto _ : state)
        painter->DataPointCh(0, Code(0, record++));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataPointCh)->Arg(64)->Arg(LongRing);

void BM_RenderData(benchmark::State& state) {
    auto painter = FullPainter(LongRing, Channels);
    for (auto _ : state)
        painter->RenderData();
    state.SetItemsProcessed(state.iterations() * Channels * LongRing);
}
BENCHMARK(BM_RenderData)->Unit(benchmark::kMillisecond);

void BM_ShowHistogram(benchmark::State& state) {
    auto painter = FullPainter(LongRing, Channels);
    for (auto _ : state)
        painter->ShowHistogram();
    state.SetItemsProcessed(state.iterations() * Channels * LongRing);
}
BENCHMARK(BM_ShowHistogram)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
