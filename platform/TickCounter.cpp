#include "TickCounter.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {
SystemClock systemClock;
// Each thread reads the clock installed on it: a link on a thread of its own
// runs on its own (virtual) time, as its simulated module does.
thread_local TickSource* current = &systemClock;
} // namespace

uint32_t SystemClock::Tick() {
    return static_cast<uint32_t>(NowMicros() / 1000);
}

uint64_t SystemClock::NowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::PassUntilMicros(uint64_t micros) {
    const uint64_t now = NowMicros();
    if (micros > now)
        std::this_thread::sleep_for(std::chrono::microseconds(micros - now));
}

VirtualClock::VirtualClock(uint32_t startTick, uint32_t stepMicros)
    : FMicros(0), FStep(stepMicros), FStartTick(startTick) {}

uint32_t VirtualClock::Tick() {
    FMicros += FStep;
    return FStartTick + static_cast<uint32_t>(FMicros / 1000);
}

ScopedTickSource::ScopedTickSource(TickSource& source) : FPrevious(current) {
    current = &source;
}
ScopedTickSource::~ScopedTickSource() {
    current = FPrevious;
}

TickSource& Clock() {
    return *current;
}
void SetClock(TickSource* source) {
    current = source ? source : &systemClock;
}

} // namespace platform
