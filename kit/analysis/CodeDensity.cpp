#include "CodeDensity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <tuple>
#include <utility>

namespace analysis {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Samples per code at the scarcest code, per sample of the record.
double ScarcestShare(InputShape input, int bits) {
    const double codes = std::ldexp(1.0, bits);
    return input == InputShape::Sine ? 2.0 / (std::numbers::pi * codes) : 1.0 / codes;
}

constexpr double Z99 = 2.576;

// Transition level into each code k (lo + 1 ... hi) from the share of samples
// below it: a ramp is uniform, a sine has the arcsine density.
std::vector<double> TransitionLevels(const std::vector<int64_t>& histogram, int lo, int hi,
                                     double total, InputShape input) {
    std::vector<double> level(histogram.size(), NaN);
    double below = 0.0;
    for (int k = lo + 1; k <= hi; ++k) {
        below += double(histogram[std::size_t(k - 1)]);
        const double share = below / total;
        level[std::size_t(k)] =
            input == InputShape::Sine ? -std::cos(std::numbers::pi * share) : share;
    }
    return level;
}

// The largest INL, in LSB, that the levels give against their end-point line.
double LargestInl(const std::vector<double>& level, int lo, int hi) {
    const double width =
        (level[std::size_t(hi)] - level[std::size_t(lo + 1)]) / double(hi - lo - 1);
    double largest = 0.0;
    for (int k = lo + 1; k <= hi; ++k)
        largest = std::max(
            largest,
            std::fabs((level[std::size_t(k)] - level[std::size_t(lo + 1)]) / width - (k - lo - 1)));
    return largest;
}

// Sums over the codes within Reach of each code: the scatter of one code's
// count is read from its neighbours' as well, which scatter alike.
constexpr int Reach = 64;

std::vector<double> Pooled(const std::vector<double>& values, int lo, int hi) {
    std::vector<double> prefix(values.size() + 1, 0.0);
    for (std::size_t k = 0; k < values.size(); ++k)
        prefix[k + 1] = prefix[k] + (std::isfinite(values[k]) ? values[k] : 0.0);
    std::vector<double> pooled(values.size(), NaN);
    for (int k = lo; k <= hi; ++k) {
        const int from = std::max(lo, k - Reach), to = std::min(hi, k + Reach);
        pooled[std::size_t(k)] = prefix[std::size_t(to + 1)] - prefix[std::size_t(from)];
    }
    return pooled;
}

// What the least and largest of a curve (codes from ... to) may be off by,
// given each code's scatter: the curve with its noise taken out (a moving
// average, keeping the codes that stand clearly out of it), with that
// scatter added many times over; how far its extremes then move, at 68 %.
std::pair<double, double> ExtremeSpreads(const std::vector<double>& value,
                                         const std::vector<double>& sigma, int from, int to) {
    constexpr int Smoothing = 8;
    constexpr double StandsOut = 3.5;
    constexpr int Trials = 200;
    std::vector<double> clean;
    std::vector<double> scatter;
    for (int k = from; k <= to; ++k) {
        double sum = 0;
        int n = 0;
        for (int j = std::max(from, k - Smoothing); j <= std::min(to, k + Smoothing); ++j) {
            sum += value[std::size_t(j)];
            ++n;
        }
        const double smooth = sum / n;
        const double v = value[std::size_t(k)], s = sigma[std::size_t(k)];
        clean.push_back(std::fabs(v - smooth) > StandsOut * s ? v : smooth);
        scatter.push_back(s);
    }
    if (clean.empty())
        return {NaN, NaN};
    const auto [cleanLow, cleanHigh] = std::minmax_element(clean.begin(), clean.end());
    // A fixed seed: the same record always gives the same figures.
    std::mt19937_64 random(1241);
    std::normal_distribution<double> normal;
    std::vector<double> lows, highs;
    for (int trial = 0; trial < Trials; ++trial) {
        double low = std::numeric_limits<double>::infinity(), high = -low;
        for (std::size_t k = 0; k < clean.size(); ++k) {
            const double v = clean[k] + scatter[k] * normal(random);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        lows.push_back(std::fabs(low - *cleanLow));
        highs.push_back(std::fabs(high - *cleanHigh));
    }
    const auto at68 = [](std::vector<double>& v) {
        const auto middle = v.begin() + std::ptrdiff_t(0.68 * double(v.size()));
        std::nth_element(v.begin(), middle, v.end());
        return *middle;
    };
    return {at68(lows), at68(highs)};
}

// 1067000 as "1,067,000".
std::string Grouped(double n) {
    std::string digits = std::to_string(std::llround(n));
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), ",");
    return digits;
}

} // namespace

CodeDensityOptions CodeDensityOptions::For(InputShape input, int minCode, int maxCode) {
    CodeDensityOptions options;
    options.Input = input;
    if (maxCode > minCode) {
        options.MinCode = minCode;
        options.MaxCode = maxCode;
    }
    return options;
}

int CodeDensityOptions::Bits() const {
    return int(std::lround(std::log2(double(MaxCode) - double(MinCode) + 1)));
}

double SamplesForDnlUncertainty(InputShape input, int bits, double lsb, double z) {
    return z * z / (lsb * lsb * ScarcestShare(input, bits));
}

double DnlUncertainty(InputShape input, int bits, double samples, double z) {
    return samples > 0 ? z / std::sqrt(samples * ScarcestShare(input, bits)) : NaN;
}

namespace {
// The DNL's 99 % band as printed, and the samples that ±0.2 LSB needs (to the thousand).
struct DnlPrecision {
    std::string Uncertainty;
    double Needed;
};

DnlPrecision PrecisionOf(const CodeDensity& density, const CodeDensityOptions& options) {
    constexpr double Goal = 0.2;
    char uncertainty[32];
    std::snprintf(uncertainty, sizeof uncertainty, "%.2f", density.DnlUncertaintyLsb);
    return {uncertainty,
            std::round(SamplesForDnlUncertainty(options.Input, options.Bits(), Goal) / 1000) *
                1000};
}
} // namespace

std::string DnlPrecisionText(const CodeDensity& density, const CodeDensityOptions& options) {
    const auto [uncertainty, needed] = PrecisionOf(density, options);
    return "The DNL of a code is known to \u00b1" + std::string(uncertainty) +
           " LSB (99 %) from these " + Grouped(double(density.Samples)) + " samples of a " +
           (options.Input == InputShape::Sine ? "sine" : "ramp") + "; \u00b10.2 LSB needs about " +
           Grouped(needed) + " samples.";
}

std::string UnseenCodesText(const CodeDensity& density, std::size_t listed) {
    const std::vector<int>& codes = density.UnseenCodes;
    if (codes.empty())
        return {};
    std::string text = std::to_string(codes.size()) + (codes.size() == 1 ? " code" : " codes") +
                       " not seen, not significant with " + Grouped(double(density.Samples)) +
                       " samples: ";
    for (std::size_t i = 0; i < std::min(listed, codes.size()); ++i)
        text += (i ? ", " : "") + std::to_string(codes[i]);
    if (codes.size() > listed)
        text += " and " + std::to_string(codes.size() - listed) + " more";
    return text + ".";
}

std::string DnlUncertaintyNote(const CodeDensity& density, const CodeDensityOptions& options) {
    const auto [uncertainty, needed] = PrecisionOf(density, options);
    return Grouped(double(density.Samples)) + " samples leave the DNL uncertain by \u00b1" +
           uncertainty +
           " LSB (99 % confidence): the DNL, INL and missing codes mean little. \u00b10.2 LSB "
           "needs about " +
           Grouped(needed) + " samples of a " +
           (options.Input == InputShape::Sine ? "sine" : "ramp") + ".";
}

CodeDensity AnalyzeCodeDensity(std::span<const int> codes, const CodeDensityOptions& options) {
    std::vector<int64_t> histogram;
    std::vector<std::vector<int64_t>> parts;
    if (options.MaxCode - options.MinCode >= 2) {
        const std::size_t range = std::size_t(options.MaxCode - options.MinCode + 1);
        histogram.assign(range, 0);
        parts.assign(DensityParts, std::vector<int64_t>(range, 0));
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const auto k = std::size_t(std::clamp(codes[i], options.MinCode, options.MaxCode) -
                                       options.MinCode);
            ++histogram[k];
            ++parts[std::size_t(DensityPart(i))][k];
        }
    }
    return AnalyzeCodeDensity(std::move(histogram), codes.size(), options, parts);
}

CodeDensity AnalyzeCodeDensity(std::vector<int64_t> histogram, std::size_t samples,
                               const CodeDensityOptions& options,
                               const std::vector<std::vector<int64_t>>& parts) {
    CodeDensity d;
    d.Input = options.Input;
    d.MinCode = options.MinCode;
    d.Samples = samples;
    d.DnlUncertaintyLsb = DnlUncertainty(options.Input, options.Bits(), double(samples));
    if (options.MaxCode - options.MinCode < 2) {
        d.Error = "The code range is too small for a histogram test.";
        return d;
    }
    const std::size_t range = std::size_t(options.MaxCode - options.MinCode + 1);
    d.Histogram = std::move(histogram);
    d.Histogram.resize(range, 0);
    d.Dnl.assign(range, NaN);
    d.Inl.assign(range, NaN);

    const auto occupied = [](int64_t count) { return count > 0; };
    const auto first = std::find_if(d.Histogram.begin(), d.Histogram.end(), occupied);
    if (first == d.Histogram.end()) {
        d.Error = "The record holds no samples.";
        return d;
    }
    const auto last = std::find_if(d.Histogram.rbegin(), d.Histogram.rend(), occupied);
    const int lo = int(first - d.Histogram.begin());
    const int hi = int(range) - 1 - int(last - d.Histogram.rbegin());
    d.FirstCode = options.MinCode + lo;
    d.LastCode = options.MinCode + hi;
    if (options.Input == InputShape::Sine && (lo != 0 || hi != int(range) - 1)) {
        d.Error = "The sine does not reach both ends of the code range (" +
                  std::to_string(options.MinCode) + " and " + std::to_string(options.MaxCode) +
                  "): raise its amplitude until it clips slightly at both ends.";
        return d;
    }
    if (hi - lo < 2) {
        d.Error = "The record covers fewer than three codes.";
        return d;
    }

    const double total = double(samples);
    const std::vector<double> level = TransitionLevels(d.Histogram, lo, hi, total, options.Input);
    const double width =
        (level[std::size_t(hi)] - level[std::size_t(lo + 1)]) / double(hi - lo - 1);
    // Every sample on the two end codes places no transition between them.
    if (!(width > 0)) {
        d.Error = "The record holds only its end codes (" + std::to_string(d.FirstCode) + " and " +
                  std::to_string(d.LastCode) +
                  "): no code between them was hit, so no transition can be placed.";
        return d;
    }
    // Samples per LSB that a code of nominal width gets at a level: where the
    // sine moves slowly, more.
    const auto nominal = [&](double at) {
        if (options.Input == InputShape::Ramp)
            return total * width;
        return total * width / (std::numbers::pi * std::sqrt(std::max(1e-12, 1 - at * at)));
    };
    // How each code's count and the INL at each transition scatter:
    // between the parts of the record (each part's deviation from its share,
    // scaled to the whole), or, without parts, as random samples do.
    std::vector<double> countVariance(range, NaN), inlVariance(range, NaN), countSeen(range, NaN),
        randomInlVariance(range, NaN);
    // The parts that hold samples, and each one's share of them.
    std::vector<const std::vector<int64_t>*> used;
    std::vector<double> shares;
    for (const auto& part : parts) {
        const auto size = double(std::accumulate(part.begin(), part.end(), int64_t(0)));
        if (part.size() == range && size > 0) {
            used.push_back(&part);
            shares.push_back(size / total);
        }
    }
    std::vector<double> below(used.size(), 0.0);
    // Each part's count below each transition less its share of the whole's.
    std::vector<std::vector<double>> partDeviation(used.size(), std::vector<double>(range, 0.0));
    double belowAll = 0;
    for (int k = lo; k <= hi; ++k) {
        const double count = double(d.Histogram[std::size_t(k)]);
        countSeen[std::size_t(k)] = count;
        if (used.size() >= 2) {
            double c = 0;
            for (std::size_t q = 0; q < used.size(); ++q) {
                partDeviation[q][std::size_t(k)] = below[q] - belowAll * shares[q];
                const double partCount = double((*used[q])[std::size_t(k)]);
                c += std::pow(partCount - count * shares[q], 2) / shares[q];
                below[q] += partCount;
            }
            countVariance[std::size_t(k)] = c / double(used.size() - 1);
        } else {
            countVariance[std::size_t(k)] = count;
        }
        // Random phases: the count below the transition is binomial. Evenly
        // spaced ones, each sample's noise its own, scatter no more than that.
        const double p = belowAll / total;
        randomInlVariance[std::size_t(k)] = total * p * (1 - p);
        belowAll += count;
    }
    // The INL scatters as the transitions do, in LSB, less what moves the
    // line through the end transitions with them (the clipped samples that
    // the end codes collect scatter most, and shift every transition alike).
    if (used.size() >= 2) {
        const int first = lo + 1, last = hi;
        for (std::size_t q = 0; q < used.size(); ++q) {
            const auto at = [&](int k) {
                return partDeviation[q][std::size_t(k)] / nominal(level[std::size_t(k)]);
            };
            const double from = at(first), to = at(last);
            for (int k = first; k <= last; ++k) {
                const double off =
                    at(k) - from - (to - from) * double(k - first) / double(last - first);
                double& variance = inlVariance[std::size_t(k)];
                variance =
                    (q == 0 ? 0.0 : variance) + off * off / shares[q] / double(used.size() - 1);
            }
        }
    }
    for (int k = lo + 1; k <= hi; ++k) {
        const double random =
            randomInlVariance[std::size_t(k)] / std::pow(nominal(level[std::size_t(k)]), 2);
        double& variance = inlVariance[std::size_t(k)];
        variance = used.size() >= 2 ? std::min(variance, random) : random;
    }
    const std::vector<double> pooledCountVariance = Pooled(countVariance, lo, hi);
    const std::vector<double> pooledCounts = Pooled(countSeen, lo, hi);
    const std::vector<double> pooledInlVariance = Pooled(inlVariance, lo + 1, hi);

    d.DnlBand.assign(range, NaN);
    std::vector<double> dnlSigma(range, NaN), inlSigma(range, NaN);
    d.DnlMin = d.InlMin = std::numeric_limits<double>::infinity();
    d.DnlMax = d.InlMax = -std::numeric_limits<double>::infinity();
    // A code no sample hit is missing only where a code of nominal width would
    // have had so many that none at all is unlikely for every code tested.
    const double significantlyMissing = std::log(double(std::max(hi - lo - 1, 1)) / 0.01);
    for (int k = lo + 1; k <= hi; ++k) {
        const double inl =
            (level[std::size_t(k)] - level[std::size_t(lo + 1)]) / width - (k - lo - 1);
        d.Inl[std::size_t(k)] = inl;
        d.InlMin = std::min(d.InlMin, inl);
        d.InlMax = std::max(d.InlMax, inl);
        // A transition is placed from the count below it: its scatter, over
        // the samples per LSB there.
        const int pooledFrom = std::max(lo + 1, k - Reach), pooledTo = std::min(hi, k + Reach);
        inlSigma[std::size_t(k)] = std::sqrt(
            std::max(pooledInlVariance[std::size_t(k)] / double(pooledTo - pooledFrom + 1), 0.0));
        d.InlUncertaintyLsb = std::max(d.InlUncertaintyLsb, Z99 * inlSigma[std::size_t(k)]);
        if (k == hi)
            break;
        const double dnl = (level[std::size_t(k + 1)] - level[std::size_t(k)]) / width - 1.0;
        d.Dnl[std::size_t(k)] = dnl;
        // The code's count scatters by the square root of what it holds, times
        // how the counts here scatter against random samples': a code twice as
        // wide, or half as fed, is known less well. A code not seen may hold
        // what a nominal one would; a missing one holds next to nothing.
        const double expected = nominal(level[std::size_t(k)]);
        const double dispersion =
            pooledCounts[std::size_t(k)] > 0
                ? pooledCountVariance[std::size_t(k)] / pooledCounts[std::size_t(k)]
                : 1.0;
        const double count = double(d.Histogram[std::size_t(k)]);
        // A missing code's DNL is -1: no sample says otherwise.
        const bool missing = count == 0 && expected >= significantlyMissing;
        const double held = missing ? 0.0 : std::max({count, expected, 1.0});
        dnlSigma[std::size_t(k)] = std::sqrt(dispersion * held) / expected;
        d.DnlBand[std::size_t(k)] = Z99 * dnlSigma[std::size_t(k)];
        d.DnlMin = std::min(d.DnlMin, dnl);
        d.DnlMax = std::max(d.DnlMax, dnl);
        if (count == 0)
            (missing ? d.MissingCodes : d.UnseenCodes).push_back(options.MinCode + k);
    }
    {
        double variance = 0, counts = 0;
        for (int k = lo + 1; k < hi; ++k) {
            variance += countVariance[std::size_t(k)];
            counts += double(d.Histogram[std::size_t(k)]);
        }
        d.CountDispersion = counts > 0 ? variance / counts : 1.0;
    }
    std::tie(d.DnlMinSpread, d.DnlMaxSpread) = ExtremeSpreads(d.Dnl, dnlSigma, lo + 1, hi - 1);
    std::tie(d.InlMinSpread, d.InlMaxSpread) = ExtremeSpreads(d.Inl, inlSigma, lo + 1, hi);
    // A ramp read as a sine (or the other way round) gives an INL of
    // hundreds of LSB; the other shape then fits far better.
    const InputShape other =
        options.Input == InputShape::Sine ? InputShape::Ramp : InputShape::Sine;
    const double otherInl = LargestInl(TransitionLevels(d.Histogram, lo, hi, total, other), lo, hi);
    const double inl = std::max(std::fabs(d.InlMin), std::fabs(d.InlMax));
    if (inl > 4.0 && inl > 10.0 * otherInl)
        d.InputNote = std::string("The histogram fits a ") +
                      (other == InputShape::Ramp ? "ramp (flat)" : "sine (a bathtub)") +
                      " far better than the " +
                      (options.Input == InputShape::Sine ? "sine" : "ramp") +
                      " chosen: the INL reads " + std::to_string(int(std::lround(inl))) +
                      " LSB, against " + std::to_string(int(std::lround(otherInl))) + " as a " +
                      (other == InputShape::Ramp ? "ramp" : "sine") + ". Choose the " +
                      (other == InputShape::Ramp ? "ramp" : "sine") + " input (--input " +
                      (other == InputShape::Ramp ? "ramp" : "sine") + ").";
    return d;
}

} // namespace analysis
