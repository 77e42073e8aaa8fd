// The sine applied to an input as a measurement file records it: the
// "Signal=AMPLITUDE:OFFSET" a capture was given, or the simulated input's own
// sine from its "Simulate=" options.
#pragma once
#include "ReportFigures.h"

#include <optional>
#include <string>

namespace sim {
struct BenchOptions;
}

namespace report {

// "1.9:2.048", as a settings line records it.
std::string SignalText(const AppliedSine& sine);
std::optional<AppliedSine> SignalSetting(const std::string& text);

// The sine on a simulated input; none when the input is no sine.
std::optional<AppliedSine> SimulatedSine(const sim::BenchOptions& bench, int channel);
std::optional<AppliedSine> SimulatedSine(const std::string& options, int channel);

} // namespace report
