/*
 * Queues actions and moves the virtual clock only in RunUntil, from one due action to the next.
 */
#include "Scheduler.h"

#include <algorithm>

namespace sim {

void Scheduler::At(uint64_t time, std::function<void()> action) {
    FEvents.push({std::max(time, FNow), FSequence++, std::move(action)});
}

void Scheduler::RunUntil(uint64_t time) {
    while (!FEvents.empty() && FEvents.top().time <= time) {
        // Copy out before popping: the action may schedule more events.
        Event event = FEvents.top();
        FEvents.pop();
        // Set before the action runs, so that its After counts from the event's time.
        FNow = event.time;
        event.action();
    }
    FNow = std::max(FNow, time);
}

std::optional<uint64_t> Scheduler::NextTime() const {
    if (FEvents.empty())
        return std::nullopt;
    return FEvents.top().time;
}

} // namespace sim
