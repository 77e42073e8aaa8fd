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
    // Codes that no sample hit where a code of nominal width would have had
    // so many that its absence is significant (99 %, over all the codes
    // tested): missing. The others that no sample hit are merely not seen.
    std::vector<int> MissingCodes;
    std::vector<int> UnseenCodes;
    // What the DNL of the scarcest code may be off by at 99 % confidence, from
    // the number of samples alone; the figures mean little above about 0.5.
    double DnlUncertaintyLsb = 0.0;
    // By code as Dnl: what each code's DNL may be off by at 99 % confidence,
    // from its own count and the scatter of the counts between interleaved
    // parts of the record (a wide code, or one starved by overdrive, is known
    // less well; evenly spaced phases scatter less than random ones). A band
    // per code, not for the curve or its extremes.
    std::vector<double> DnlBand;
    // What the INL may be off by at 99 % confidence at its least certain code,
    // from the scatter of the cumulative counts between the parts.
    double InlUncertaintyLsb = 0.0;
    // What the least and largest DNL and INL may be off by: where 68 % of
    // them fall when the codes' scatter is added, many times over, to the
    // curve with its noise taken out (the codes that stand out of it kept).
    double DnlMinSpread = 0.0;
    double DnlMaxSpread = 0.0;
    double InlMinSpread = 0.0;
    double InlMaxSpread = 0.0;
    // How much the counts scatter against counts of random samples (1), over
    // the codes tested: the kit's evenly spaced samples scatter less.
    double CountDispersion = 1.0;
    // The histogram fits the other input shape better: the figures are then
    // meaningless, and the note says which input to choose.
    std::string InputNote;
    bool TooFewSamples() const { return !(DnlUncertaintyLsb <= MeaningfulDnlUncertainty); }
    static constexpr double MeaningfulDnlUncertainty = 0.5;

    double DnlAt(int code) const { return Dnl.at(std::size_t(code - MinCode)); }
    double DnlBandAt(int code) const { return DnlBand.at(std::size_t(code - MinCode)); }
    double InlAt(int code) const { return Inl.at(std::size_t(code - MinCode)); }
};

// The record's samples are dealt, a block at a time, to this many parts,
// whose counts scatter as the whole record's do.
inline constexpr int DensityParts = 8;
inline constexpr std::size_t DensityPartBlock = 1024;
inline int DensityPart(std::size_t sample) {
    return int(sample / DensityPartBlock % DensityParts);
}

// Codes outside the range count as the end code they lie beyond.
CodeDensity AnalyzeCodeDensity(std::span<const int> codes, const CodeDensityOptions& options);
// The same from the codes' counts, MinCode upwards, when the codes themselves
// are not kept: `samples` of them, each counted at its code or at the end code
// it lies beyond; `parts` the counts of each part as DensityPart deals them
// (none: the scatter of random samples is assumed).
CodeDensity AnalyzeCodeDensity(std::vector<int64_t> histogram, std::size_t samples,
                               const CodeDensityOptions& options,
                               const std::vector<std::vector<int64_t>>& parts = {});

// How precise the samples make the DNL (99 %), and how many ±0.2 LSB needs.
std::string DnlPrecisionText(const CodeDensity& density, const CodeDensityOptions& options);
// "13 codes not seen, not significant with 32,768 samples: 12, 345, ..."; empty
// when every code was seen.
std::string UnseenCodesText(const CodeDensity& density, std::size_t listed = 20);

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
