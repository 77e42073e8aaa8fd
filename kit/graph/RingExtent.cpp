#include "RingExtent.h"

#include "GraphChannel.h"

#include <algorithm>
#include <limits>

namespace {
// The extremes of no reading at all: every reading lowers the one and raises the other.
constexpr std::pair<int32_t, int32_t> NoExtremes{std::numeric_limits<int32_t>::max(),
                                                 std::numeric_limits<int32_t>::min()};
} // namespace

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
    auto [low, high] = NoExtremes;
    for (int64_t r = FHigh; r >= FLow; --r) {
        const int32_t v = data.At(int32_t(r));
        if (v != NoValue) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
        FSuffix[std::size_t(r - FLow)] = {low, high};
    }
}

void RingExtent::Fold(int32_t v) {
    if (v == NoValue)
        return;
    if (!FRunning) {
        FRunningMin = FRunningMax = v;
        FRunning = true;
    } else {
        FRunningMin = std::min(FRunningMin, v);
        FRunningMax = std::max(FRunningMax, v);
    }
}

void RingExtent::Advance(const OffsetArray<int32_t>& data, int32_t last) {
    for (int64_t r = FCursor; r <= last; ++r)
        Fold(data.At(int32_t(r)));
    FCursor = std::max(FCursor, int32_t(std::min<int64_t>(int64_t(last) + 1, INT32_MAX)));
}

void RingExtent::Stored(const OffsetArray<int32_t>& data, int32_t index, int32_t previous) {
    // A reading in a slot summed up while it held none (a record opened without
    // this channel's value, which then came): it only joins the running extremes.
    if (Current(data) && index >= FLow && index < FCursor && previous == NoValue) {
        Fold(data.At(index));
        return;
    }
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

std::optional<std::pair<int32_t, int32_t>> RingExtent::Extremes(const OffsetArray<int32_t>& data) {
    if (!Current(data))
        Rebuild(data);
    if (!FValid)
        return std::nullopt;
    if (data.High() > FHigh) {
        // Slots beyond the suffix entered the range: they join the running extremes.
        Advance(data, data.High());
        FHigh = data.High();
    }
    auto [low, high] =
        FCursor > FBuiltHigh ? NoExtremes : FSuffix[std::size_t(int64_t(FCursor) - FLow)];
    if (FRunning) {
        low = std::min(low, FRunningMin);
        high = std::max(high, FRunningMax);
    }
    if (low > high)
        return std::nullopt;
    return std::pair{low, high};
}
