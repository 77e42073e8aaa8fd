#include "RingExtent.h"

#include <algorithm>

bool RingExtent::Current(const OffsetArray<int32_t>& data) const {
    return FValid && data.Count() > 0 && data.Low() == FLow && data.High() >= FHigh;
}

void RingExtent::Rebuild(const OffsetArray<int32_t>& data) {
    FValid = data.Count() > 0;
    FRunning = false;
    if (!FValid)
        return;
    FLow = data.Low();
    FHigh = FBuiltHigh = data.High();
    FCursor = FLow;
    FSuffix.resize(std::size_t(int64_t(FHigh) - FLow + 1));
    int32_t low = data.At(FHigh);
    int32_t high = low;
    for (int64_t r = FHigh; r >= FLow; --r) {
        const int32_t v = data.At(int32_t(r));
        low = std::min(low, v);
        high = std::max(high, v);
        FSuffix[std::size_t(r - FLow)] = {low, high};
    }
}

void RingExtent::Advance(const OffsetArray<int32_t>& data, int32_t last) {
    for (int64_t r = FCursor; r <= last; ++r) {
        const int32_t v = data.At(int32_t(r));
        if (!FRunning) {
            FRunningMin = FRunningMax = v;
            FRunning = true;
        } else {
            FRunningMin = std::min(FRunningMin, v);
            FRunningMax = std::max(FRunningMax, v);
        }
    }
    FCursor = std::max(FCursor, int32_t(std::min<int64_t>(int64_t(last) + 1, INT32_MAX)));
}

void RingExtent::Stored(const OffsetArray<int32_t>& data, int32_t index) {
    // A slot already summed up changed (the ring wrapped): start a new lap.
    if (!Current(data) || index < FCursor) {
        Rebuild(data);
        return;
    }
    Advance(data, index);
    if (data.High() > FHigh) {
        Advance(data, data.High());
        FHigh = data.High();
    }
}

std::pair<int32_t, int32_t> RingExtent::Extremes(const OffsetArray<int32_t>& data) {
    if (!Current(data))
        Rebuild(data);
    if (!FValid)
        return {0, 0};
    if (data.High() > FHigh) {
        // Slots beyond the suffix entered the range: they join the running extremes.
        Advance(data, data.High());
        FHigh = data.High();
    }
    if (FCursor > FBuiltHigh)
        return {FRunningMin, FRunningMax};
    const auto [low, high] = FSuffix[std::size_t(int64_t(FCursor) - FLow)];
    if (!FRunning)
        return {low, high};
    return {std::min(low, FRunningMin), std::max(high, FRunningMax)};
}
