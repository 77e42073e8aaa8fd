// How much faster than real time the simulated module runs a whole session:
// connect, rate change, loading KIT7316.ALD line by line with an echo wait per
// byte, the jump, and a sampling run of 8192 samples uploaded one "U" at a
// time with the 50 ms quiet time of each query. Reported as simulated
// seconds per real second.
#include "KitSession.h"
#include "SimulatedBench.h"
#include "TickCounter.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void FullSession(benchmark::State& state) {
    auto kind = static_cast<sim::ModuleKind>(state.range(0));
    auto baud = static_cast<uint32_t>(state.range(1));
    std::vector<std::string> lines = simtest::KitFirmwareFileLines();
    double simulated = 0, real = 0;

    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        platform::VirtualClock clock;
        platform::ScopedTickSource scope(clock);
        sim::BenchOptions options;
        options.kind = kind;
        sim::SimulatedBench bench(options);
        simtest::Terminal terminal(bench);
        simtest::KitSession session(terminal, kind);
        if (!terminal.Loopback() || !session.Connect(baud, lines)) {
            state.SkipWithError("connect failed");
            return;
        }
        terminal.Query("Z2000");
        terminal.SendWaitEcho("C");
        terminal.ReadFor(50 + 8192 / 6 + 1);
        for (int i = 0; i < 8192; ++i)
            if (terminal.Query("U").size() != 6) {
                state.SkipWithError("upload failed");
                return;
            }
        simulated += static_cast<double>(clock.NowMicros()) / 1e6;
        real += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    state.counters["simulated_s"] = simulated / static_cast<double>(state.iterations());
    state.counters["sim_s_per_real_s"] = simulated / real;
}

BENCHMARK(FullSession)
    ->ArgNames({"kind", "baud"})
    ->Args({static_cast<int>(sim::ModuleKind::Alder), 9600})
    ->Args({static_cast<int>(sim::ModuleKind::Alder), 1200})
    ->Args({static_cast<int>(sim::ModuleKind::CedarWide), 115200})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
