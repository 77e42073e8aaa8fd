// The millisecond tick counter that every wait in the suite reads.
// Tests swap in a VirtualClock so waits end without sleeping; the clock is
// installed per thread, so links on threads of their own keep their own time.
#pragma once
#include <algorithm>
#include <cstdint>

namespace platform {

// Source of time. Time in microseconds drives the simulated module;
// Tick() is the 32-bit wrapping millisecond counter the programs poll.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual uint32_t Tick() = 0;
    virtual uint64_t NowMicros() = 0;
    // Lets time pass until NowMicros() reaches micros: the system clock
    // sleeps, a virtual clock moves there at once. Nothing when it has passed.
    virtual void PassUntilMicros(uint64_t micros) = 0;
};

// Real time from the monotonic clock.
class SystemClock : public TickSource {
public:
    uint32_t Tick() override;
    uint64_t NowMicros() override;
    void PassUntilMicros(uint64_t micros) override;
};

// Virtual time: each Tick() read moves the clock forward by a small step,
// so a loop waiting for N ms ends after a bounded number of polls.
class VirtualClock : public TickSource {
public:
    explicit VirtualClock(uint32_t startTick = 0, uint32_t stepMicros = 100);
    uint32_t Tick() override;
    uint64_t NowMicros() override { return FMicros; }
    void PassUntilMicros(uint64_t micros) override { FMicros = std::max(FMicros, micros); }
    void Advance(uint64_t millis) { FMicros += millis * 1000; }
    void AdvanceMicros(uint64_t micros) { FMicros += micros; }
    void SetStepMicros(uint32_t step) { FStep = step; }

private:
    uint64_t FMicros;
    uint32_t FStep;
    uint32_t FStartTick;
};

// Installs a clock on this thread for the lifetime of the object.
class ScopedTickSource {
public:
    explicit ScopedTickSource(TickSource& source);
    ~ScopedTickSource();
    ScopedTickSource(const ScopedTickSource&) = delete;
    ScopedTickSource& operator=(const ScopedTickSource&) = delete;

private:
    TickSource* FPrevious;
};

// The clock of the calling thread.
TickSource& Clock();
void SetClock(TickSource* source); // this thread's; nullptr restores the system clock

} // namespace platform

// The name the programs use.
inline uint32_t GetTickCount() {
    return platform::Clock().Tick();
}
