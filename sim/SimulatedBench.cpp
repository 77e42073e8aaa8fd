/*
 * Puts a port provider in front of one shared BenchCore, which holds the model. Open turns a name
 * into a port number, asks the core for that port's far end and wraps the end in a SimulatedPort.
 * Calls that reach into the module or the cable advance the core first, so they act on its present
 * state; the plain queries just forward.
 */
#include "SimulatedBench.h"

#include "BenchCore.h"
#include "SimulatedPort.h"

#include <cerrno>

namespace sim {

namespace {
// Weak, so that remembering the bench here does not keep it alive.
std::weak_ptr<SimulatedBench>& installedSlot() {
    static std::weak_ptr<SimulatedBench> installed;
    return installed;
}
} // namespace

SimulatedBench::SimulatedBench(const BenchOptions& options)
    : FCore(std::make_shared<BenchCore>(options)) {}

SimulatedBench::~SimulatedBench() = default;

std::unique_ptr<platform::ComPort> SimulatedBench::Open(const std::string& name,
                                                        platform::OsError& error) {
    int number = ComPortNumber(name);
    if (number == 0) {
        error = {ENOENT, platform::OsErrorText(ENOENT)};
        return nullptr;
    }
    // When Connect gives no end, whatever it put into error goes to the caller unchanged.
    std::shared_ptr<PortEnd> end = FCore->Connect(number, error);
    if (!end)
        return nullptr;
    return std::make_unique<SimulatedPort>(std::move(end), number);
}

const BenchOptions& SimulatedBench::Options() const {
    return FCore->Options();
}
void SimulatedBench::AdvanceToNow() {
    FCore->Advance();
}
uint64_t SimulatedBench::ModelMicros() const {
    return FCore->ModelMicros();
}
std::optional<uint64_t> SimulatedBench::NextEventMicros() const {
    return FCore->NextEventMicros();
}

Module& SimulatedBench::module() {
    FCore->Advance();
    return FCore->module();
}

SerialLine& SimulatedBench::line() {
    FCore->Advance();
    return FCore->line();
}

void SimulatedBench::SetLoopback(bool on) {
    // Going through line() runs the model first, so events already due still see the old loopback
    // setting.
    line().SetLoopback(on);
}

void SimulatedBench::Unplug() {
    FCore->Advance();
    FCore->Unplug();
}

void SimulatedBench::Replug() {
    FCore->Advance();
    FCore->Replug();
}

void SimulatedBench::SetFaults(const Faults& faults) {
    FCore->SetFaults(faults);
}

bool SimulatedBench::Unplugged() const {
    return FCore->Unplugged();
}
bool SimulatedBench::PortOpen(int number) const {
    return FCore->PortOpen(number);
}
uint64_t SimulatedBench::BytesWritten() const {
    return FCore->BytesWritten();
}

bool InstallSimulatedBench(const std::string& options, std::string& error) {
    BenchOptions parsed;
    if (!ParseBenchOptions(options, parsed, error))
        return false;
    InstallSimulatedBench(std::make_shared<SimulatedBench>(parsed));
    return true;
}

void InstallSimulatedBench(std::shared_ptr<SimulatedBench> bench) {
    // Must come before the move below, which leaves bench empty.
    installedSlot() = bench;
    platform::SetPortProvider(std::move(bench));
}

std::shared_ptr<SimulatedBench> InstalledSimulatedBench() {
    // Null when no bench was installed or the last one has been destroyed.
    return installedSlot().lock();
}

} // namespace sim
