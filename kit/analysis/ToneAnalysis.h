// The spectrum of a converter record and the figures read from it as IEEE Std
// 1241 defines them: the fundamental, SNR, SINAD, ENOB, THD, SFDR and the
// noise floor. A tone's power is summed over the window's main lobe, widened
// while its leakage stands above the noise (a record that is not coherent);
// the window's coherent gain and noise bandwidth are corrected for; the bins
// of DC and of every tone hold noise too, which is estimated from the rest
// and taken out of the tones.
#pragma once
#include "Window.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace analysis {

// Fewer samples leave no bins for the noise once the window's lobes are taken.
inline constexpr std::size_t MinimumSpectrumSamples = 32;
// A peak less far above the noise floor per bin, summed over its lobe, is no tone.
inline constexpr double ToneAboveFloorDb = 20.0;
// The most bins a tone's span reaches either side of its peak.
inline constexpr int MaximumSpanBins = 1024;
// Noise bins (in the window's noise bandwidths) below which SNR, SINAD, ENOB
// and the noise floor would scatter by more than about 1 dB: they are then
// not given.
inline constexpr double MinimumNoiseBandwidths = 16.0;
// A noise bin this many times the mean noise per bin is a spur: its lobe is
// left out of the noise the tones are measured against.
inline constexpr double SpurAboveFloor = 20.0;

struct SpectrumOptions {
    double SampleRate = 6000.0; // samples per second
    WindowKind Window = WindowKind::BlackmanHarris4;
    int Harmonics = 5;         // the 2nd up to the (Harmonics + 1)th
    double FullScale = 2048.0; // peak of a full-scale sine, in codes
    bool Levels = true;        // LevelDbfs, for a plot; figures alone need none
    // The converter's code range, where known: a record that reaches its end
    // codes clips, and the sine fit leaves those samples out. None when the
    // top is not above the bottom.
    int MinCode = 0;
    int MaxCode = -1;
};

enum class BinUse : uint8_t { Noise, Dc, Fundamental, Harmonic };

struct HarmonicTone {
    int Order = 2;
    double Hz = 0.0; // folded into the first Nyquist zone
    int Bin = 0;     // nearest bin
    // Bins of its lobe not already taken by DC, the fundamental or a lower
    // harmonic; none when it falls on one of them.
    int Bins = 0;
    // Summed over its span less the noise those bins hold, codes^2: an
    // unbiased estimate, below 0 at times when the harmonic is lost in the noise.
    double Power = 0.0;
    double NoisePower = 0.0; // the noise its bins hold
    // Not clearly above the noise of its bins: Dbc is then the noise's level,
    // an upper limit.
    bool InNoise = false;
    // So near DC or half the sample rate that its lobe meets DC's or its own
    // mirror image's (at fs/2 the samples do not tell its level from its
    // phase): it takes its bins but counts in neither THD nor SFDR.
    bool NearEdge = false;
    double Dbc = 0.0;
};

struct Spectrum {
    std::string Error;       // why there is no spectrum; empty when there is
    std::size_t Samples = 0; // samples transformed: every one of the record
    double SampleRate = 0.0;
    int MinCode = 0; // the code range of the options; none when MaxCode < MinCode
    int MaxCode = -1;
    // Samples at the end codes of the range: the sine clips.
    std::size_t ClippedSamples = 0;
    // Where the strongest peak lies when the spectrum is refused because its
    // lobe overlaps DC's or its mirror image's: the sine fit, which needs no
    // lobes apart, starts there. 0 otherwise.
    double PeakHz = 0.0;
    double BinHz = 0.0;
    WindowKind Window = WindowKind::BlackmanHarris4;
    int Harmonics = 0;
    // Per bin 0 ... N/2, in dBFS as plotted: a tone's peak reads its level;
    // a noise bin reads the noise within the window's noise bandwidth.
    std::vector<double> LevelDbfs;
    std::vector<BinUse> Use;
    int FundamentalBin = 0;
    // Bins either side of the fundamental's peak whose power is summed: the
    // main lobe, or more where the tone's leakage stands above the noise.
    int ToneSpanBins = 0;
    int MainLobeBins = 0; // the window's main lobe, either side
    // Why a figure is NaN, and what the user should know about the figures
    // (a window that does not suit the record, harmonics lost in the noise).
    std::vector<std::string> Notes;
    std::vector<HarmonicTone> HarmonicTones;
    double SpurHz = 0.0; // where the largest spur is

    double FundamentalHz = 0.0;
    double FundamentalDbfs = 0.0;
    double AmplitudeCodes = 0.0;
    double SnrDb = 0.0;
    double SinadDb = 0.0;
    double EnobBits = 0.0;
    double EnobFsBits = 0.0; // referred to a full-scale input
    double ThdDb = 0.0;
    // The harmonics do not stand clearly above the noise of their bins: ThdDb
    // is then an upper limit (about 98 % sure), not a figure.
    bool ThdUpperLimit = false;
    double SfdrDbc = 0.0;
    // What one record's THD and SFDR may be off by (1 sigma, dB): the noise in
    // the harmonics' and the spur's bins, beside them and mixed with them.
    double ThdSigmaDb = 0.0;
    double SfdrSigmaDb = 0.0;
    double NoiseFloorDbfs = 0.0; // average level of a noise bin (spurs left out), not the SNR
};

Spectrum AnalyzeSpectrum(std::span<const double> samples, const SpectrumOptions& options);
// The same for a record that may be overwritten: the spectrum is taken in it,
// so a long record needs no copy.
Spectrum AnalyzeSpectrumInPlace(std::span<double> record, const SpectrumOptions& options);

// Where a harmonic of the frequency lands after sampling: folded into 0 ... fs/2.
double FoldedFrequency(double hz, double sampleRate);

} // namespace analysis
