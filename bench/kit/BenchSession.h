// The whole program connected to the simulated module on a virtual clock, as
// the benches of the program drive it: windows created, Ok pressed, firmware
// running. Nobody sits at the keyboard: message boxes are answered at once.
#pragma once
#include "SimulatedBench.h"
#include "TickCounter.h"

#include <QString>

#include <filesystem>
#include <memory>

class BenchSession {
public:
    explicit BenchSession(const sim::BenchOptions& options);
    ~BenchSession();
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    platform::VirtualClock clock;
    std::shared_ptr<sim::SimulatedBench> bench;

private:
    platform::ScopedTickSource FUseClock{clock};
    std::filesystem::path FFolder;
    QString FPreviousFolder;
};

// The benches' main: an offscreen application, every message box answered with
// OK (and printed), then the registered benchmarks.
int RunProgramBenches(int argc, char** argv);
