// The smallest and largest value of a channel's ring, kept as values are stored so
// that a live reading does not rescan the ring. The ring is written in order, so
// the slots not yet rewritten this lap keep suffix extremes worked out once a lap,
// and the slots rewritten since are summed up in a running extreme.
#pragma once
#include "OffsetArray.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class RingExtent {
public:
    // The values changed other than one slot at a time (filled, cleared).
    void Reset() { FValid = false; }
    // The value at index has just been stored over previous. Slots holding
    // NoValue (a record without a reading of the channel) take no part.
    void Stored(const OffsetArray<int32_t>& data, int32_t index, int32_t previous);
    // Smallest and largest reading of data's range; nothing when it holds none.
    std::optional<std::pair<int32_t, int32_t>> Extremes(const OffsetArray<int32_t>& data);

private:
    void Rebuild(const OffsetArray<int32_t>& data);
    // Folds slots FCursor .. last into the running extremes.
    void Advance(const OffsetArray<int32_t>& data, int32_t last);
    void Fold(int32_t v);
    bool Current(const OffsetArray<int32_t>& data) const;

    bool FValid = false;
    int32_t FLow = 0;  // the range's low end when last rebuilt
    int32_t FHigh = 0; // the range's high end when last seen
    int32_t FBuiltHigh = 0;
    // Slots FLow .. FCursor - 1 are in the running extremes; FCursor .. FBuiltHigh
    // still hold the values the suffix extremes were worked out from.
    int32_t FCursor = 0;
    bool FRunning = false;
    int32_t FRunningMin = 0;
    int32_t FRunningMax = 0;
    // Per slot the extremes of the readings from it to FBuiltHigh; low above
    // high where there are none.
    std::vector<std::pair<int32_t, int32_t>> FSuffix;
};
