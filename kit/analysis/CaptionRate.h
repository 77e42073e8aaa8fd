// The sample rate that a graph window's caption (or a measurement file's
// title) names: a sampling run calls itself "... 6.000000 ksps ...".
#pragma once
#include <optional>
#include <string_view>

namespace analysis {

// Samples per second from the first "<number> ksps" or "<number> sps" in the text.
std::optional<double> SampleRateInCaption(std::string_view caption);

} // namespace analysis
