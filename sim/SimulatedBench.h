// The simulated bench: a PC with four standard ports, of which \\.\COM1 opens
// but leads nowhere, \\.\COM2 (or the port chosen) carries the simulated
// module, and \\.\COM3 and \\.\COM4 do not exist. No real device is touched.
// The model runs on the tick counter's clock: every port call first brings it
// up to Clock().NowMicros(), so on a VirtualClock it is deterministic.
#pragma once
#include "BenchOptions.h"
#include "ComPort.h"
#include "Module.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class BenchCore;

class SimulatedBench : public platform::PortProvider {
public:
    explicit SimulatedBench(const BenchOptions& options = {});
    ~SimulatedBench() override;

    std::unique_ptr<platform::ComPort> Open(const std::string& name,
                                            platform::OsError& error) override;
    std::vector<std::string> ExtraPortNames() override { return {}; }

    const BenchOptions& Options() const;
    // Runs the model up to the clock's present time.
    void AdvanceToNow();
    // Model time in microseconds since the bench was first used.
    uint64_t ModelMicros() const;
    // When the model next has something to do (a byte arriving, a timer), in
    // model time; nothing when it only waits for the PC.
    std::optional<uint64_t> NextEventMicros() const;

    // The module and its cable, brought up to the present first; for tests
    // and for anyone who wants to press the reset button or turn a knob.
    Module& module();
    SerialLine& line();
    void SetLoopback(bool on);
    void Unplug();
    void Replug(); // the cable is back; the unplug fault has been used up
    // Switches faults on or off mid-session: the module and the cable behave
    // so from now on; unplugAfter counts from the bytes written so far.
    void SetFaults(const Faults& faults);
    bool Unplugged() const;
    bool PortOpen(int number) const;
    uint64_t BytesWritten() const; // by the PC to the module's port

private:
    std::shared_ptr<BenchCore> FCore;
};

// Parses the --simulate options and installs a new bench as the port provider.
bool InstallSimulatedBench(const std::string& options, std::string& error);
// Installs the given bench (tests that build one with chosen options).
void InstallSimulatedBench(std::shared_ptr<SimulatedBench> bench);
// The bench installed last, while it is still installed somewhere.
std::shared_ptr<SimulatedBench> InstalledSimulatedBench();

} // namespace sim
