/*
 * Keeps one ring of tick counts per channel with a flag beside each slot, so that a slot not yet
 * stamped is told from one stamped at tick 0.
 */
#include "RecordTimes.h"

void RecordTimes::Stamp(unsigned channel, unsigned slot, unsigned ringLength, uint32_t tick) {
    Slots& times = FChannels[channel];
    if (times.Ticks.size() != ringLength) {
        times.Ticks.assign(ringLength, 0);
        times.Stamped.assign(ringLength, false);
    }
    if (slot >= ringLength)
        return;
    times.Ticks[slot] = tick;
    times.Stamped[slot] = true;
}

std::optional<uint32_t> RecordTimes::At(unsigned channel, unsigned slot) const {
    const auto times = FChannels.find(channel);
    // The size test must precede the flag, as it guards the index.
    if (times == FChannels.end() || slot >= times->second.Ticks.size() ||
        !times->second.Stamped[slot])
        return std::nullopt;
    return times->second.Ticks[slot];
}

void RecordTimes::Clear() {
    FChannels.clear();
}
