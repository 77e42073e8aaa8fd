// A new value must cost the same whatever the ring length (one strip per value);
// full redraws and histogram builds are measured at the largest ring the window offers.
#include "GraphPainter.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

constexpr int Channels = 8;
constexpr int LongRing = 8192;
constexpr int LongestRing = 65536;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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

// The same segments as the record-by-record trace, drawn with a bare QPainter
// on one image: the yardstick for a full redraw.
void DrawBare(QImage& image, const OvGraphPainter& p, unsigned records, int channels) {
    QPainter painter(&image);
    for (int ch = 0; ch < channels; ++ch) {
        painter.setPen(QPen(StandardPlotColor(ch), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        QPolygon line;
        for (unsigned r = 0; r + 1 < records; ++r) {
            const int x1 = int(r * p.XPixelsPerUnit());
            const int x2 = int(x1 + p.XPixelsPerUnit());
            const auto y = [&](unsigned record) {
                return int(p.height() - Code(ch, int(record)) * p.YPixelsPerUnit());
            };
            line << QPoint(x1, y(r)) << QPoint(x1 + 1, y(r)) << QPoint(x2, y(r + 1));
        }
        painter.drawPolyline(line);
    }
}

// A full redraw of 8 channels on 1000 x 600 beside bare drawing of the same
// segments in the same run; redraw_vs_bare is the ratio of the two.
void BM_Redraw(benchmark::State& state) {
    const auto records = unsigned(state.range(0));
    auto painter = FullPainter(records, Channels);
    QImage bare(painter->size(), QImage::Format_RGB32);
    double redrawSeconds = 0.0;
    double bareSeconds = 0.0;
    for (auto _ : state) {
        auto start = Clock::now();
        painter->RenderData();
        const double redraw = SecondsSince(start);
        redrawSeconds += redraw;
        state.SetIterationTime(redraw);
        bare.fill(Qt::black);
        start = Clock::now();
        DrawBare(bare, *painter, records, Channels);
        bareSeconds += SecondsSince(start);
    }
    state.counters["bare_ms"] = bareSeconds * 1000 / double(state.iterations());
    state.counters["redraw_vs_bare"] = redrawSeconds / bareSeconds;
}
BENCHMARK(BM_Redraw)
    ->Arg(LongRing)
    ->Arg(LongestRing)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Seconds per live value: stored, its strip redrawn and the overall extremes
// widened as the graph window does, over several laps of the ring.
double LiveValueSeconds(unsigned records) {
    auto painter = FullPainter(records, 1);
    const int values = 4 * LongestRing;
    const auto start = Clock::now();
    for (int n = 0; n < values; ++n) {
        painter->DataPointCh(0, Code(0, n));
        GraphChannel& c = painter->Channel(0);
        UpdateMinMax(c);
        painter->OverallMin = std::min(painter->OverallMin, c.Min);
        painter->OverallMax = std::max(painter->OverallMax, c.Max);
    }
    return SecondsSince(start) / values;
}

void BM_LiveValue(benchmark::State& state) {
    double shortRing = 0.0;
    double longRing = 0.0;
    for (auto _ : state) {
        shortRing = LiveValueSeconds(64);
        longRing = LiveValueSeconds(LongestRing);
    }
    state.counters["us_per_value_64"] = shortRing * 1e6;
    state.counters["us_per_value_65536"] = longRing * 1e6;
    state.counters["live_value_65536_vs_64"] = longRing / shortRing;
}
BENCHMARK(BM_LiveValue)->Iterations(1)->Unit(benchmark::kMillisecond);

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
