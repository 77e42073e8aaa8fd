/*
 * Runs the simulated bench on model time that follows the platform clock, and serves the PC's
 * ports as port ends. A caller gets an end from Connect; the module's end brings the model up to
 * date through Advance or PassTime before it reads or changes the state of the line. Each end
 * holds a shared pointer to the model, so the model must itself be owned by one, and a port stays
 * busy until Closed is called for it.
 */
#include "BenchCore.h"

#include "TickCounter.h"

#include <algorithm>
#include <cerrno>

namespace sim {

namespace {

// Both ends keep the model alive and tell it when their port closes.
class EndBase : public PortEnd {
public:
    EndBase(std::shared_ptr<BenchCore> core, int number)
        : FCore(std::move(core)), FNumber(number) {}
    void Closed() override { FCore->Closed(FNumber); }

protected:
    std::shared_ptr<BenchCore> FCore;
    int FNumber;
};

// A port with nothing on it: writes vanish, nothing comes back, no modem lines.
class NothingEnd : public EndBase {
public:
    using EndBase::EndBase;
    int Failure() override { return 0; }
    void SetFormat(const LineFormat&) override {}
    void SetRts(bool) override {}
    uint32_t ModemStatus() override { return 0; }
    bool HasModemLines() override { return true; }
    uint32_t Read(uint8_t*, uint32_t) override { return 0; }
    uint32_t Write(const uint8_t*, uint32_t size) override { return size; }
    void PurgeReceived() override {}
    bool WaitForInput(uint32_t timeoutMs) override {
        // Nothing can arrive, so the whole timeout passes while the model keeps running, and the
        // answer is false.
        return FCore->PassTime(timeoutMs, [] { return false; });
    }
};

// The cable to the module.
class ModuleEnd : public EndBase {
public:
    using EndBase::EndBase;

    int Failure() override {
        FCore->Advance();
        return FCore->Unplugged() ? EIO : 0;
    }
    void SetFormat(const LineFormat& format) override {
        FCore->Advance();
        FCore->line().SetPcFormat(format);
    }
    void SetRts(bool on) override {
        FCore->Advance();
        FCore->line().SetRts(on);
    }
    uint32_t ModemStatus() override {
        FCore->Advance();
        SerialLine& line = FCore->line();
        return (line.Cts() ? platform::MS_CTS_ON : 0) | (line.Dsr() ? platform::MS_DSR_ON : 0);
    }
    bool HasModemLines() override { return !FCore->Options().faults.noModemLines; }
    uint32_t Read(uint8_t* buffer, uint32_t size) override {
        FCore->Advance();
        std::deque<uint8_t>& received = FCore->line().PcReceived();
        uint32_t count = static_cast<uint32_t>(std::min<size_t>(size, received.size()));
        std::copy_n(received.begin(), count, buffer);
        received.erase(received.begin(), received.begin() + count);
        return count;
    }
    uint32_t Write(const uint8_t* data, uint32_t size) override {
        FCore->Advance();
        return FCore->WriteToModule(data, size);
    }
    void PurgeReceived() override {
        FCore->Advance();
        FCore->line().ClearPcReceived();
    }
    bool WaitForInput(uint32_t timeoutMs) override {
        SerialLine& line = FCore->line();
        return FCore->PassTime(timeoutMs, [&line] { return !line.PcReceived().empty(); });
    }
};

} // namespace

BenchCore::BenchCore(const BenchOptions& options)
    : FOptions(options), FLine(FScheduler), FModule(FOptions, FScheduler, FLine),
      FUnplugAfter(options.faults.unplugAfter) {
    FLine.SetLoopback(!options.faults.noLoopback);
    FLine.SetGarbleEvery(options.faults.garbleEvery);
    FLine.SetPcLatency(uint64_t{options.faults.latencyMillis} * 1000);
}

// Adds the clock's forward steps to model time and runs the events due by then. The first call
// only notes the clock, so the model starts at 0: clock readings 5000, 5300, 100 and 150 give
// model times 0, 300, 300 and 350.
void BenchCore::Advance() {
    uint64_t clock = platform::Clock().NowMicros();
    if (!FStarted) {
        FStarted = true;
        FLastClock = clock;
    }
    if (clock > FLastClock)
        FModelNow += clock - FLastClock;
    FLastClock = clock;
    FScheduler.RunUntil(FModelNow);
}

// With FLastClock 10000 and FModelNow 300, an event at model time 1300 falls at clock 11000; one
// already due gives FLastClock.
uint64_t BenchCore::clockAt(uint64_t modelMicros) const {
    // Since the last Advance the model gains on the clock one to one.
    return FLastClock + (modelMicros > FModelNow ? modelMicros - FModelNow : 0);
}

bool BenchCore::PassTime(uint32_t timeoutMs, const std::function<bool()>& done) {
    Advance();
    const uint64_t deadline = FLastClock + uint64_t{timeoutMs} * 1000;
    // done() is asked before the deadline is tested, so a timeout of 0 still sees input that is
    // already there, and input arriving exactly at the deadline counts.
    while (!done()) {
        if (FLastClock >= deadline)
            return false;
        // Nothing can change before the model's next event.
        const std::optional<uint64_t> next = FScheduler.NextTime();
        platform::Clock().PassUntilMicros(next ? std::min(deadline, clockAt(*next)) : deadline);
        Advance();
    }
    return true;
}

std::shared_ptr<PortEnd> BenchCore::Connect(int number, platform::OsError& error) {
    Advance();
    bool module = number == FOptions.modulePort;
    // Ports 1 and 2 exist even when the module sits elsewhere: with modulePort 3, ports 1, 2 and 3
    // can be opened. A pulled cable removes just the module's port.
    bool exists = module ? !FUnplugged : (number == 1 || number == 2);
    if (!exists) {
        // A pulled USB adapter takes its device node with it.
        error = {ENOENT, platform::OsErrorText(ENOENT)};
        return nullptr;
    }
    if (PortOpen(number)) {
        error = {EBUSY, platform::OsErrorText(EBUSY)};
        return nullptr;
    }
    FOpenPorts.insert(number);
    if (!module)
        return std::make_shared<NothingEnd>(shared_from_this(), number);
    // Opening pulses the module's reset; stale input from before is gone.
    FLine.ClearPcReceived();
    FModule.PressResetButton();
    return std::make_shared<ModuleEnd>(shared_from_this(), number);
}

// Sends the bytes up to the one at which the cable goes and returns how many went out. With
// FUnplugAfter 10 and 8 bytes written, a write of 5 sends 2, unplugs and returns 2; the next
// returns 0. The count never passes a limit that is set, so the subtraction cannot wrap.
uint32_t BenchCore::WriteToModule(const uint8_t* data, uint32_t size) {
    uint32_t count = size;
    if (FUnplugAfter != 0)
        count = static_cast<uint32_t>(std::min<uint64_t>(size, FUnplugAfter - FBytesWritten));
    for (uint32_t i = 0; i < count; ++i)
        FLine.SendFromPc(data[i]);
    FBytesWritten += count;
    if (FUnplugAfter != 0 && FBytesWritten >= FUnplugAfter)
        Unplug();
    return count;
}

void BenchCore::Unplug() {
    FUnplugged = true;
    FLine.SetConnected(false);
}

// Advance comes first, so that events due before now still run under the old faults. A cable
// already pulled stays pulled until Replug.
void BenchCore::SetFaults(const Faults& faults) {
    Advance();
    FOptions.faults = faults;
    FModule.SetFaults(faults);
    FLine.SetLoopback(!faults.noLoopback);
    FLine.SetGarbleEvery(faults.garbleEvery);
    FLine.SetPcLatency(uint64_t{faults.latencyMillis} * 1000);
    // After 500 bytes, an unplugAfter of 20 puts the limit at 520.
    FUnplugAfter = faults.unplugAfter == 0 ? 0 : FBytesWritten + faults.unplugAfter;
}

void BenchCore::Replug() {
    FUnplugged = false;
    // Without this the count, already at the limit, would pull the cable again on the next write.
    FUnplugAfter = 0;
    FLine.SetConnected(true);
}

} // namespace sim
