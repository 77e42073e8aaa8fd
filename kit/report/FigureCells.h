// How a figure's value reads in the report's tables: the summary with its
// unit, and each run's value the way the command line prints it.
#pragma once
#include "ReportModel.h"

#include <string>

namespace report {

// "70.12 dB", "below 0.50 LSB", "—" for none.
std::string SummaryText(const Figure& figure);

// "± 0.05", empty when no spread is known.
std::string SpreadText(const Figure& figure);

// Three decimals, a whole number for counts, "≤ " before a bound, "—" for none.
std::string RunText(const Figure& figure, std::size_t run);

// The value at full precision for machines ("%.17g").
std::string FullPrecision(double value);

} // namespace report
