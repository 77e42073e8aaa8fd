// qdc7316 --capture: connects to the module as the serial window does, takes
// repeated bursts of one channel and writes them as one measurement file,
// without any window and without waiting for anyone.
#pragma once
#include "CaptureArguments.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum : int {
    CaptureDone = 0,
    CaptureOutputFailed = 1, // standard output could not be written
    CaptureBadArguments = 2,
    CaptureNoModule = 3,
    CaptureLinkFailure = 4,
    CaptureNotSaved = 5, // captured, but the file could not be written where asked
    // Stopped by a signal: 128 + the signal's number, as a shell reports it.
};

// A file the capture wrote: where, and the complete runs it holds.
struct CapturedFile {
    int Channel = 0;
    std::filesystem::path Path; // the name asked for, or where the runs were kept instead
    int Runs = 0;
};

struct CaptureOutcome {
    int Status = CaptureDone;
    std::string Out; // per file: its name and the summary line
    std::vector<CapturedFile> Files;
    int RunsDone = 0; // of the last channel captured
    uint64_t Samples = 0;
    double LineSeconds = 0;     // connection, bursts and transfers, on the clock in use
    double TransferSeconds = 0; // the "U" queries alone
};

// Where progress and warnings go (stderr in the program); `replace` asks that
// the line overwrite the previous progress line (a terminal).
using CaptureReport = std::function<void(const std::string& line, bool replace)>;

// What the program's signals ask of a capture: StopRequested names the signal
// that asked it to stop (0 for none); TemporaryFile is told the name of the
// save's temporary file while it exists (empty once it is gone).
struct CaptureSignals {
    std::function<int()> StopRequested;
    std::function<void(const std::filesystem::path&)> TemporaryFile;
};

// Runs the capture; needs an application object, shows no window. With
// --simulate the simulated bench runs on a virtual clock of its own.
CaptureOutcome RunCaptureCommand(const CaptureRequest& request, const CaptureReport& report,
                                 const CaptureSignals& hooks = {});

// The program's entry for --capture: chooses an offscreen platform when none
// is set, creates the application, runs the capture and prints its outcome.
int CaptureMain(int argc, char** argv, const CaptureRequest& request);
