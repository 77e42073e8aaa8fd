/*
 * Searches text by regular expression for its first match; without one there is no rate, and one
 * run.
 */
#include "CaptionRate.h"

#include <regex>
#include <string>

namespace analysis {

std::optional<double> SampleRateInCaption(std::string_view caption) {
    static const std::regex rate(R"((^|\s)([0-9]+(\.[0-9]*)?) *(k?)sps\b)", std::regex::icase);
    const std::string text(caption);
    std::smatch match;
    if (!std::regex_search(text, match, rate))
        return std::nullopt;
    // Group 4 is the optional k: "6.5 ksps" gives 6.5 * 1000 = 6500.
    const double value = std::stod(match[2].str()) * (match[4].length() > 0 ? 1000.0 : 1.0);
    if (!(value > 0))
        return std::nullopt;
    return value;
}

std::size_t JoinedRunsInCaption(const std::string& caption) {
    // Nine digits at most keep stol within a 32-bit long.
    static const std::regex runs(R"(\(Sample Runs ([0-9]{1,9})-([0-9]{1,9})\))");
    std::smatch match;
    if (!std::regex_search(caption, match, runs))
        return 1;
    const long first = std::stol(match[1].str()), last = std::stol(match[2].str());
    // Both ends count: 3-8 is 6 runs; a reversed range is 1.
    return last >= first ? std::size_t(last - first + 1) : 1;
}

} // namespace analysis
