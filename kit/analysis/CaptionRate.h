// The sample rate that a graph window's caption (or a measurement file's
// title) names: a sampling run calls itself "... 6.000000 ksps ...".
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace analysis {

// The sampling runs a title says its records join: "(Sample Runs 1-8)" is 8,
// anything else 1.
std::size_t JoinedRunsInCaption(const std::string& caption);

// Samples per second from the first "<number> ksps" or "<number> sps" in the text.
std::optional<double> SampleRateInCaption(std::string_view caption);

} // namespace analysis
