/*
 * Turns an applied sine into settings text and back, and takes one from a simulated bench.
 * SignalText keeps six significant digits, so SignalSetting reads back the rounded values. The
 * readers return nothing when the text or input does not fit, and the options form of
 * SimulatedSine parses its text before asking the bench form.
 */
#include "AppliedSignal.h"

#include "BenchOptions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace report {

std::string SignalText(const AppliedSine& sine) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g:%.6g", sine.AmplitudeVolts, sine.OffsetVolts);
    return text;
}

std::optional<AppliedSine> SignalSetting(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
        return std::nullopt;
    const std::string amplitude = text.substr(0, colon), offset = text.substr(colon + 1);
    char* end = nullptr;
    AppliedSine sine;
    sine.AmplitudeVolts = std::strtod(amplitude.c_str(), &end);
    // The number must use up its whole part, so "1.9V" is refused; the negated comparison refuses
    // NaN along with zero and negatives.
    if (amplitude.empty() || *end != '\0' || !(sine.AmplitudeVolts > 0))
        return std::nullopt;
    sine.OffsetVolts = std::strtod(offset.c_str(), &end);
    if (offset.empty() || *end != '\0' || !std::isfinite(sine.OffsetVolts))
        return std::nullopt;
    return sine;
}

std::optional<AppliedSine> SimulatedSine(const sim::BenchOptions& bench, int channel) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (channel < 0 || std::size_t(channel) >= bench.inputs.size())
        return std::nullopt;
    const sim::Signal& input = bench.inputs[std::size_t(channel)];
    if (input.shape != sim::Signal::Shape::Sine)
        return std::nullopt;
    return AppliedSine{input.amplitude, input.level};
}

std::optional<AppliedSine> SimulatedSine(const std::string& options, int channel) {
    sim::BenchOptions bench;
    std::string error;
    if (!sim::ParseBenchOptions(options, bench, error))
        return std::nullopt;
    return SimulatedSine(bench, channel);
}

} // namespace report
