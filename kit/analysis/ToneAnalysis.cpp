#include "ToneAnalysis.h"

#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace analysis {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

double Db(double ratio) {
    return ratio > 0 ? 10.0 * std::log10(ratio) : NaN;
}

void ClearFigures(Spectrum& s) {
    s.FundamentalHz = s.FundamentalDbfs = s.AmplitudeCodes = NaN;
    s.SnrDb = s.SinadDb = s.EnobBits = s.EnobFsBits = NaN;
    s.ThdDb = s.SfdrDbc = s.NoiseFloorDbfs = s.SpurHz = NaN;
}

// Power of each bin 0 ... N/2, scaled so that the bins of a tone's main lobe,
// or of noise, sum to its power (mean square, codes^2).
std::vector<double> BinPowers(std::span<const double> samples, const Window& window) {
    const std::size_t n = samples.size();
    const double mean = std::accumulate(samples.begin(), samples.end(), 0.0) / double(n);
    std::vector<double> weighted(n);
    for (std::size_t i = 0; i < n; ++i)
        weighted[i] = (samples[i] - mean) * window.Weights[i];
    const auto bins = RealDft(weighted);
    const double powerGain = window.CoherentGain * window.CoherentGain * window.NoiseBandwidthBins;
    const double scale = 1.0 / (double(n) * double(n) * powerGain);
    std::vector<double> power(bins.size());
    for (std::size_t k = 0; k < bins.size(); ++k) {
        // Bins other than DC and Nyquist stand for their negative twin as well.
        const bool single = k == 0 || (n % 2 == 0 && k == n / 2);
        power[k] = std::norm(bins[k]) * scale * (single ? 1.0 : 2.0);
    }
    return power;
}

} // namespace

double FoldedFrequency(double hz, double sampleRate) {
    double f = std::fmod(std::fabs(hz), sampleRate);
    return f > sampleRate / 2 ? sampleRate - f : f;
}

Spectrum AnalyzeSpectrum(std::span<const double> samples, const SpectrumOptions& options) {
    Spectrum s;
    ClearFigures(s);
    s.Window = options.Window;
    s.Harmonics = options.Harmonics;
    s.SampleRate = options.SampleRate;
    if (samples.size() < MinimumSpectrumSamples) {
        s.Error = "The record holds " + std::to_string(samples.size()) +
                  " samples; the spectrum needs at least " +
                  std::to_string(MinimumSpectrumSamples) + ".";
        return s;
    }
    if (!(options.SampleRate > 0) || !std::isfinite(options.SampleRate)) {
        s.Error = "The sample rate must be above 0.";
        return s;
    }
    const std::size_t n = FftLength(samples.size());
    samples = samples.first(n);
    s.Samples = n;
    s.BinHz = options.SampleRate / double(n);

    const Window window = MakeWindow(options.Window, n);
    const std::vector<double> power = BinPowers(samples, window);
    const int last = int(power.size()) - 1;
    const int lobe = window.MainLobeHalfWidth;
    const double fullScalePower = options.FullScale * options.FullScale / 2;
    const double enbw = window.NoiseBandwidthBins;

    // As plotted: a bin's power in the window's noise bandwidth, so that a
    // tone's peak bin shows the tone's level.
    s.LevelDbfs.resize(power.size());
    for (std::size_t k = 0; k < power.size(); ++k)
        s.LevelDbfs[k] = 10.0 * std::log10(std::max(power[k] * enbw / fullScalePower, 1e-40));

    s.Use.assign(power.size(), BinUse::Noise);
    for (int k = 0; k <= std::min(lobe, last); ++k)
        s.Use[k] = BinUse::Dc;
    const auto peak = std::max_element(power.begin() + lobe + 1, power.end());
    s.FundamentalBin = int(peak - power.begin());
    if (*peak <= 0) {
        s.Error = "The record is constant: it holds no tone.";
        return s;
    }
    // A tone of fewer periods than the DC lobe is wide would be taken for DC.
    if (*std::max_element(power.begin() + 1, power.begin() + lobe + 1) > *peak) {
        s.Error = "The strongest tone lies within " + std::to_string(lobe) +
                  " bins of DC: the record holds too few of its periods. Take a longer "
                  "record" +
                  (options.Window == WindowKind::Rectangular ? "." : " or a narrower window.");
        return s;
    }

    // The fundamental: its main lobe's power, and the power-weighted centre
    // of the lobe as its frequency (between bins when not coherent).
    double fundamental = 0.0;
    double moment = 0.0;
    for (int k = std::max(lobe + 1, s.FundamentalBin - lobe);
         k <= std::min(last, s.FundamentalBin + lobe); ++k) {
        s.Use[k] = BinUse::Fundamental;
        fundamental += power[k];
        moment += double(k) * power[k];
    }
    s.FundamentalHz = moment / fundamental * s.BinHz;
    s.AmplitudeCodes = std::sqrt(2 * fundamental);
    s.FundamentalDbfs = Db(fundamental / fullScalePower);

    // Harmonics where they land after folding; bins already taken by DC, the
    // fundamental or a lower harmonic stay with them.
    double harmonicPower = 0.0;
    int harmonicBins = 0;
    for (int order = 2; order <= options.Harmonics + 1; ++order) {
        HarmonicTone tone;
        tone.Order = order;
        tone.Hz = FoldedFrequency(order * s.FundamentalHz, options.SampleRate);
        tone.Bin = std::clamp(int(std::lround(tone.Hz / s.BinHz)), 0, last);
        for (int k = std::max(0, tone.Bin - lobe); k <= std::min(last, tone.Bin + lobe); ++k) {
            if (s.Use[k] != BinUse::Noise)
                continue;
            s.Use[k] = BinUse::Harmonic;
            tone.Power += power[k];
            ++tone.Bins;
            ++harmonicBins;
        }
        tone.Dbc = tone.Bins > 0 ? Db(tone.Power / fundamental) : NaN;
        harmonicPower += tone.Power;
        s.HarmonicTones.push_back(tone);
    }

    double noise = 0.0;
    int noiseBins = 0;
    double spur = 0.0;
    for (int k = 1; k <= last; ++k) {
        if (s.Use[k] != BinUse::Noise)
            continue;
        noise += power[k];
        ++noiseBins;
        if (power[k] * enbw > spur) {
            spur = power[k] * enbw;
            s.SpurHz = k * s.BinHz;
        }
    }
    const double perBin = noiseBins > 0 ? noise / noiseBins : 0.0;
    // A harmonic competes with the noise peaks by its power above the noise
    // its lobe holds anyway.
    for (const HarmonicTone& tone : s.HarmonicTones)
        if (tone.Power - perBin * tone.Bins > spur) {
            spur = tone.Power - perBin * tone.Bins;
            s.SpurHz = tone.Hz;
        }
    s.ThdDb = harmonicPower > 0 ? Db(harmonicPower / fundamental) : NaN;
    s.SfdrDbc = spur > 0 ? -Db(spur / fundamental) : NaN;
    if (noiseBins == 0)
        return s;

    // The excluded bins hold noise as well: spread the average over the band.
    const double totalNoise = perBin * double(n) / 2;
    const double distortion = std::max(0.0, harmonicPower - perBin * harmonicBins);
    s.NoiseFloorDbfs = Db(perBin * enbw / fullScalePower);
    s.SnrDb = Db(fundamental / totalNoise);
    s.SinadDb = Db(fundamental / (totalNoise + distortion));
    s.EnobBits = (s.SinadDb - 1.76) / 6.02;
    s.EnobFsBits =
        (s.SinadDb + 20.0 * std::log10(options.FullScale / s.AmplitudeCodes) - 1.76) / 6.02;
    return s;
}

} // namespace analysis
