// The tick count at which each channel's value in each record slot of a graph
// was read: the readings' own times, so that an analysis takes the rate they
// really came at rather than the nominal reading interval. Kept per channel,
// since channels read in turn share a record.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class RecordTimes {
public:
    // A ring of another length starts the channel afresh.
    void Stamp(unsigned channel, unsigned slot, unsigned ringLength, uint32_t tick);
    std::optional<uint32_t> At(unsigned channel, unsigned slot) const;
    void Clear();

private:
    struct Slots {
        std::vector<uint32_t> Ticks;
        std::vector<bool> Stamped;
    };
    std::map<unsigned, Slots> FChannels;
};
