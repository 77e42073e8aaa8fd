#include "CodeDensity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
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

std::string DnlUncertaintyNote(const CodeDensity& density, const CodeDensityOptions& options) {
    constexpr double Goal = 0.2;
    char uncertainty[32];
    std::snprintf(uncertainty, sizeof uncertainty, "%.2f", density.DnlUncertaintyLsb);
    const double needed =
        std::round(SamplesForDnlUncertainty(options.Input, options.Bits(), Goal) / 1000) * 1000;
    return Grouped(double(density.Samples)) + " samples leave the DNL uncertain by \u00b1" +
           uncertainty +
           " LSB (99 % confidence): the DNL, INL and missing codes mean little. \u00b10.2 LSB "
           "needs about " +
           Grouped(needed) + " samples of a " +
           (options.Input == InputShape::Sine ? "sine" : "ramp") + ".";
}

CodeDensity AnalyzeCodeDensity(std::span<const int> codes, const CodeDensityOptions& options) {
    std::vector<int64_t> histogram;
    if (options.MaxCode - options.MinCode >= 2) {
        histogram.assign(std::size_t(options.MaxCode - options.MinCode + 1), 0);
        for (int code : codes)
            ++histogram[std::size_t(std::clamp(code, options.MinCode, options.MaxCode) -
                                    options.MinCode)];
    }
    return AnalyzeCodeDensity(std::move(histogram), codes.size(), options);
}

CodeDensity AnalyzeCodeDensity(std::vector<int64_t> histogram, std::size_t samples,
                               const CodeDensityOptions& options) {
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
    d.DnlBand.assign(range, NaN);
    d.DnlMin = d.InlMin = std::numeric_limits<double>::infinity();
    d.DnlMax = d.InlMax = -std::numeric_limits<double>::infinity();
    for (int k = lo + 1; k <= hi; ++k) {
        const double inl =
            (level[std::size_t(k)] - level[std::size_t(lo + 1)]) / width - (k - lo - 1);
        d.Inl[std::size_t(k)] = inl;
        d.InlMin = std::min(d.InlMin, inl);
        d.InlMax = std::max(d.InlMax, inl);
        // A transition placed from the share p below it scatters as the
        // binomial share does, carried through the input's shape.
        const double p = std::clamp((options.Input == InputShape::Sine
                                         ? std::acos(-level[std::size_t(k)]) / std::numbers::pi
                                         : level[std::size_t(k)]),
                                    0.0, 1.0);
        const double slope = options.Input == InputShape::Sine
                                 ? std::numbers::pi * std::sin(std::numbers::pi * p)
                                 : 1.0;
        d.InlUncertaintyLsb =
            std::max(d.InlUncertaintyLsb, Z99 * slope * std::sqrt(p * (1 - p) / total) / width);
        if (k == hi)
            break;
        const double dnl = (level[std::size_t(k + 1)] - level[std::size_t(k)]) / width - 1.0;
        d.Dnl[std::size_t(k)] = dnl;
        // The code's own count scatters as its square root: a code twice as
        // wide, or half as fed, is known less well.
        const double count = std::max<double>(1.0, double(d.Histogram[std::size_t(k)]));
        d.DnlBand[std::size_t(k)] = Z99 * std::max(1.0 + dnl, 0.0) / std::sqrt(count);
        d.DnlMin = std::min(d.DnlMin, dnl);
        d.DnlMax = std::max(d.DnlMax, dnl);
        if (d.Histogram[std::size_t(k)] == 0)
            d.MissingCodes.push_back(options.MinCode + k);
    }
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
