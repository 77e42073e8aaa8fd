/*
 * Turns a figure's numbers into table text, keeping values that are not finite away from the one
 * helper that rounds to fixed decimals: they read as a dash, or as nothing for a spread.
 */
#include "FigureCells.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace report {

namespace {

const std::string None = "\u2014";

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 12), value);
    return text;
}

} // namespace

std::string SummaryText(const Figure& figure) {
    if (!std::isfinite(figure.Value))
        return None;
    std::string text = Fixed(figure.Value, figure.Decimals);
    if (!figure.Unit.empty())
        text += " " + figure.Unit;
    return figure.UpperLimit ? "below " + text : text;
}

std::string SpreadText(const Figure& figure) {
    if (!std::isfinite(figure.Spread))
        return "";
    // A count's spread is a fraction of one.
    return "\u00b1 " + Fixed(figure.Spread, figure.Decimals == 0 ? 1 : figure.Decimals);
}

std::string RunText(const Figure& figure, std::size_t run) {
    if (figure.PerRun.empty()) // a figure of all runs together, such as the DNL
        return "";
    if (run >= figure.PerRun.size() || !std::isfinite(figure.PerRun[run]))
        return None;
    const std::string value = Fixed(figure.PerRun[run], figure.Decimals == 0 ? 0 : 3);
    // A run past the end of PerRunLimit counts as no bound, so the list may be shorter than
    // PerRun.
    const bool limit = run < figure.PerRunLimit.size() && figure.PerRunLimit[run];
    return limit ? "\u2264 " + value : value;
}

std::string FullPrecision(double value) {
    char text[64];
    // 17 significant digits are enough for a double to read back as the same value.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace report
