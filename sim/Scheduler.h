// The discrete-event core of the simulated bench: actions run in time order,
// on the virtual time of the model (microseconds), never on a thread.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <vector>

namespace sim {

class Scheduler {
public:
    uint64_t Now() const { return FNow; }
    // Runs action at time (not before Now()); equal times run in the order scheduled.
    void At(uint64_t time, std::function<void()> action);
    void After(uint64_t micros, std::function<void()> action) {
        At(FNow + micros, std::move(action));
    }
    // Runs every action due up to time, then stands at time.
    void RunUntil(uint64_t time);
    std::optional<uint64_t> NextTime() const;

private:
    struct Event {
        uint64_t time;
        uint64_t sequence;
        std::function<void()> action;
    };
    struct Later {
        bool operator()(const Event& a, const Event& b) const {
            return a.time != b.time ? a.time > b.time : a.sequence > b.sequence;
        }
    };
    std::priority_queue<Event, std::vector<Event>, Later> FEvents;
    uint64_t FNow = 0;
    uint64_t FSequence = 0;
};

} // namespace sim
