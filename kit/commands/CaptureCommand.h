// qdc7316 --capture: connects to the module as the serial window does, takes
// repeated bursts of one channel and writes them as one measurement file,
// without any window and without waiting for anyone.
#pragma once
#include "CaptureArguments.h"
#include "CommandFiles.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class PortProvider;
}
namespace sim {
class SimulatedBench;
}

enum : int {
    CaptureDone = 0,
    CaptureOutputFailed = 1, // standard output could not be written
    CaptureBadArguments = 2,
    CaptureNoModule = 3,
    CaptureLinkFailure = 4,
    CaptureNotSaved = 5, // captured, but the file could not be written where asked
    // Several kits: some units failed (3, 4 or 5's runs lost), others completed.
    CapturePartlyFailed = 6,
    // Stopped by a signal: 128 + the signal's number, as a shell reports it.
};

// A file the capture wrote: where, and the complete runs it holds.
struct CapturedFile {
    int Channel = 0;
    std::filesystem::path Path; // the name asked for, or where the runs were kept instead
    int Runs = 0;
    int Unit = 1; // the kit it came from, 1 ... N in the order given
};

// How one kit of several ended.
struct UnitStatus {
    int Unit = 1;
    int Status = 0; // as the command's status for one kit
};

struct CaptureOutcome {
    int Status = CaptureDone;
    std::string Out;                 // per file: its name and the summary line
    std::vector<CapturedFile> Files; // in unit order
    int RunsDone = 0;                // of the last channel captured (of the last unit)
    uint64_t Samples = 0;            // of all units
    // Connection, bursts and transfers, on the clock in use; of the slowest unit.
    double LineSeconds = 0;
    double TransferSeconds = 0; // the "U" queries alone, of all units
    std::vector<UnitStatus> Units;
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

// Where a unit's module is reached.
struct CaptureUnit {
    int Number = 1; // 1 ... Count, in the order given
    int Count = 1;
    std::optional<std::string> Port; // the device; none on a simulated bench
    // What the port is opened through: the unit's own simulated bench or
    // device provider; none for the process's.
    std::shared_ptr<platform::PortProvider> Ports;
    // A simulated unit's bench (its Ports too), for anyone who turns its knobs.
    std::shared_ptr<sim::SimulatedBench> Bench;
    bool Simulated = false;
    uint64_t Seed = 0; // of a simulated unit's converter noise

    // How lines name the unit, "unit 2 (/dev/pts/5)"; empty when it is the only one.
    std::string Name() const;
};

// The kits a request names, each with a port provider of its own: a simulated
// unit its own bench (seed by UnitSeed), a kit on a port its own device
// provider. Empty, with the message, for --simulate options that do not parse
// or a --port that does not exist.
std::vector<CaptureUnit> MakeCaptureUnits(const CaptureRequest& request, std::string& error);

// The files a capture writes (every unit's, and the request's other outputs)
// and reads (the kit firmware, the ports), as messages name them.
CommandFiles CaptureFiles(const CaptureRequest& request);

// Runs the capture; needs an application object, shows no window. With
// --simulate each unit's simulated bench runs on a virtual clock of its own.
CaptureOutcome RunCaptureCommand(const CaptureRequest& request, const CaptureReport& report,
                                 const CaptureSignals& hooks = {});
// The same with the units made already (MakeCaptureUnits).
CaptureOutcome RunCaptureUnits(const CaptureRequest& request, std::vector<CaptureUnit> units,
                               const CaptureReport& report, const CaptureSignals& hooks = {});

// The program's entry for --capture: creates a core application (no display,
// no platform plugin), runs the capture and prints its outcome.
int CaptureMain(int argc, char** argv, const CaptureRequest& request);
