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
    const double value = std::stod(match[2].str()) * (match[4].length() > 0 ? 1000.0 : 1.0);
    if (!(value > 0))
        return std::nullopt;
    return value;
}

} // namespace analysis
