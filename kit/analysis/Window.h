// The windows a record is multiplied by before its spectrum is taken, with the
// two numbers that correct for them: the coherent gain (what a tone's peak
// loses) and the noise bandwidth in bins (what a bin's noise gains).
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

enum class WindowKind { BlackmanHarris4, Hann, Rectangular };

struct Window {
    WindowKind Kind = WindowKind::BlackmanHarris4;
    std::vector<double> Weights;
    double CoherentGain = 1.0;       // mean weight
    double NoiseBandwidthBins = 1.0; // N * sum(w^2) / sum(w)^2
    // Bins either side of a tone that belong to its main lobe.
    int MainLobeHalfWidth = 1;
};

// The periodic (DFT-even) form, so that a coherent tone falls wholly inside
// its main lobe.
Window MakeWindow(WindowKind kind, std::size_t length);
// Multiplies the record by the window in place and gives its gains, without
// keeping the weights (Weights stays empty): a long record needs no second
// copy of its length.
Window ApplyWindow(WindowKind kind, std::span<double> record);

// "Blackman-Harris", "Hann", "Rectangular": the names shown to the user.
std::string WindowTitle(WindowKind kind);
// "blackman-harris", "hann", "rectangular": the command line's names.
std::string WindowName(WindowKind kind);
// The command line's names and a few common spellings, any letter case.
std::optional<WindowKind> ParseWindowName(std::string_view name);

} // namespace analysis
