/*
 * Passes each received byte to the program that is running and sends the output of both programs
 * to the line, adding the echo, delay and stall faults on the way. Timers set through After are
 * tied to the current generation, so a reset silences those still waiting.
 */
#include "Module.h"

namespace sim {

Module::Module(const BenchOptions& options, Scheduler& scheduler, SerialLine& line)
    : FKind(options.kind), FFaults(options.faults), FScheduler(scheduler), FLine(line),
      FConverter(options.inputs, options.noiseLsb, options.seed), FMonitor(*this),
      FFirmware(*this) {
    FConverter.SetLinearity(options.linearity);
    FLine.SetModuleReceiver([this](uint8_t byte) { receive(byte); });
}

void Module::PressResetButton() {
    // Raised before the beacon is scheduled, so the beacon belongs to the new generation. A second
    // reset within 20 ms cancels it and leaves a single beacon.
    ++FGeneration;
    ++FResets;
    FProgram = Program::Monitor;
    FFirmware.Stop();
    FMonitor.Reset();
    SetBaud(ResetBaud);
    After(BeaconDelayMicros, [this] {
        if (!FFaults.noBeacon)
            SendNow("\xAA");
    });
}

void Module::receive(uint8_t byte) {
    if (FProgram == Program::Monitor)
        FMonitor.Receive(byte);
    else
        FFirmware.Receive(byte);
}

// Dropped echoes count as well: with a period of 3, echoes 3, 6 and 9 are affected. When both
// faults fall on the same echo, it is dropped.
void Module::Echo(uint8_t byte) {
    ++FEchoes;
    if (FFaults.dropEchoEvery != 0 && FEchoes % FFaults.dropEchoEvery == 0)
        return;
    if (FFaults.wrongEchoEvery != 0 && FEchoes % FFaults.wrongEchoEvery == 0)
        byte ^= 0x01;
    FLine.SendFromModule(byte);
}

void Module::Reply(std::string_view text) {
    reply(std::string(text), 0);
}

void Module::Answer(std::string_view text) {
    ++FAnswers;
    const bool stalls = FFaults.stallEvery != 0 && FAnswers % FFaults.stallEvery == 0;
    if (stalls)
        ++FStalledReplies;
    reply(std::string(text), stalls ? uint64_t{FFaults.stallMillis} * 1000 : 0);
}

void Module::reply(std::string text, uint64_t stallMicros) {
    auto send = [this, text = std::move(text), stallMicros] {
        if (stallMicros == 0) {
            SendNow(text);
            return;
        }
        // The firmware's output routine stops mid-reply, holding back all output.
        const size_t half = text.size() / 2;
        // An odd length puts the extra character in the second part: "7FF0>" goes out as "7F", the
        // pause, then "F0>".
        SendNow(std::string_view(text).substr(0, half));
        FLine.PauseModuleTransmitter(stallMicros);
        SendNow(std::string_view(text).substr(half));
    };
    if (FFaults.lateMillis == 0)
        send();
    else
        After(uint64_t{FFaults.lateMillis} * 1000, std::move(send));
}

void Module::SendNow(std::string_view text) {
    for (char c : text)
        FLine.SendFromModule(static_cast<uint8_t>(c));
}

// The generation is captured by value when the timer is set and compared when it fires.
void Module::After(uint64_t micros, std::function<void()> action) {
    FScheduler.After(micros, [this, generation = FGeneration, action = std::move(action)] {
        if (generation == FGeneration)
            action();
    });
}

void Module::WhenSent(std::function<void()> action) {
    After(FLine.ModuleIdleAt() - FScheduler.Now(), std::move(action));
}

void Module::StartKitFirmware(const std::string& version) {
    FProgram = Program::KitFirmware;
    FFirmware.Start(version);
}

} // namespace sim
