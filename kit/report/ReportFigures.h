// A channel's runs made into what the report says of them: the spectrum and the
// sine fit of each run, their mean and spread over the runs, the code-density
// test over all runs, the offset and gain error against the applied sine, the
// plots' data and every note the analysis gives.
#pragma once
#include "CodeDensity.h"
#include "ReportModel.h"
#include "Window.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace report {

// The sine applied to the input, where it is known (the simulated module).
struct AppliedSine {
    double AmplitudeVolts = 0.0;
    double OffsetVolts = 0.0;
};

struct ChannelRuns {
    int Channel = 0;
    std::string RawFile; // as the page names it
    // The runs back to back, in codes: Runs of equal length, or beginning
    // where RunStarts says (the first 0) when it is given.
    std::vector<double> Codes;
    int Runs = 1;
    std::vector<std::size_t> RunStarts;
    double SampleRate = 6000.0;
    int MinCode = 0; // the converter's code range
    int MaxCode = 4095;
    double Vref = 4.096;
    std::optional<AppliedSine> Applied;
    // Why the offset and gain error are not given when Applied is not known.
    std::string UnknownSine = "the applied sine is not known (give --signal)";
    // How the spectrum and the histogram test are taken.
    analysis::WindowKind Window = analysis::WindowKind::BlackmanHarris4;
    int Harmonics = 5;
    analysis::InputShape Input = analysis::InputShape::Sine;
};

// The names of the figures as the page and the command line give them.
inline constexpr const char* OffsetErrorLsb = "offset_error_lsb";
inline constexpr const char* GainErrorLsb = "gain_error_lsb";

// An offset or gain error beyond this share of full scale is no converter's:
// the sine given is not the one captured, and the errors are refused.
inline constexpr double MaxSignalError = 0.05;
inline constexpr const char* SignalMismatch = "the applied signal does not match what was captured";

ChannelReport ChannelFigures(const ChannelRuns& runs);

// How the figures were taken, for the page's set-up: window, harmonics,
// input of the histogram test, and what "over the runs" means.
std::string AnalysisText(const ChannelRuns& runs);

} // namespace report
