#include "ReadingRate.h"

#include <cmath>
#include <vector>

namespace analysis {

namespace {
// A difference of more than half the counter's range is a step back (readings
// kept out of time order), not a wait of 25 days.
constexpr uint32_t LongestInterval = 0x7FFFFFFFu;
} // namespace

std::optional<ReadingRate> RateOfReadings(std::span<const uint32_t> ticks) {
    std::vector<double> intervals;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        if (const uint32_t step = ticks[i] - ticks[i - 1]; step <= LongestInterval)
            intervals.push_back(double(step));
    double sum = 0.0;
    for (double interval : intervals)
        sum += interval;
    if (!(sum > 0))
        return std::nullopt;
    ReadingRate rate;
    rate.Intervals = intervals.size();
    rate.MeanIntervalMs = sum / double(rate.Intervals);
    double squares = 0.0;
    for (double interval : intervals)
        squares += (interval - rate.MeanIntervalMs) * (interval - rate.MeanIntervalMs);
    rate.Spread = std::sqrt(squares / double(rate.Intervals)) / rate.MeanIntervalMs;
    rate.SamplesPerSecond = 1000.0 / rate.MeanIntervalMs;
    return rate;
}

} // namespace analysis
