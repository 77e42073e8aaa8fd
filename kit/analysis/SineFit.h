// The four-parameter sine fit of IEEE Std 1057: amplitude, offset, frequency
// and phase of the sine that best fits a record in the least-squares sense,
// and the converter's SINAD and ENOB from what the sine leaves unexplained.
#pragma once
#include "ToneAnalysis.h"

#include <cstddef>
#include <span>
#include <string>

namespace analysis {

struct SineFitOptions {
    double SampleRate = 6000.0; // samples per second
    // Where the search starts: the spectrum's fundamental. The fit refines it.
    double StartHz = 0.0;
    double FullScale = 2048.0; // peak of a full-scale sine, in codes
    int MaxIterations = 50;
    // The converter's code range, where known (none when the top is not above
    // the bottom): a sine that reaches an end code clips there, and the
    // samples at that end code and the guard code beside it are left out of
    // the fit (IEEE 1057 allows it), so the clipped peaks do not pull the
    // amplitude down.
    int MinCode = 0;
    int MaxCode = -1;
};

// Codes beside an end code left out with it: noise carries a sample from just
// inside to the end code and back, so the next code is partly clipped too.
inline constexpr int ClipGuardCodes = 1;

// y[n] = Amplitude * cos(2 pi FrequencyHz n / SampleRate + PhaseRad) + Offset
struct SineFit {
    std::string Error; // why there is no fit; empty when there is
    double AmplitudeCodes = 0.0;
    double OffsetCodes = 0.0;
    double FrequencyHz = 0.0;
    double PhaseRad = 0.0; // within -pi ... pi, at the first sample
    // Standard errors of the four from the residual and the fit's
    // covariance: what one record tells of each.
    double AmplitudeSigma = 0.0;
    double OffsetSigma = 0.0;
    double FrequencySigma = 0.0;
    double PhaseSigma = 0.0;
    double ResidualRmsCodes = 0.0; // rms of record minus fitted sine
    // 20 log10((Amplitude / sqrt 2) / ResidualRms)
    double SinadDb = 0.0;
    // log2(full-scale range / (ResidualRms * sqrt 12)): the bits of an ideal
    // converter whose quantisation error alone is that rms (IEEE 1057).
    double EnobBits = 0.0;
    int Iterations = 0;
    std::size_t Samples = 0;        // fitted: the record less the clipped samples
    std::size_t ClippedSamples = 0; // left out at the end codes
    std::string ClippedCodes;       // which: "0, 1 and 4094, 4095"
};

// Says how many samples the fit left out where the sine clips, of how many;
// empty when none.
std::string ClipNote(std::size_t clipped, std::size_t samples, const std::string& codes);
std::string ClipNote(const SineFit& fit);

SineFit FitSine(std::span<const double> samples, const SineFitOptions& options);

// The fit of a record whose spectrum was taken, started from the spectrum's
// fundamental, over the spectrum's code range. A spectrum refused because its
// tone's lobe overlaps DC's or its mirror image's still gives the start: the
// fit needs no lobes apart.
SineFit FitSineFromSpectrum(std::span<const double> samples, const Spectrum& spectrum,
                            double fullScale);

// The fitted sine's value at sample n.
double FittedValue(const SineFit& fit, double sampleRate, double n);

} // namespace analysis
