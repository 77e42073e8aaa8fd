#include "ToneAnalysis.h"

#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <numeric>

namespace analysis {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

double Db(double ratio) {
    return ratio > 0 ? 10.0 * std::log10(ratio) : NaN;
}

// 10 log10(e): the dB that a relative scatter of 1 is worth, near 0.
constexpr double DbPerRelative = 4.342944819032518;

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Ordinal(int n) {
    const char* suffix = n % 10 == 1 && n % 100 != 11   ? "st"
                         : n % 10 == 2 && n % 100 != 12 ? "nd"
                         : n % 10 == 3 && n % 100 != 13 ? "rd"
                                                        : "th";
    return std::to_string(n) + suffix;
}

void ClearFigures(Spectrum& s) {
    s.FundamentalHz = s.FundamentalDbfs = s.AmplitudeCodes = NaN;
    s.SnrDb = s.SinadDb = s.EnobBits = s.EnobFsBits = NaN;
    s.ThdDb = s.SfdrDbc = s.NoiseFloorDbfs = s.SpurHz = NaN;
    s.ThdSigmaDb = s.SfdrSigmaDb = NaN;
}

// Samples at the end codes of the range, where a sine that overdrives it clips.
std::size_t EndCodeSamples(std::span<const double> record, int minCode, int maxCode) {
    if (maxCode <= minCode)
        return 0;
    return std::size_t(std::count_if(record.begin(), record.end(), [&](double v) {
        return v <= minCode + 0.5 || v >= maxCode - 0.5;
    }));
}

// What a tone's power, summed over `bins` bins less the noise they hold,
// scatters by: the noise mixed with the tone, and the noise alone
// (neighbouring bins of a window are not independent).
double TonePowerSigma(double power, int bins, double perBin, double enbw) {
    return std::sqrt(2 * std::max(power, 0.0) * perBin * enbw + perBin * perBin * bins * enbw);
}

// Power of each bin 0 ... N/2, scaled so that the bins of a tone's main lobe,
// or of noise, sum to its power (mean square, codes^2). The record is windowed
// and transformed in place; the powers take its front.
std::span<const double> BinPowers(std::span<double> record, WindowKind kind, Window& window) {
    const std::size_t n = record.size();
    const double mean = std::accumulate(record.begin(), record.end(), 0.0) / double(n);
    for (double& x : record)
        x -= mean;
    window = ApplyWindow(kind, record);
    PowerSpectrumInPlace(record);
    const double powerGain = window.CoherentGain * window.CoherentGain * window.NoiseBandwidthBins;
    const double scale = 1.0 / (double(n) * double(n) * powerGain);
    const std::size_t bins = n / 2 + 1;
    for (std::size_t k = 0; k < bins; ++k) {
        // Bins other than DC and Nyquist stand for their negative twin as well.
        const bool single = k == 0 || (n % 2 == 0 && k == n / 2);
        record[k] *= scale * (single ? 1.0 : 2.0);
    }
    return record.first(bins);
}

// The mean noise power per bin, from the median bin: a few tones hardly move
// it, and the power of a noise bin is exponentially distributed.
double RobustFloor(std::span<const double> power) {
    // Some 65536 bins spread over the band tell it well enough.
    const std::size_t stride = std::max<std::size_t>(1, power.size() / 65536);
    std::vector<double> bins;
    bins.reserve(power.size() / stride + 1);
    for (std::size_t k = 1; k < power.size(); k += stride)
        bins.push_back(power[k]);
    const auto middle = bins.begin() + std::ptrdiff_t(bins.size() / 2);
    std::nth_element(bins.begin(), middle, bins.end());
    return *middle / std::numbers::ln2;
}

// The mean noise per bin with every spur's lobe left out: a bin far above the
// floor is no noise bin, nor are the bins of its lobe.
double NoiseWithoutSpurs(std::span<const double> power, const std::vector<BinUse>& use, int lobe,
                         double floorEstimate, double fallback) {
    const int last = int(power.size()) - 1;
    std::vector<bool> spur(power.size(), false);
    for (int k = 1; k <= last; ++k)
        if (use[std::size_t(k)] == BinUse::Noise &&
            power[std::size_t(k)] > SpurAboveFloor * floorEstimate)
            for (int j = std::max(1, k - lobe); j <= std::min(last, k + lobe); ++j)
                spur[std::size_t(j)] = true;
    double sum = 0.0;
    int bins = 0;
    for (int k = 1; k <= last; ++k)
        if (use[std::size_t(k)] == BinUse::Noise && !spur[std::size_t(k)]) {
            sum += power[std::size_t(k)];
            ++bins;
        }
    return bins > 0 ? sum / bins : fallback;
}

struct Span {
    int Low = 0;
    int High = -1;
    int HalfWidth(int centre) const { return std::max(centre - Low, High - centre); }
};

// A tone's bins: its main lobe, widened on each side while the leakage stands
// clearly above the noise and keeps falling (a rise is another tone), up to
// the bins that DC or another tone has taken.
Span ToneSpan(std::span<const double> power, const std::vector<BinUse>& use, int centre, int lobe,
              double threshold) {
    const int last = int(power.size()) - 1;
    Span span{std::max(0, centre - lobe), std::min(last, centre + lobe)};
    auto widens = [&](int from, int to) {
        return to >= 0 && to <= last && std::abs(to - centre) <= MaximumSpanBins &&
               use[std::size_t(to)] == BinUse::Noise && power[std::size_t(to)] > threshold &&
               power[std::size_t(to)] <= 2 * power[std::size_t(from)];
    };
    while (widens(span.Low, span.Low - 1))
        --span.Low;
    while (widens(span.High, span.High + 1))
        ++span.High;
    return span;
}

// Bins of the span still free, given over to the use; their summed power.
double TakeSpan(const Span& span, std::span<const double> power, std::vector<BinUse>& use,
                BinUse as, int& bins) {
    double sum = 0.0;
    bins = 0;
    for (int k = span.Low; k <= span.High; ++k) {
        if (use[std::size_t(k)] != BinUse::Noise)
            continue;
        use[std::size_t(k)] = as;
        sum += power[std::size_t(k)];
        ++bins;
    }
    return sum;
}

std::string OrdinalList(const std::vector<int>& orders) {
    std::string list;
    for (std::size_t i = 0; i < orders.size(); ++i)
        list += (i == 0 ? "" : i + 1 == orders.size() ? " and " : ", ") + Ordinal(orders[i]);
    return list;
}

} // namespace

double FoldedFrequency(double hz, double sampleRate) {
    double f = std::fmod(std::fabs(hz), sampleRate);
    return f > sampleRate / 2 ? sampleRate - f : f;
}

Spectrum AnalyzeSpectrum(std::span<const double> samples, const SpectrumOptions& options) {
    std::vector<double> record(samples.begin(), samples.end());
    return AnalyzeSpectrumInPlace(record, options);
}

Spectrum AnalyzeSpectrumInPlace(std::span<double> record, const SpectrumOptions& options) {
    const std::size_t n = record.size();
    Spectrum s;
    ClearFigures(s);
    s.Window = options.Window;
    s.Harmonics = options.Harmonics;
    s.SampleRate = options.SampleRate;
    s.MinCode = options.MinCode;
    s.MaxCode = options.MaxCode;
    s.ClippedSamples = EndCodeSamples(record, options.MinCode, options.MaxCode);
    if (n < MinimumSpectrumSamples) {
        s.Error = "The record holds " + std::to_string(n) +
                  " samples; the spectrum needs at least " +
                  std::to_string(MinimumSpectrumSamples) + ".";
        return s;
    }
    if (!(options.SampleRate > 0) || !std::isfinite(options.SampleRate)) {
        s.Error = "The sample rate must be above 0.";
        return s;
    }
    s.Samples = n;
    s.BinHz = options.SampleRate / double(n);

    Window window;
    const std::span<const double> power = BinPowers(record, options.Window, window);
    const int last = int(power.size()) - 1;
    const int lobe = window.MainLobeHalfWidth;
    s.MainLobeBins = lobe;
    const double fullScalePower = options.FullScale * options.FullScale / 2;
    const double enbw = window.NoiseBandwidthBins;

    // As plotted: a bin's power in the window's noise bandwidth, so that a
    // tone's peak bin shows the tone's level.
    if (options.Levels) {
        s.LevelDbfs.resize(power.size());
        for (std::size_t k = 0; k < power.size(); ++k)
            s.LevelDbfs[k] = 10.0 * std::log10(std::max(power[k] * enbw / fullScalePower, 1e-40));
    }

    s.Use.assign(power.size(), BinUse::Noise);
    for (int k = 0; k <= std::min(lobe, last); ++k)
        s.Use[std::size_t(k)] = BinUse::Dc;
    const auto peak = std::max_element(power.begin() + lobe + 1, power.end());
    s.FundamentalBin = int(peak - power.begin());
    if (*peak <= 0) {
        s.Error = "The record is constant: it holds no tone.";
        return s;
    }
    // A tone of fewer periods than the DC lobe is wide would be taken for DC;
    // one whose lobe reaches into DC's would read low and off in frequency.
    const std::string fewPeriods =
        "the record holds too few of its periods. Take a longer record" +
        std::string(options.Window == WindowKind::Rectangular ? "." : " or a narrower window.");
    if (*std::max_element(power.begin() + 1, power.begin() + lobe + 1) > *peak) {
        s.Error =
            "The strongest tone lies within " + std::to_string(lobe) + " bins of DC: " + fewPeriods;
        return s;
    }
    if (s.FundamentalBin < 2 * lobe) {
        s.PeakHz = s.FundamentalBin * s.BinHz;
        s.Error = "The strongest tone, at bin " + std::to_string(s.FundamentalBin) +
                  ", is so near DC that its main lobe (" + std::to_string(lobe) +
                  " bins either side) overlaps DC's: " + fewPeriods;
        return s;
    }

    // The tone's mirror image about fs/2 lies 2 (fs/2 - f) away: once their
    // lobes overlap, level and frequency cannot be read, and at fs/2 itself the
    // samples do not tell the amplitude from the phase.
    const double toNyquist = double(n) / 2 - s.FundamentalBin;
    if (toNyquist < 0.5) {
        s.Error = "The strongest tone lies at half the sample rate (" +
                  Fixed(options.SampleRate / 2, 3) +
                  " Hz), where the samples do not tell its amplitude from its phase: take a tone "
                  "below half the sample rate.";
        return s;
    }
    if (toNyquist < lobe) {
        s.PeakHz = s.FundamentalBin * s.BinHz;
        s.Error = "The strongest tone, at bin " + std::to_string(s.FundamentalBin) +
                  ", is so near half the sample rate that its main lobe (" + std::to_string(lobe) +
                  " bins either side) overlaps its mirror image's: its level and frequency cannot "
                  "be read. Take a tone further below half the sample rate" +
                  (options.Window == WindowKind::Rectangular ? "." : " or a narrower window.");
        return s;
    }

    // Leakage counts as the tone's while it stands 6 dB above the mean noise
    // per bin: a noise bin goes that high in 2 % of cases.
    const double floorEstimate = RobustFloor(power);
    const double threshold = std::max(4 * floorEstimate, *peak * 1e-15);

    // The fundamental's frequency from the power-weighted centre of its main
    // lobe (between bins when not coherent); its power over its whole span.
    double moment = 0.0, lobePower = 0.0;
    for (int k = std::max(lobe + 1, s.FundamentalBin - lobe);
         k <= std::min(last, s.FundamentalBin + lobe); ++k) {
        moment += double(k) * power[std::size_t(k)];
        lobePower += power[std::size_t(k)];
    }
    if (!(lobePower >= floorEstimate * std::pow(10.0, ToneAboveFloorDb / 10))) {
        s.Error = "No tone: the largest peak, at " + Fixed(s.FundamentalBin * s.BinHz, 3) +
                  " Hz, is only " + Fixed(Db(lobePower / floorEstimate), 1) +
                  " dB above the noise floor per bin (a tone needs " + Fixed(ToneAboveFloorDb, 0) +
                  " dB).";
        return s;
    }
    const Span fundamentalSpan = ToneSpan(power, s.Use, s.FundamentalBin, lobe, threshold);
    s.ToneSpanBins = fundamentalSpan.HalfWidth(s.FundamentalBin);
    int fundamentalBins = 0;
    const double fundamentalSum =
        TakeSpan(fundamentalSpan, power, s.Use, BinUse::Fundamental, fundamentalBins);
    s.FundamentalHz = moment / lobePower * s.BinHz;

    // Harmonics where they land after folding; bins already taken by DC, the
    // fundamental or a lower harmonic stay with them.
    std::vector<double> harmonicSums;
    for (int order = 2; order <= options.Harmonics + 1; ++order) {
        HarmonicTone tone;
        tone.Order = order;
        tone.Hz = FoldedFrequency(order * s.FundamentalHz, options.SampleRate);
        tone.Bin = std::clamp(int(std::lround(tone.Hz / s.BinHz)), 0, last);
        const double at = tone.Hz / s.BinHz;
        tone.NearEdge = at < 2 * lobe || double(n) / 2 - at < lobe;
        harmonicSums.push_back(TakeSpan(ToneSpan(power, s.Use, tone.Bin, lobe, threshold), power,
                                        s.Use, BinUse::Harmonic, tone.Bins));
        s.HarmonicTones.push_back(tone);
    }

    double noise = 0.0;
    int noiseBins = 0;
    for (int k = 1; k <= last; ++k)
        if (s.Use[std::size_t(k)] == BinUse::Noise) {
            noise += power[std::size_t(k)];
            ++noiseBins;
        }
    // Without bins of noise, the floor from the median has to do for the
    // tones' own noise. Spurs count as noise for SNR; they must not raise the
    // noise the tones are measured against.
    const double perBin = noiseBins > 0 ? noise / noiseBins : floorEstimate;
    const double perBinClean = NoiseWithoutSpurs(power, s.Use, lobe, floorEstimate, perBin);

    // Each tone's bins hold noise as well: it is taken out.
    const double fundamental =
        std::max(fundamentalSum - perBinClean * fundamentalBins, fundamentalSum * 1e-12);
    s.AmplitudeCodes = std::sqrt(2 * fundamental);
    s.FundamentalDbfs = Db(fundamental / fullScalePower);

    double distortion = 0.0;
    int distortionBins = 0;
    bool anyHarmonic = false;
    double distortionVariance = 0.0;
    std::vector<int> onOthers, inNoise, nearEdge;
    bool edgeShows = false;
    for (std::size_t i = 0; i < s.HarmonicTones.size(); ++i) {
        HarmonicTone& tone = s.HarmonicTones[i];
        if (tone.Bins == 0) {
            onOthers.push_back(tone.Order);
            tone.Dbc = NaN;
            continue;
        }
        if (tone.NearEdge) {
            // Whatever its phase, a harmonic that shows clearly is at least
            // half as strong as it reads: SFDR cannot be had without it.
            nearEdge.push_back(tone.Order);
            tone.Dbc = NaN;
            const double shows = harmonicSums[i] - perBinClean * tone.Bins;
            edgeShows |= shows > 2 * TonePowerSigma(0.0, tone.Bins, perBinClean, enbw);
            continue;
        }
        anyHarmonic = true;
        tone.NoisePower = perBinClean * tone.Bins;
        // Power less noise is unbiased, and summed unclamped stays so; below
        // the noise itself a harmonic's own level is no more than a bound.
        tone.Power = harmonicSums[i] - tone.NoisePower;
        tone.InNoise = tone.Power < tone.NoisePower;
        tone.Dbc = Db((tone.InNoise ? tone.NoisePower : tone.Power) / fundamental);
        if (tone.InNoise)
            inNoise.push_back(tone.Order);
        distortion += tone.Power;
        distortionBins += tone.Bins;
        distortionVariance += std::pow(TonePowerSigma(tone.Power, tone.Bins, perBinClean, enbw), 2);
    }
    if (!onOthers.empty())
        s.Notes.push_back("The " + OrdinalList(onOthers) + " harmonic" +
                          (onOthers.size() > 1 ? "s fall" : " falls") +
                          " on DC, the fundamental or a lower harmonic: no level of " +
                          (onOthers.size() > 1 ? "their own." : "its own."));
    if (!nearEdge.empty()) {
        const bool several = nearEdge.size() > 1;
        s.Notes.push_back("The " + OrdinalList(nearEdge) + " harmonic" +
                          (several ? "s fall" : " falls") +
                          " at or beside DC or half the sample rate, where " +
                          (several ? "their lobes meet" : "its lobe meets") +
                          " DC's or the mirror image's (at half the sample rate the samples do "
                          "not tell a level from a phase): no level can be read, so " +
                          (several ? "they are" : "it is") + " left out of THD" +
                          (edgeShows ? ", and SFDR, which " + std::string(several ? "they" : "it") +
                                           " may set, is not given"
                                     : " and SFDR") +
                          ". Take a fundamental whose harmonics fall elsewhere.");
    }
    if (!inNoise.empty())
        s.Notes.push_back("The " + OrdinalList(inNoise) + " harmonic" +
                          (inNoise.size() > 1 ? "s are" : " is") +
                          " lost in the noise: the level shown is the noise in " +
                          (inNoise.size() > 1 ? "their" : "its") +
                          " bins, an upper limit; THD counts the power above that noise.");
    // The noise in the harmonics' bins scatters their sum by about this much
    // (neighbouring bins of a window are not independent).
    const double distortionSpread =
        perBinClean * std::sqrt(double(distortionBins) * std::max(1.0, enbw));
    if (!anyHarmonic) {
        s.Notes.push_back("THD: no harmonic has bins of its own" +
                          std::string(nearEdge.empty() ? "." : " that can be read."));
    } else if (distortion > 2 * distortionSpread) {
        s.ThdDb = Db(distortion / fundamental);
        s.ThdSigmaDb = DbPerRelative * std::sqrt(distortionVariance) / distortion;
    } else {
        s.ThdUpperLimit = true;
        s.ThdDb = Db((std::max(distortion, 0.0) + 2 * distortionSpread) / fundamental);
        s.Notes.push_back("THD is below " + Fixed(s.ThdDb, 1) +
                          " dBc: the harmonics do not stand clearly above the noise in their "
                          "bins, so only an upper limit can be given.");
    }

    // The largest spur: the noise bins' peak whose lobe holds the most power
    // above the noise, rated like the tones over its span.
    double spur = 0.0;
    int spurBins = 0;
    if (noiseBins > 0) {
        // The noise bins' power within the lobe around k, kept as k moves.
        auto freePower = [&](int k) {
            return k >= 0 && k <= last && s.Use[std::size_t(k)] == BinUse::Noise
                       ? power[std::size_t(k)]
                       : 0.0;
        };
        auto freeBin = [&](int k) {
            return k >= 0 && k <= last && s.Use[std::size_t(k)] == BinUse::Noise ? 1 : 0;
        };
        double window = 0.0;
        int windowBins = 0;
        for (int k = 1 - lobe; k <= 1 + lobe; ++k) {
            window += freePower(k);
            windowBins += freeBin(k);
        }
        int best = -1;
        double bestPower = -std::numeric_limits<double>::infinity();
        for (int k = 1; k <= last; ++k) {
            if (k > 1) {
                window += freePower(k + lobe) - freePower(k - lobe - 1);
                windowBins += freeBin(k + lobe) - freeBin(k - lobe - 1);
            }
            if (s.Use[std::size_t(k)] != BinUse::Noise ||
                power[std::size_t(k - 1)] > power[std::size_t(k)] ||
                (k < last && power[std::size_t(k + 1)] > power[std::size_t(k)]))
                continue;
            const double above = window - perBinClean * windowBins;
            if (above > bestPower) {
                bestPower = above;
                best = k;
            }
        }
        if (best >= 0) {
            std::vector<BinUse> use = s.Use;
            int bins = 0;
            const double sum = TakeSpan(ToneSpan(power, use, best, lobe, threshold), power, use,
                                        BinUse::Harmonic, bins);
            spur = sum - perBinClean * bins;
            spurBins = bins;
            s.SpurHz = best * s.BinHz;
        }
    }
    for (const HarmonicTone& tone : s.HarmonicTones)
        if (tone.Bins > 0 && !tone.NearEdge && tone.Power > spur) {
            spur = tone.Power;
            spurBins = tone.Bins;
            s.SpurHz = tone.Hz;
        }
    if (edgeShows) {
        s.SpurHz = NaN;
    } else if (spur > 0) {
        s.SfdrDbc = -Db(spur / fundamental);
        s.SfdrSigmaDb = DbPerRelative * TonePowerSigma(spur, spurBins, perBinClean, enbw) / spur;
    } else
        s.Notes.push_back("SFDR: nothing stands above the noise beside the fundamental.");

    if (s.ClippedSamples > 0)
        s.Notes.push_back("The sine clips (the record reaches the end codes): the clipping, not "
                          "the converter, sets THD and SFDR. Take a sine below full scale for "
                          "the spectrum.");
    if (options.Window == WindowKind::Rectangular &&
        (fundamentalSpan.Low < s.FundamentalBin - lobe ||
         fundamentalSpan.High > s.FundamentalBin + lobe))
        s.Notes.push_back(
            "The rectangular window suits coherent records only (a whole number of periods): "
            "this tone leaks over " +
            std::to_string(s.ToneSpanBins) +
            " bins, so SNR, SINAD, ENOB, SFDR and the noise floor read low, and the frequency "
            "and THD are unreliable. Take Blackman-Harris or Hann.");
    if (noiseBins == 0) {
        s.Notes.push_back("No bin is left for the noise once DC, the tone and its harmonics "
                          "have taken theirs: SNR, SINAD, ENOB and the noise floor need a longer "
                          "record or fewer harmonics.");
        return s;
    }

    if (double(noiseBins) / std::max(1.0, enbw) < MinimumNoiseBandwidths) {
        s.Notes.push_back(
            "Only " + std::to_string(noiseBins) +
            " bins are left for the noise: SNR, SINAD, ENOB and the noise floor would scatter by "
            "more than 1 dB, so they are not given (they need " +
            std::to_string(int(std::ceil(MinimumNoiseBandwidths * std::max(1.0, enbw)))) +
            " bins with this window; take a longer record or fewer harmonics).");
        return s;
    }

    // The excluded bins hold noise as well: spread the average over the band.
    const double totalNoise = perBin * double(n) / 2;
    s.NoiseFloorDbfs = Db(perBinClean * enbw / fullScalePower);
    s.SnrDb = Db(fundamental / totalNoise);
    s.SinadDb = Db(fundamental / (totalNoise + std::max(distortion, 0.0)));
    s.EnobBits = (s.SinadDb - 1.76) / 6.02;
    s.EnobFsBits =
        (s.SinadDb + 20.0 * std::log10(options.FullScale / s.AmplitudeCodes) - 1.76) / 6.02;
    if (!(perBin > 0))
        s.Notes.push_back("The record holds no noise: SNR, SINAD and ENOB are unbounded.");
    return s;
}

} // namespace analysis
