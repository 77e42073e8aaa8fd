#include "SineFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

namespace analysis {

namespace {

using Real = long double;
constexpr Real TwoPi = 2 * std::numbers::pi_v<long double>;
constexpr std::size_t MinimumFitSamples = 16;
// Sums are taken in double over a block and added up in long double: a
// million samples lose nothing to rounding, and the inner loop stays fast.
constexpr std::size_t Block = 256;
constexpr std::size_t FitInPartsAbove = 65536;

// cos and sin of 2 pi cycles * t, stepped sample by sample: exact at the start
// of each block (the phase reduced in long double, so thousands of periods
// lose no precision) and rotated in between.
class Rotor {
public:
    explicit Rotor(Real cycles) : FCycles(cycles) {
        const double step = double(TwoPi * (cycles - std::nearbyint(cycles)));
        FStepCos = std::cos(step);
        FStepSin = std::sin(step);
    }
    void Start(Real t) {
        const Real turns = FCycles * t;
        const double angle = double(TwoPi * (turns - std::nearbyint(turns)));
        Cos = std::cos(angle);
        Sin = std::sin(angle);
    }
    void Next() {
        const double c = Cos * FStepCos - Sin * FStepSin;
        Sin = Sin * FStepCos + Cos * FStepSin;
        Cos = c;
    }
    double Cos = 1.0;
    double Sin = 0.0;

private:
    Real FCycles;
    double FStepCos = 1.0;
    double FStepSin = 0.0;
};

// Solves g x = b by elimination with partial pivoting; none when g is singular
// to its precision.
template <int K>
std::optional<std::array<Real, K>> Solve(std::array<std::array<Real, K>, K> g,
                                         std::array<Real, K> b) {
    Real scale = 0;
    for (int i = 0; i < K; ++i)
        scale = std::max(scale, std::abs(g[i][i]));
    if (!(scale > 0))
        return std::nullopt;
    for (int col = 0; col < K; ++col) {
        int pivot = col;
        for (int row = col + 1; row < K; ++row)
            if (std::abs(g[row][col]) > std::abs(g[pivot][col]))
                pivot = row;
        if (!(std::abs(g[pivot][col]) > scale * 1e-17L))
            return std::nullopt;
        std::swap(g[col], g[pivot]);
        std::swap(b[col], b[pivot]);
        for (int row = col + 1; row < K; ++row) {
            const Real f = g[row][col] / g[col][col];
            for (int k = col; k < K; ++k)
                g[row][k] -= f * g[col][k];
            b[row] -= f * b[col];
        }
    }
    std::array<Real, K> x{};
    for (int row = K - 1; row >= 0; --row) {
        Real sum = b[row];
        for (int k = row + 1; k < K; ++k)
            sum -= g[row][k] * x[k];
        x[row] = sum / g[row][row];
    }
    return x;
}

// The record's sums at one frequency over the functions cos, sin, 1, tau cos
// and tau sin, tau the time from the record's middle in half records: the
// three-parameter fit takes the first three, the four-parameter step the
// derivative in frequency from the last two. Time from the middle keeps
// frequency and phase nearly independent.
struct Sums {
    std::array<std::array<Real, 5>, 5> Gram{};
    std::array<Real, 5> WithRecord{};
    Real RecordSquared = 0;
};

// Which samples the fit takes: all but those at or beside an end code that
// the record reaches, where the sine clips.
struct Kept {
    double Above = -std::numeric_limits<double>::infinity();
    double Below = std::numeric_limits<double>::infinity();
    bool operator()(double value) const { return value > Above && value < Below; }
};

Kept KeptOf(std::span<const double> samples, int minCode, int maxCode) {
    Kept kept;
    if (maxCode - minCode <= 2 * ClipGuardCodes + 2)
        return kept;
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    if (low != samples.end() && *low <= minCode + 0.5)
        kept.Above = minCode + ClipGuardCodes + 0.5;
    if (high != samples.end() && *high >= maxCode - 0.5)
        kept.Below = maxCode - ClipGuardCodes - 0.5;
    return kept;
}

class Record {
public:
    Record(std::span<const double> samples, double reference, Kept kept)
        : FSamples(samples), FReference(reference), FKept(kept),
          FMiddle(Real(samples.size() - 1) / 2),
          FHalf(std::max<Real>(1, Real(samples.size()) / 2)) {}

    std::size_t Size() const { return FSamples.size(); }
    Real Middle() const { return FMiddle; }
    Real Half() const { return FHalf; }

    Sums Take(Real cycles) const {
        Sums total;
        Rotor rotor(cycles);
        for (std::size_t first = 0; first < FSamples.size(); first += Block) {
            const std::size_t end = std::min(FSamples.size(), first + Block);
            double g[5][5] = {};
            double by[5] = {};
            double yy = 0;
            rotor.Start(Real(first) - FMiddle);
            const double middle = double(FMiddle), perHalf = double(1 / FHalf);
            for (std::size_t n = first; n < end; ++n, rotor.Next()) {
                if (!FKept(FSamples[n]))
                    continue;
                const double tau = (double(n) - middle) * perHalf;
                const double u[5] = {rotor.Cos, rotor.Sin, 1.0, tau * rotor.Cos, tau * rotor.Sin};
                const double y = FSamples[n] - FReference;
                for (int i = 0; i < 5; ++i) {
                    for (int j = i; j < 5; ++j)
                        g[i][j] += u[i] * u[j];
                    by[i] += u[i] * y;
                }
                yy += y * y;
            }
            for (int i = 0; i < 5; ++i) {
                for (int j = i; j < 5; ++j)
                    total.Gram[i][j] += g[i][j];
                total.WithRecord[i] += by[i];
            }
            total.RecordSquared += yy;
        }
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < i; ++j)
                total.Gram[i][j] = total.Gram[j][i];
        return total;
    }

    // Sum of squares of the record less the sine a cos + b sin + c.
    Real ResidualSquares(Real cycles, Real a, Real b, Real c) const {
        Real total = 0;
        Rotor rotor(cycles);
        for (std::size_t first = 0; first < FSamples.size(); first += Block) {
            const std::size_t end = std::min(FSamples.size(), first + Block);
            double sum = 0;
            rotor.Start(Real(first) - FMiddle);
            for (std::size_t n = first; n < end; ++n, rotor.Next()) {
                if (!FKept(FSamples[n]))
                    continue;
                const double r = FSamples[n] - FReference - double(a) * rotor.Cos -
                                 double(b) * rotor.Sin - double(c);
                sum += r * r;
            }
            total += sum;
        }
        return total;
    }

    // The Hann-windowed spectrum of the record, mean removed, at several
    // frequencies in one pass: where the tone lies near the start.
    std::vector<double> Magnitudes(const std::vector<Real>& cycles, Real mean) const {
        const std::size_t k = cycles.size();
        std::vector<Rotor> rotors;
        for (Real c : cycles)
            rotors.emplace_back(c);
        Rotor window(1 / Real(FSamples.size()));
        std::vector<std::complex<Real>> withRecord(k), withOne(k);
        std::vector<std::complex<double>> blockRecord(k), blockOne(k);
        for (std::size_t first = 0; first < FSamples.size(); first += Block) {
            const std::size_t end = std::min(FSamples.size(), first + Block);
            std::fill(blockRecord.begin(), blockRecord.end(), 0.0);
            std::fill(blockOne.begin(), blockOne.end(), 0.0);
            for (Rotor& r : rotors)
                r.Start(Real(first) - FMiddle);
            window.Start(Real(first));
            for (std::size_t n = first; n < end; ++n, window.Next()) {
                const double w = FKept(FSamples[n]) ? 0.5 - 0.5 * window.Cos : 0.0;
                const double y = FSamples[n] - FReference;
                for (std::size_t i = 0; i < k; ++i) {
                    const std::complex<double> e(rotors[i].Cos, -rotors[i].Sin);
                    blockRecord[i] += w * y * e;
                    blockOne[i] += w * e;
                    rotors[i].Next();
                }
            }
            for (std::size_t i = 0; i < k; ++i) {
                withRecord[i] += std::complex<Real>(blockRecord[i]);
                withOne[i] += std::complex<Real>(blockOne[i]);
            }
        }
        std::vector<double> magnitude(k);
        for (std::size_t i = 0; i < k; ++i)
            magnitude[i] = double(std::abs(withRecord[i] - (mean - FReference) * withOne[i]));
        return magnitude;
    }

private:
    std::span<const double> FSamples;
    double FReference;
    Kept FKept;
    Real FMiddle;
    Real FHalf;
};

struct ThreeParameters {
    Real A = 0, B = 0, C = 0;
    Real Squares = 0; // of the residual, from the sums
};

std::optional<ThreeParameters> FitAtFrequency(const Sums& s) {
    std::array<std::array<Real, 3>, 3> g{};
    std::array<Real, 3> b{};
    for (int i = 0; i < 3; ++i) {
        b[i] = s.WithRecord[i];
        for (int j = 0; j < 3; ++j)
            g[i][j] = s.Gram[i][j];
    }
    const auto x = Solve<3>(g, b);
    if (!x)
        return std::nullopt;
    const Real squares = s.RecordSquared - ((*x)[0] * b[0] + (*x)[1] * b[1] + (*x)[2] * b[2]);
    return ThreeParameters{(*x)[0], (*x)[1], (*x)[2], std::max<Real>(0, squares)};
}

// The normal equations of the fit linearised in frequency about the sine
// a cos + b sin: unknowns A, B, C and the step in cycles per half record
// (the derivative column is tau (-a sin + b cos) times 2 pi).
void LinearisedSystem(const Sums& s, Real a, Real b, std::array<std::array<Real, 4>, 4>& g,
                      std::array<Real, 4>& rhs) {
    // d = -a * (tau sin) + b * (tau cos), scaled by 2 pi.
    const std::array<Real, 5> d{0, 0, 0, TwoPi * b, -TwoPi * a};
    auto dot = [&s](const std::array<Real, 5>& x, int basis) {
        Real sum = 0;
        for (int k = 0; k < 5; ++k)
            sum += x[k] * s.Gram[k][basis];
        return sum;
    };
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            g[i][j] = s.Gram[i][j];
        g[i][3] = g[3][i] = dot(d, i);
        rhs[i] = s.WithRecord[i];
    }
    Real dd = 0, dy = 0;
    for (int k = 0; k < 5; ++k) {
        dd += d[k] * dot(d, k);
        dy += d[k] * s.WithRecord[k];
    }
    g[3][3] = dd;
    rhs[3] = dy;
}

std::optional<std::array<std::array<Real, 4>, 4>>
Inverse(const std::array<std::array<Real, 4>, 4>& g) {
    std::array<std::array<Real, 4>, 4> inverse{};
    for (int col = 0; col < 4; ++col) {
        std::array<Real, 4> unit{};
        unit[col] = 1;
        const auto x = Solve<4>(g, unit);
        if (!x)
            return std::nullopt;
        for (int row = 0; row < 4; ++row)
            inverse[row][col] = (*x)[row];
    }
    return inverse;
}

SineFit Refused(SineFit fit, std::string reason) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    fit.Error = std::move(reason);
    fit.AmplitudeCodes = fit.OffsetCodes = fit.FrequencyHz = fit.PhaseRad = nan;
    fit.AmplitudeSigma = fit.OffsetSigma = fit.FrequencySigma = fit.PhaseSigma = nan;
    fit.ResidualRmsCodes = fit.SinadDb = fit.EnobBits = nan;
    return fit;
}

std::string Number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Where the tone lies within a few bins of the start: the Hann-windowed
// spectrum's largest value among whole bins either side, refined by a
// parabola through it and its neighbours. A start off by a bin or two would
// otherwise leave the fit on a side lobe.
Real Located(const Record& record, Real startCycles, Real mean) {
    const Real bin = 1 / Real(record.Size());
    std::vector<Real> cycles;
    std::vector<int> offsets;
    for (int k = -3; k <= 3; ++k) {
        const Real c = startCycles + k * bin;
        if (c > 0 && c < 0.5) {
            cycles.push_back(c);
            offsets.push_back(k);
        }
    }
    const std::vector<double> m = record.Magnitudes(cycles, mean);
    const std::size_t peak = std::size_t(std::max_element(m.begin(), m.end()) - m.begin());
    Real shift = 0;
    if (peak > 0 && peak + 1 < m.size() && offsets[peak + 1] - offsets[peak - 1] == 2) {
        const double left = m[peak - 1], centre = m[peak], right = m[peak + 1];
        const double curve = left - 2 * centre + right;
        if (curve < 0)
            shift = std::clamp(0.5 * (left - right) / curve, -0.5, 0.5);
    }
    return cycles[peak] + shift * bin;
}

// "0, 1 and 4094, 4095": the codes left out, at the ends the record reaches.
std::string ClippedCodes(const Kept& kept, int minCode, int maxCode) {
    const auto codes = [](int from, int to) {
        std::string text;
        for (int code = from; code <= to; ++code)
            text += (code == from ? "" : ", ") + std::to_string(code);
        return text;
    };
    std::string text;
    if (std::isfinite(kept.Above))
        text = codes(minCode, minCode + ClipGuardCodes);
    if (std::isfinite(kept.Below))
        text += (text.empty() ? "" : " and ") + codes(maxCode - ClipGuardCodes, maxCode);
    return text;
}

} // namespace

SineFit FitSine(std::span<const double> samples, const SineFitOptions& options) {
    SineFit fit;
    fit.Samples = samples.size();
    const double rate = options.SampleRate;
    if (samples.size() < MinimumFitSamples)
        return Refused(fit, "The record holds " + std::to_string(samples.size()) +
                                " samples; the sine fit needs at least " +
                                std::to_string(MinimumFitSamples) + ".");
    if (!(rate > 0) || !std::isfinite(rate))
        return Refused(fit, "No sample rate to fit the sine at.");
    if (!(options.StartHz > 0) || !(options.StartHz < rate / 2))
        return Refused(fit, "No frequency to start the sine fit from: it needs the spectrum's "
                            "fundamental, above 0 and below half the sample rate.");
    const Kept kept = KeptOf(samples, options.MinCode, options.MaxCode);
    Real sum = 0;
    std::size_t taken = 0;
    for (std::size_t first = 0; first < samples.size(); first += Block) {
        double block = 0;
        for (std::size_t n = first; n < std::min(samples.size(), first + Block); ++n) {
            if (!std::isfinite(samples[n]))
                return Refused(fit, "The record holds a value that is not a number.");
            if (kept(samples[n])) {
                block += samples[n];
                ++taken;
            }
        }
        sum += block;
    }
    fit.Samples = taken;
    fit.ClippedSamples = samples.size() - taken;
    fit.ClippedCodes = ClippedCodes(kept, options.MinCode, options.MaxCode);
    if (taken < MinimumFitSamples)
        return Refused(fit, "Only " + std::to_string(taken) + " of the " +
                                std::to_string(samples.size()) +
                                " samples lie away from the end codes, where the sine clips; the "
                                "sine fit needs at least " +
                                std::to_string(MinimumFitSamples) + ".");
    const Real mean = sum / Real(taken);
    const Record record(samples, double(mean), kept);

    // A long record's bins are finer than any start can hit: its first part,
    // fitted first, gives a start within a small part of a bin.
    double startHz = options.StartHz;
    if (samples.size() > FitInPartsAbove) {
        const SineFit part = FitSine(samples.first(samples.size() / 16), options);
        if (part.Error.empty())
            startHz = part.FrequencyHz;
    }
    // Frequency as cycles per sample; steps are found in cycles per half record.
    Real cycles = Located(record, Real(startHz) / Real(rate), mean);
    struct Best {
        Real Cycles = 0;
        ThreeParameters Fit;
        Sums At;
    };
    std::optional<Best> best;
    Real step = 0;
    bool converged = false;
    for (fit.Iterations = 1; fit.Iterations <= options.MaxIterations; ++fit.Iterations) {
        const Sums sums = record.Take(cycles);
        const auto three = FitAtFrequency(sums);
        const bool worse = !three || (best && three->Squares > best->Fit.Squares * (1 + 1e-12L));
        if (worse) {
            // Gauss-Newton overshot: go back half the way from the best.
            if (!best)
                break;
            step /= 2;
            cycles = best->Cycles + step;
            if (std::abs(step) <= std::abs(best->Cycles) * 1e-15L) {
                converged = true;
                break;
            }
            continue;
        }
        best = Best{cycles, *three, sums};
        std::array<std::array<Real, 4>, 4> g{};
        std::array<Real, 4> rhs{};
        LinearisedSystem(sums, three->A, three->B, g, rhs);
        const auto x = Solve<4>(g, rhs);
        const auto inverse = Inverse(g);
        if (!x || !inverse)
            break;
        step = (*x)[3] / record.Half();
        if (!std::isfinite(double(step)))
            break;
        // A step the record cannot tell from none (a thousandth of the
        // frequency's standard error), or at the limit of the arithmetic.
        const Real variance = three->Squares / Real(taken - 4);
        const Real sigma =
            std::sqrt(std::max<Real>(0, variance * (*inverse)[3][3])) / record.Half();
        if (std::abs(step) <= std::max(sigma * 1e-3L, cycles * 1e-13L)) {
            converged = true;
            break;
        }
        while (!(cycles + step > 0 && cycles + step < 0.5))
            step /= 2;
        cycles += step;
    }
    if (!best)
        return Refused(fit, "The sine fit cannot be solved: the frequency is too near 0 or half "
                            "the sample rate for the record's length.");
    fit.Iterations = std::min(fit.Iterations, options.MaxIterations);

    const Real a = best->Fit.A, b = best->Fit.B;
    const Real squares = record.ResidualSquares(best->Cycles, a, b, best->Fit.C);
    const Real amplitude = std::hypot(a, b);
    const Real rms = std::sqrt(squares / Real(taken));
    fit.AmplitudeCodes = double(amplitude);
    fit.OffsetCodes = double(mean + best->Fit.C);
    fit.FrequencyHz = double(best->Cycles * Real(rate));
    fit.ResidualRmsCodes = double(rms);
    if (!(amplitude / std::sqrt(Real(2)) > rms))
        return Refused(fit, "No sine: the fitted sine's rms amplitude (" +
                                Number(double(amplitude / std::sqrt(Real(2))), 3) +
                                " codes) is not above the rms of what it leaves (" +
                                Number(double(rms), 3) + " codes).");
    if (!converged)
        return Refused(fit, "The sine fit did not converge within " +
                                std::to_string(options.MaxIterations) + " iterations.");

    // a cos(w t) + b sin(w t) = R cos(w t + phase), t from the middle; the
    // first sample lies Middle samples before it.
    const Real middlePhase = std::atan2(-b, a);
    fit.PhaseRad =
        double(std::remainder(middlePhase - TwoPi * best->Cycles * record.Middle(), TwoPi));

    // Standard errors: the residual's variance times (J^T J)^-1, carried to
    // amplitude, phase at the first sample and frequency in Hz.
    std::array<std::array<Real, 4>, 4> g{};
    std::array<Real, 4> rhs{};
    LinearisedSystem(best->At, a, b, g, rhs);
    if (const auto inverse = Inverse(g)) {
        const Real variance = squares / Real(taken - 4);
        auto spread = [&](const std::array<Real, 4>& gradient) {
            Real v = 0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    v += gradient[i] * (*inverse)[i][j] * gradient[j];
            return double(std::sqrt(std::max<Real>(0, v * variance)));
        };
        const Real r2 = amplitude * amplitude;
        // The fourth unknown is cycles per half record: Hz = it * rate / Half.
        const Real perHz = Real(rate) / record.Half();
        fit.AmplitudeSigma = spread({a / amplitude, b / amplitude, 0, 0});
        fit.OffsetSigma = spread({0, 0, 1, 0});
        fit.FrequencySigma = spread({0, 0, 0, perHz});
        fit.PhaseSigma = spread({b / r2, -a / r2, 0, -TwoPi * record.Middle() / record.Half()});
    }
    const double rmsAmplitude = double(amplitude / std::sqrt(Real(2)));
    fit.SinadDb = 20 * std::log10(rmsAmplitude / double(rms));
    fit.EnobBits = std::log2(2 * options.FullScale / (double(rms) * std::sqrt(12.0)));
    return fit;
}

SineFit FitSineFromSpectrum(std::span<const double> samples, const Spectrum& spectrum,
                            double fullScale) {
    const double start = spectrum.Error.empty() ? spectrum.FundamentalHz : spectrum.PeakHz;
    if (!(std::isfinite(start) && start > 0)) {
        SineFit fit;
        fit.Samples = samples.size();
        return Refused(fit, "No fundamental to start from: the spectrum gave none.");
    }
    SineFitOptions options;
    options.SampleRate = spectrum.SampleRate;
    options.StartHz = start;
    options.FullScale = fullScale;
    options.MinCode = spectrum.MinCode;
    options.MaxCode = spectrum.MaxCode;
    return FitSine(samples, options);
}

std::string ClipNote(std::size_t clipped, std::size_t samples, const std::string& codes) {
    if (clipped == 0)
        return {};
    return "The sine clips: " + std::to_string(clipped) + " of " + std::to_string(samples) +
           " samples lie at or beside the end codes (" + codes +
           ") and are left out of the fit, so its amplitude is the sine's, not the clipped "
           "record's.";
}

std::string ClipNote(const SineFit& fit) {
    return ClipNote(fit.ClippedSamples, fit.Samples + fit.ClippedSamples, fit.ClippedCodes);
}

double FittedValue(const SineFit& fit, double sampleRate, double n) {
    const Real turns = Real(fit.FrequencyHz) * Real(n) / Real(sampleRate);
    const Real angle = TwoPi * (turns - std::nearbyint(turns)) + Real(fit.PhaseRad);
    return fit.AmplitudeCodes * double(std::cos(angle)) + fit.OffsetCodes;
}

} // namespace analysis
