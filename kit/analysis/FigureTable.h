// The figures of one analysis under the names that the command line prints
// and the CSV export writes, in one order for both.
#pragma once
#include "CodeDensity.h"
#include "SineFit.h"
#include "ToneAnalysis.h"

#include <string>
#include <vector>

namespace analysis {

struct NamedFigure {
    std::string Name;
    double Value = 0.0;
    bool Whole = false;      // a count, printed without decimals
    bool UpperLimit = false; // the value is a bound: the figure lies below it
};

// fundamental_hz ... noise_floor_dbfs from the spectrum, dnl_min_lsb ...
// missing_codes from the code-density test; NaN where a test was refused.
std::vector<NamedFigure> FigureTable(const Spectrum& spectrum, const CodeDensity& density);

// fit_amplitude_codes ... fit_enob_bits from the sine fit; NaN where it was
// refused.
std::vector<NamedFigure> FitFigureTable(const SineFit& fit);

// The value as printed: three decimals, a whole number for counts, "nan"
// when there is none.
std::string FigureText(const NamedFigure& figure);

// "name,value" lines under a header line, the figures and the fit's first
// and then the settings and harmonics that they came from.
std::string FiguresCsv(const Spectrum& spectrum, const CodeDensity& density, const SineFit& fit);

} // namespace analysis
