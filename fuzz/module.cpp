// The simulated module's command input: bytes from the PC to the resident
// monitor (S-record loading, rate commands, the jump) or to the kit firmware
// (queries, sampling, transfer), with the module's timers running between
// bytes on its own clock.
#include "FuzzInput.h"
#include "Module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the program that listens and the module kind.
    sim::BenchOptions options;
    options.kind = sim::ModuleKind(1 + (data[0] >> 1) % 4);
    sim::Scheduler scheduler;
    sim::SerialLine line(scheduler);
    sim::Module module(options, scheduler, line);
    module.PressResetButton();
    if (data[0] & 1)
        module.StartKitFirmware("V1.0");
    for (size_t i = 1; i < size; ++i) {
        // As the line hands each byte to the program running now.
        if (module.Running() == sim::Module::Program::Monitor)
            module.monitor().Receive(data[i]);
        else
            module.firmware().Receive(data[i]);
        scheduler.RunUntil(scheduler.Now() + 10'000);
        line.PcReceived().clear();
    }
    // Long enough for a whole sampling burst to finish.
    scheduler.RunUntil(scheduler.Now() + 3'000'000);
    fuzz::Check(module.firmware().NextRecord() <= sim::KitFirmware::MemoryRecords,
                "the transfer stays inside the module's memory");
    return 0;
}
