// The model behind a simulated bench: the event scheduler on model time, the
// cable and the module, and the state of the PC's ports. Port ends keep it
// alive, so an open port outlives a replaced port provider.
#pragma once
#include "BenchOptions.h"
#include "Module.h"
#include "Scheduler.h"
#include "SerialLine.h"
#include "SimulatedPort.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace sim {

class BenchCore : public std::enable_shared_from_this<BenchCore> {
public:
    explicit BenchCore(const BenchOptions& options);

    // Model time follows the clock forwards; a clock that jumps back (a test
    // installing a fresh one) leaves the model where it stands.
    void Advance();
    uint64_t ModelMicros() const { return FScheduler.Now(); }
    std::optional<uint64_t> NextEventMicros() const { return FScheduler.NextTime(); }
    // Lets the clock pass, from one model event to the next, until done() or
    // timeoutMs have passed; whether done() came true.
    bool PassTime(uint32_t timeoutMs, const std::function<bool()>& done);

    // The far end of port COMn, or nothing with error set (no such port, busy).
    std::shared_ptr<PortEnd> Connect(int number, platform::OsError& error);

    const BenchOptions& Options() const { return FOptions; }
    Module& module() { return FModule; }
    SerialLine& line() { return FLine; }
    void Unplug();
    void Replug();
    // Faults from now on; a cable fault counts the bytes written from now.
    void SetFaults(const Faults& faults);
    bool Unplugged() const { return FUnplugged; }
    bool PortOpen(int number) const { return FOpenPorts.count(number) != 0; }
    uint64_t BytesWritten() const { return FBytesWritten; }

    // Used by the port ends.
    void Closed(int number) { FOpenPorts.erase(number); }
    uint32_t WriteToModule(const uint8_t* data, uint32_t size);

private:
    uint64_t clockAt(uint64_t modelMicros) const; // the clock time of a coming model time

    BenchOptions FOptions;
    Scheduler FScheduler;
    SerialLine FLine;
    Module FModule;
    bool FStarted = false;
    uint64_t FLastClock = 0;
    uint64_t FModelNow = 0;
    std::set<int> FOpenPorts;
    bool FUnplugged = false;
    uint64_t FUnplugAfter; // total bytes written at which the cable goes; 0 never
    uint64_t FBytesWritten = 0;
};

} // namespace sim
