// The code-density (histogram) test of IEEE Std 1057 and 1241: transition
// levels from the cumulative histogram of a ramp or a sine record, and from
// them the differential and integral non-linearity of every code in LSB.
// The end codes, which collect the clipped or partly covered input, are left
// out; the INL is taken against the line through the end transitions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace analysis {

enum class InputShape { Sine, Ramp };

struct CodeDensityOptions {
    InputShape Input = InputShape::Sine;
    int MinCode = 0; // the converter's code range
    int MaxCode = 4095;

    // The options for a code range as the program keeps it; a range that is
    // none (the top not above the bottom) stands for the 12-bit unipolar one.
    static CodeDensityOptions For(InputShape input, int minCode, int maxCode);
    // Bits of the range, rounded.
    int Bits() const;
    // Peak of a full-scale sine, in codes.
    double FullScale() const { return (MaxCode - MinCode + 1) / 2.0; }
};

struct CodeDensity {
    std::string Error; // why the test was refused; empty when it was made
    InputShape Input = InputShape::Sine;
    int MinCode = 0;
    std::size_t Samples = 0;
    std::vector<int64_t> Histogram; // by code, MinCode upwards
    int FirstCode = 0;              // lowest and highest occupied codes: left out
    int LastCode = 0;
    // By code, MinCode upwards; NaN outside the codes tested.
    std::vector<double> Dnl; // codes FirstCode + 1 ... LastCode - 1
    std::vector<double> Inl; // at each code's lower transition, FirstCode + 1 ... LastCode
    double DnlMin = 0.0;
    double DnlMax = 0.0;
    double InlMin = 0.0;
    double InlMax = 0.0;
    std::vector<int> MissingCodes;
    // What the DNL of the scarcest code may be off by at 99 % confidence, from
    // the number of samples alone; the figures mean little above about 0.5.
    double DnlUncertaintyLsb = 0.0;
    // By code as Dnl: what each code's DNL may be off by at 99 % confidence,
    // from its own count (a wide code, or one starved by overdrive, is known
    // less well). A band per code, not for the curve or its extremes.
    std::vector<double> DnlBand;
    // What the INL may be off by at 99 % confidence at its least certain code.
    double InlUncertaintyLsb = 0.0;
    // The histogram fits the other input shape better: the figures are then
    // meaningless, and the note says which input to choose.
    std::string InputNote;
    bool TooFewSamples() const { return !(DnlUncertaintyLsb <= MeaningfulDnlUncertainty); }
    static constexpr double MeaningfulDnlUncertainty = 0.5;

    double DnlAt(int code) const { return Dnl.at(std::size_t(code - MinCode)); }
    double DnlBandAt(int code) const { return DnlBand.at(std::size_t(code - MinCode)); }
    double InlAt(int code) const { return Inl.at(std::size_t(code - MinCode)); }
};

// Codes outside the range count as the end code they lie beyond.
CodeDensity AnalyzeCodeDensity(std::span<const int> codes, const CodeDensityOptions& options);
// The same from the codes' counts, MinCode upwards, when the codes themselves
// are not kept: `samples` of them, each counted at its code or at the end code
// it lies beyond.
CodeDensity AnalyzeCodeDensity(std::vector<int64_t> histogram, std::size_t samples,
                               const CodeDensityOptions& options);

// Samples a record needs for its DNL to be known within +-lsb at the given
// confidence (z = 2.576: 99 %), and the uncertainty the given samples give.
// A sine spends least time at mid-scale and needs about pi / 2 times as many
// as a ramp over the same codes.
double SamplesForDnlUncertainty(InputShape input, int bits, double lsb, double z = 2.576);
double DnlUncertainty(InputShape input, int bits, double samples, double z = 2.576);

// Says that the record is too short for its DNL, INL and missing codes to mean
// much, and how many samples would do.
std::string DnlUncertaintyNote(const CodeDensity& density, const CodeDensityOptions& options);

} // namespace analysis
