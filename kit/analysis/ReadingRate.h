// The rate of readings taken at their own times (the tick counter's
// milliseconds), and how evenly they came.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace analysis {

// Intervals that vary by more than this share of their mean (standard
// deviation) make the spectrum of the readings an estimate.
inline constexpr double EvenIntervalsSpread = 0.05;

struct ReadingRate {
    double SamplesPerSecond = 0.0; // from the mean interval
    double MeanIntervalMs = 0.0;
    double Spread = 0.0; // standard deviation of the intervals over their mean
    std::size_t Intervals = 0;
    bool Uneven() const { return Spread > EvenIntervalsSpread; }
};

// None for fewer than two readings or readings that all came in one tick.
// Ticks wrap: each interval is the unsigned difference. A step back in time
// (readings kept out of order) is left out; Intervals counts those used.
std::optional<ReadingRate> RateOfReadings(std::span<const uint32_t> ticks);

} // namespace analysis
