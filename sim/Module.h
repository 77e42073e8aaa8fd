// The microcontroller module at the far end of the cable: its resident
// monitor, the kit firmware once started, and the converter on the kit board.
// It owns the output side (echoes, replies, faults) that both programs share
// and the module's timers, which a reset cancels.
#pragma once
#include "BenchOptions.h"
#include "Converter.h"
#include "KitFirmware.h"
#include "Monitor.h"
#include "Scheduler.h"
#include "SerialLine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sim {

class Module {
public:
    enum class Program { Monitor, KitFirmware };
    static constexpr uint32_t ResetBaud = 1200;
    static constexpr uint64_t BeaconDelayMicros = 20'000;

    Module(const BenchOptions& options, Scheduler& scheduler, SerialLine& line);
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Power-on, the reset button, a port open (DTR pulse) and ESC "R" all end here.
    void PressResetButton();

    ModuleKind Kind() const { return FKind; }
    Program Running() const { return FProgram; }
    uint32_t BaudRate() const { return FLine.ModuleBaud(); }
    uint32_t Resets() const { return FResets; }
    uint32_t StalledReplies() const { return FStalledReplies; }
    Monitor& monitor() { return FMonitor; }
    KitFirmware& firmware() { return FFirmware; }
    Converter& converter() { return FConverter; }
    const Faults& faults() const { return FFaults; }
    // Counts firmware replies for the stall fault afresh.
    void SetFaults(const Faults& faults) {
        FFaults = faults;
        FAnswers = 0;
    }

    // Services for the two programs.
    bool IsBirch() const { return FKind == ModuleKind::Birch; }
    uint64_t Now() const { return FScheduler.Now(); }
    double Seconds() const { return static_cast<double>(FScheduler.Now()) / 1e6; }
    void Echo(uint8_t byte);             // subject to the echo faults
    void Reply(std::string_view text);   // subject to the late-reply fault
    void Answer(std::string_view text);  // the firmware's reply to a query: late and stall faults
    void SendNow(std::string_view text); // neither (the beacon)
    // Runs action after the given time unless the module is reset first.
    void After(uint64_t micros, std::function<void()> action);
    // Runs action once the transmitter has sent what it holds (so an echo
    // goes out before a reset or a rate change).
    void WhenSent(std::function<void()> action);
    void SetBaud(uint32_t baud) { FLine.SetModuleBaud(baud); }
    void StartKitFirmware(const std::string& version);

private:
    void receive(uint8_t byte);
    void reply(std::string text, uint64_t stallMicros);

    ModuleKind FKind;
    Faults FFaults;
    Scheduler& FScheduler;
    SerialLine& FLine;
    Converter FConverter;
    Monitor FMonitor;
    KitFirmware FFirmware;
    Program FProgram = Program::Monitor;
    uint64_t FGeneration = 0; // bumped by a reset; older timers do nothing
    uint64_t FEchoes = 0;
    uint64_t FAnswers = 0;
    uint32_t FResets = 0;
    uint32_t FStalledReplies = 0;
};

} // namespace sim
