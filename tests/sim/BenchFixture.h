// A simulated bench on a virtual clock, with a terminal on the module's port.
#pragma once
#include "SimulatedBench.h"
#include "Terminal.h"
#include "TickCounter.h"

#include <gtest/gtest.h>

#include <memory>

namespace simtest {

class BenchFixture {
public:
    BenchFixture() : BenchFixture(QuietOptions(sim::ModuleKind::Alder)) {}
    explicit BenchFixture(const sim::BenchOptions& options)
        : FScope(FClock), FBench(std::make_shared<sim::SimulatedBench>(options)) {}

    // No noise, so that codes are exact.
    static sim::BenchOptions QuietOptions(sim::ModuleKind kind = sim::ModuleKind::Alder) {
        sim::BenchOptions options;
        options.kind = kind;
        options.noiseLsb = 0;
        return options;
    }
    // The same with faults switched on from the start.
    static sim::BenchOptions WithFaults(const sim::Faults& faults) {
        sim::BenchOptions options = QuietOptions();
        options.faults = faults;
        return options;
    }

    sim::SimulatedBench& Bench() { return *FBench; }
    std::shared_ptr<sim::SimulatedBench> BenchPtr() { return FBench; }
    platform::VirtualClock& VClock() { return FClock; }
    uint64_t Now() { return FClock.NowMicros(); }

    std::unique_ptr<Terminal> OpenTerminal(const std::string& name = "\\\\.\\COM2") {
        return std::make_unique<Terminal>(*FBench, name);
    }

private:
    platform::VirtualClock FClock;
    platform::ScopedTickSource FScope;
    std::shared_ptr<sim::SimulatedBench> FBench;
};

} // namespace simtest
