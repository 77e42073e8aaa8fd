#include "ReadingRate.h"

#include <cmath>

namespace analysis {

std::optional<ReadingRate> RateOfReadings(std::span<const uint32_t> ticks) {
    if (ticks.size() < 2)
        return std::nullopt;
    ReadingRate rate;
    rate.Intervals = ticks.size() - 1;
    double sum = 0.0;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        sum += double(uint32_t(ticks[i] - ticks[i - 1]));
    if (!(sum > 0))
        return std::nullopt;
    rate.MeanIntervalMs = sum / double(rate.Intervals);
    double squares = 0.0;
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        const double deviation = double(uint32_t(ticks[i] - ticks[i - 1])) - rate.MeanIntervalMs;
        squares += deviation * deviation;
    }
    rate.Spread = std::sqrt(squares / double(rate.Intervals)) / rate.MeanIntervalMs;
    rate.SamplesPerSecond = 1000.0 / rate.MeanIntervalMs;
    return rate;
}

} // namespace analysis
