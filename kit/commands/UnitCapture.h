// One kit's part of a capture. Each unit (a kit on a port, or a simulated
// bench) runs in a UnitCapture of its own, with its own link, port provider and
// clock, sharing nothing it changes with the other units, so that units can run
// side by side; their lines meet in one UnitSink and their outcomes come back
// in unit order.
#pragma once
#include "CaptureCommand.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Where every unit's progress and warnings go: one line at a time, from
// whichever thread, so the report is never called twice at once.
class UnitSink {
public:
    explicit UnitSink(CaptureReport report) : FReport(std::move(report)) {}
    void operator()(const std::string& line, bool replace) {
        const std::lock_guard<std::mutex> hold(FMutex);
        FReport(line, replace);
    }

private:
    CaptureReport FReport;
    std::mutex FMutex;
};

struct UnitOutcome {
    int Unit = 1;
    int Status = CaptureDone;
    std::string Out; // per file: its name and the summary line
    std::vector<CapturedFile> Files;
    int RunsDone = 0; // of the unit's last channel
    uint64_t Samples = 0;
    double LineSeconds = 0;
    double TransferSeconds = 0;
};

class UnitCapture {
public:
    // paths: the unit's targets' files, checked already; files: every file
    // of the command, which a save must not land on.
    UnitCapture(const CaptureRequest& request, CaptureUnit unit, std::vector<CaptureTarget> targets,
                std::vector<std::filesystem::path> paths, const CommandFiles& files, UnitSink& sink,
                const CaptureSignals& hooks);
    // Connects, takes every target's runs and saves them; a failure keeps the
    // complete runs, as a capture of one kit does.
    UnitOutcome Run();
    // The outcome of a unit whose capture broke off with an error of the program.
    UnitOutcome Failed(const std::string& why);

private:
    UnitOutcome Fail(UnitOutcome& outcome, int status, const std::string& line);
    void Say(const std::string& line, bool replace = false);

    const CaptureRequest& FRequest;
    CaptureUnit FUnit;
    std::vector<CaptureTarget> FTargets;
    std::vector<std::filesystem::path> FPaths;
    const CommandFiles& FFiles;
    UnitSink& FSink;
    const CaptureSignals& FHooks;
};

// Runs the units' captures side by side, each on a thread of its own, and
// gives their outcomes in unit order.
std::vector<UnitOutcome> RunUnits(std::vector<UnitCapture>& units);
