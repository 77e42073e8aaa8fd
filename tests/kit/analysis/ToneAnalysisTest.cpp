// Spectrum figures of synthetic records against what the records were made
// with, and against an independent computation: a plain DFT for the plotted
// levels, a least-squares fit of the tones for the figures.
#include "ToneAnalysis.h"
#include "SyntheticRecords.h"

#include <gtest/gtest.h>

#include <complex>
#include <optional>

namespace {

using analysis::AnalyzeSpectrum;
using analysis::WindowKind;
using synthetic::SineRecipe;

// The sample rate in Hz handed to the analysis. A record of 8192 samples then has bins of 6000 /
// 8192 = 0.732 Hz, so a tone of c cycles per record lies at c * 0.732 Hz.
constexpr double Fs = 6000.0;

// For ratios of powers. Ratios of amplitudes are converted with 20 * log10 where they occur,
// because power goes as the amplitude squared.
double Db(double ratio) {
    return 10 * std::log10(ratio);
}

// Signal to noise of a sine of amplitude a (codes) with Gaussian noise of
// sigma LSB, quantised to whole codes.
double SnrOf(double a, double sigma) {
    // A sine has mean power a² / 2. Rounding to whole codes adds an error spread evenly over one
    // LSB, with variance 1/12, which adds to the Gaussian variance because the two are taken as
    // independent.
    return Db(a * a / 2 / (sigma * sigma + 1.0 / 12));
}

struct SpectrumCase {
    const char* name;
    SineRecipe recipe;
    WindowKind window;
    // An empty figure is not checked in that case; it does not mean that the analysis should leave
    // the figure out.
    std::optional<double> snr, sinad, enob, thd, sfdr;
    double tolerance; // dB; bits for ENOB are a sixth of it
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SpectrumCase. Failure messages then show the case's name instead of its raw bytes.
void PrintTo(const SpectrumCase& c, std::ostream* os) {
    *os << c.name;
}

class SpectrumFigures : public testing::TestWithParam<SpectrumCase> {};

TEST_P(SpectrumFigures, MatchTheRecordsMaking) {
    const SpectrumCase& c = GetParam();
    const auto record = synthetic::Quantised(synthetic::Sine(c.recipe));
    analysis::SpectrumOptions options;
    options.SampleRate = Fs;
    options.Window = c.window;
    const auto s = AnalyzeSpectrum(record, options);
    // Stops here on an error, since the figures may then be NaN and each later check would fail
    // without saying why.
    ASSERT_TRUE(s.Error.empty()) << s.Error;
    // A twentieth of a bin is tighter than picking the highest bin allows: at 1001.37 cycles the
    // nearest bin centre is 0.37 bins away, so the frequency must be interpolated.
    EXPECT_NEAR(s.FundamentalHz, c.recipe.Cycles * Fs / double(c.recipe.Samples), 0.05 * s.BinHz);
    EXPECT_NEAR(s.FundamentalDbfs, 20 * std::log10(c.recipe.Amplitude / synthetic::FullScale),
                0.05);
    if (c.snr) {
        EXPECT_NEAR(s.SnrDb, *c.snr, c.tolerance);
    }
    if (c.sinad) {
        EXPECT_NEAR(s.SinadDb, *c.sinad, c.tolerance);
    }
    if (c.enob) {
        // One bit is worth 6.02 dB, so a tolerance of 0.2 dB becomes 0.033 bits, plus 0.01 for the
        // rounded constants.
        EXPECT_NEAR(s.EnobBits, *c.enob, c.tolerance / 6.02 + 0.01);
    }
    if (c.thd) {
        EXPECT_NEAR(s.ThdDb, *c.thd, c.tolerance);
    }
    if (c.sfdr) {
        EXPECT_NEAR(s.SfdrDbc, *c.sfdr, c.tolerance);
    }
    // SINAD counts the harmonics on top of the noise, so it cannot exceed SNR. The margin covers
    // rounding when the two are equal.
    EXPECT_LE(s.SinadDb, s.SnrDb + 1e-9);
}

constexpr double Ideal12 = 6.02 * 12 + 1.76;
// 2000² / 2 over 9 + 1/12 gives about 53.4 dB.
const double NoisySnr = SnrOf(2000, 3.0);

// The values after the window are SNR, SINAD, ENOB, THD, SFDR and the tolerance, in that order. In
// the harmonic cases the one harmonic is also the largest spur, so THD of -70 dB and SFDR of 70 dB
// describe the same tone. Names become test names and must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Records, SpectrumFigures,
    testing::Values(
        SpectrumCase{"CoherentFullScale12Bits", SineRecipe{}, WindowKind::Rectangular, Ideal12,
                     Ideal12, 12.0, std::nullopt, std::nullopt, 0.2},
        SpectrumCase{"CoherentFullScaleBlackmanHarris", SineRecipe{}, WindowKind::BlackmanHarris4,
                     Ideal12, Ideal12, 12.0, std::nullopt, std::nullopt, 0.2},
        SpectrumCase{"NonCoherentBlackmanHarris", SineRecipe{.Cycles = 1001.37},
                     WindowKind::BlackmanHarris4, Ideal12, Ideal12, 12.0, std::nullopt,
                     std::nullopt, 0.5},
        SpectrumCase{"GaussianNoise", SineRecipe{.Amplitude = 2000, .NoiseLsb = 3.0},
                     WindowKind::Rectangular, NoisySnr, NoisySnr, std::nullopt, std::nullopt,
                     std::nullopt, 0.3},
        SpectrumCase{"GaussianNoiseNonCoherent",
                     SineRecipe{.Cycles = 700.61, .Amplitude = 2000, .NoiseLsb = 3.0},
                     WindowKind::BlackmanHarris4, NoisySnr, NoisySnr, std::nullopt, std::nullopt,
                     std::nullopt, 0.5},
        SpectrumCase{
            "SecondHarmonicCoherent", SineRecipe{.Amplitude = 1800, .Harmonics = {{2, -70}}},
            WindowKind::Rectangular, std::nullopt, std::nullopt, std::nullopt, -70.0, 70.0, 0.5},
        SpectrumCase{"SecondHarmonicNonCoherent",
                     SineRecipe{.Cycles = 1234.56, .Amplitude = 1800, .Harmonics = {{2, -70}}},
                     WindowKind::BlackmanHarris4, std::nullopt, std::nullopt, std::nullopt, -70.0,
                     70.0, 0.5},
        SpectrumCase{"SecondHarmonicHann", SineRecipe{.Amplitude = 1800, .Harmonics = {{2, -70}}},
                     WindowKind::Hann, std::nullopt, std::nullopt, std::nullopt, -70.0, 70.0, 0.5}),
    [](const testing::TestParamInfo<SpectrumCase>& info) { return info.param.name; });

TEST(Spectrum, HarmonicPastNyquistIsFoundAtItsFoldedFrequency) {
    // 2200 Hz at 6 ksps: the 3rd harmonic, 6600 Hz, folds to 600 Hz. A little
    // noise keeps the quantising error from having odd harmonics of its own.
    SineRecipe recipe{
        .Cycles = 2200.0 * 8192 / Fs, .Amplitude = 1800, .Harmonics = {{3, -60}}, .NoiseLsb = 0.5};
    analysis::SpectrumOptions options;
    options.SampleRate = Fs;
    const auto s = AnalyzeSpectrum(synthetic::Quantised(synthetic::Sine(recipe)), options);
    // The default options give five harmonics. They start at the 2nd, so index 1 holds the 3rd;
    // the assertion also guards the indexing below.
    ASSERT_EQ(s.HarmonicTones.size(), 5u);
    const analysis::HarmonicTone& third = s.HarmonicTones[1];
    EXPECT_EQ(third.Order, 3);
    EXPECT_NEAR(third.Hz, 600.0, 0.5);
    EXPECT_NEAR(third.Dbc, -60.0, 0.5);
    // 6000 - 4400 = 1600 Hz.
    EXPECT_NEAR(s.HarmonicTones[0].Hz, 1600.0, 0.5); // 4400 Hz folds too
    EXPECT_NEAR(s.ThdDb, -60.0, 0.5);
    EXPECT_NEAR(s.SfdrDbc, 60.0, 0.5);
    EXPECT_NEAR(s.SpurHz, 600.0, s.BinHz);
    EXPECT_EQ(s.Use[std::size_t(third.Bin)], analysis::BinUse::Harmonic);
    // Levels are relative to full scale, not to the fundamental: -60 dBc under a fundamental at
    // -1.1 dBFS gives about -61.1 dBFS. The folded tone lies at bin 819.2, so its highest bin
    // reads slightly under the peak, hence the wider tolerance.
    EXPECT_NEAR(s.LevelDbfs[std::size_t(third.Bin)], -60 + 20 * std::log10(1800.0 / 2048), 1.0);
}

TEST(Spectrum, NoiseFloorIsPerBinNotTheSnr) {
    SineRecipe recipe{.Amplitude = 2000, .NoiseLsb = 3.0};
    analysis::SpectrumOptions options;
    options.SampleRate = Fs;
    options.Window = WindowKind::Rectangular;
    const auto s = AnalyzeSpectrum(synthetic::Quantised(synthetic::Sine(recipe)), options);
    // The noise power spreads over N/2 bins.
    const double perBin = (9.0 + 1.0 / 12) / (8192 / 2);
    // About -89.8 dBFS, from 9.083 / 4096 over the full-scale sine power 2048² / 2.
    EXPECT_NEAR(s.NoiseFloorDbfs, Db(perBin / (2048.0 * 2048 / 2)), 0.3);
    // Spreading over 4096 bins lowers the floor by 36 dB against the total noise. The margin of 30
    // dB fails an analysis that reports the total as the floor.
    EXPECT_LT(s.NoiseFloorDbfs, -s.SnrDb - 30);
}

TEST(Spectrum, RecordsWithoutAMeasurableToneGiveNoFigures) {
    analysis::SpectrumOptions options;
    std::vector<double> record(31, 100.0);
    EXPECT_FALSE(AnalyzeSpectrum(record, options).Error.empty());
    // The fill value applies only to the added samples. It equals the old ones, so the record
    // stays constant and holds nothing but DC.
    record.resize(64, 100.0);
    auto s = AnalyzeSpectrum(record, options);
    EXPECT_FALSE(s.Error.empty());
    EXPECT_TRUE(std::isnan(s.SnrDb));
    // Two periods fall inside the Blackman-Harris window's DC lobe, not the
    // rectangular window's.
    record = synthetic::Quantised(synthetic::Sine(SineRecipe{.Samples = 64, .Cycles = 2}));
    s = AnalyzeSpectrum(record, options);
    EXPECT_NE(s.Error.find("too few of its periods"), std::string::npos) << s.Error;
    EXPECT_TRUE(std::isnan(s.FundamentalHz));
    options.Window = WindowKind::Rectangular;
    s = AnalyzeSpectrum(record, options);
    EXPECT_TRUE(s.Error.empty()) << s.Error;
    // This test leaves SampleRate at its default, so the expected frequency is taken from the
    // options and not from Fs.
    EXPECT_NEAR(s.FundamentalHz, 2 * options.SampleRate / 64, 1e-6);
}

// ---- Independent computations ---------------------------------------------

// The 4-term Blackman-Harris window straight from its coefficients.
double BlackmanHarris(std::size_t n, std::size_t size) {
    // Dividing by size, not size - 1, gives the periodic form of the window, whose mean over the
    // record is its first coefficient, 0.35875.
    const double t = 2 * std::numbers::pi * double(n) / double(size);
    return 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
}

// Least-squares fit of DC and the cosine and sine of each harmonic at a known
// frequency; returns the amplitude of each order and the residual's mean square.
struct ToneFit {
    std::vector<double> Amplitude; // index = order, 1 = fundamental
    double ResidualPower = 0;
};

// Builds the normal equations of the fit, solves them, then passes over the record again for the
// residual. The frequency is given as cycles per record and is not fitted, so an error in it would
// end up in ResidualPower.
ToneFit FitTones(const std::vector<double>& x, double cycles, int orders) {
    const std::size_t n = x.size();
    const int m = 1 + 2 * orders;
    auto basis = [&](int j, std::size_t i) {
        if (j == 0)
            return 1.0;
        // Column 0 is DC; after it come a cosine and a sine for each order. Columns 3 and 4 both
        // give order 2, the odd one being the cosine.
        const int order = (j + 1) / 2;
        const double phase = 2 * std::numbers::pi * cycles * order * double(i) / double(n);
        return j % 2 ? std::cos(phase) : std::sin(phase);
    };
    // The extra last column holds the right-hand side, so elimination carries it along with the
    // matrix.
    std::vector<std::vector<double>> a(m, std::vector<double>(m + 1, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (int r = 0; r < m; ++r) {
            const double br = basis(r, i);
            for (int c = 0; c < m; ++c)
                a[r][c] += br * basis(c, i);
            a[r][m] += br * x[i];
        }
    for (int col = 0; col < m; ++col) { // Gauss-Jordan; the matrix is well conditioned
        for (int r = 0; r < m; ++r) {
            if (r == col)
                continue;
            // There is no row exchange, so each diagonal element must be nonzero. A harmonic
            // exactly at half the sample rate would break this, as its sine column vanishes.
            const double f = a[r][col] / a[col][col];
            for (int c = col; c <= m; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    std::vector<double> coef(m);
    for (int r = 0; r < m; ++r)
        coef[r] = a[r][m] / a[r][r];
    ToneFit fit;
    fit.Amplitude.assign(orders + 1, 0.0);
    // The root of the squared cosine and sine parts does not depend on the tone's phase. Index 0
    // stays zero; DC is fitted but not reported.
    for (int order = 1; order <= orders; ++order)
        fit.Amplitude[order] = std::hypot(coef[2 * order - 1], coef[2 * order]);
    for (std::size_t i = 0; i < n; ++i) {
        double model = 0;
        for (int j = 0; j < m; ++j)
            model += coef[j] * basis(j, i);
        fit.ResidualPower += (x[i] - model) * (x[i] - model) / double(n);
    }
    return fit;
}

struct IndependentCase {
    const char* name;
    double cycles;
    WindowKind window;
};

class AgreesWithDefinitions : public testing::TestWithParam<IndependentCase> {};

TEST_P(AgreesWithDefinitions, PlainDftAndToneFit) {
    const IndependentCase& c = GetParam();
    const SineRecipe recipe{.Samples = 4096,
                            .Cycles = c.cycles,
                            .Amplitude = 1500,
                            .Harmonics = {{2, -50}, {3, -56}},
                            .NoiseLsb = 1.5};
    const std::vector<double> record = synthetic::Quantised(synthetic::Sine(recipe));
    analysis::SpectrumOptions options;
    options.SampleRate = Fs;
    options.Window = c.window;
    // Limits the analysis to the 2nd and 3rd harmonics, the same orders the fit below covers. With
    // more, THD would include tones that the fit leaves in its residual.
    options.Harmonics = 2;
    const auto s = AnalyzeSpectrum(record, options);
    ASSERT_TRUE(s.Error.empty()) << s.Error;

    // Plain DFT of the windowed record: a tone's peak bin reads its amplitude.
    const std::size_t n = record.size();
    double mean = 0;
    for (double v : record)
        mean += v / double(n);
    std::vector<double> w(n, 1.0);
    // Other kinds keep weights of one, which is right only for the rectangular window.
    if (c.window == WindowKind::BlackmanHarris4)
        for (std::size_t i = 0; i < n; ++i)
            w[i] = BlackmanHarris(i, n);
    double gain = 0;
    for (double v : w)
        gain += v / double(n);
    ASSERT_EQ(s.LevelDbfs.size(), n / 2 + 1);
    // DC and the bin at half the sample rate are left out, because the factor of 2 below does not
    // hold for them. Every seventh bin keeps the direct sum, n terms per bin, affordable.
    for (std::size_t k = 1; k < n / 2; k += 7) {
        std::complex<double> sum;
        // Reducing k * i modulo n in integers leaves the angle unchanged but below one turn, so
        // the cosine and sine keep their precision.
        for (std::size_t i = 0; i < n; ++i)
            sum += (record[i] - mean) * w[i] *
                   std::polar(1.0, -2 * std::numbers::pi * double(k * i % n) / double(n));
        // Half of a real tone's amplitude sits at the negative frequency, hence the 2. Dividing by
        // the window's mean undoes its attenuation.
        const double amplitude = 2 * std::abs(sum) / (double(n) * gain);
        EXPECT_NEAR(s.LevelDbfs[k], 20 * std::log10(amplitude / 2048), 1e-6) << "bin " << k;
    }

    // Tone fit at the known frequency: the figures by their definitions.
    const ToneFit fit = FitTones(record, c.cycles, 3);
    const double fundamental = fit.Amplitude[1] * fit.Amplitude[1] / 2;
    const double harmonics =
        (fit.Amplitude[2] * fit.Amplitude[2] + fit.Amplitude[3] * fit.Amplitude[3]) / 2;
    EXPECT_NEAR(s.FundamentalDbfs, Db(fundamental / (2048.0 * 2048 / 2)), 0.05);
    // The fitted harmonics are not in the residual, so it serves as the noise alone. SINAD adds
    // them back.
    EXPECT_NEAR(s.SnrDb, Db(fundamental / fit.ResidualPower), 0.3);
    EXPECT_NEAR(s.SinadDb, Db(fundamental / (fit.ResidualPower + harmonics)), 0.3);
    EXPECT_NEAR(s.ThdDb, Db(harmonics / fundamental), 0.3);
    // The 2nd harmonic, at -50 dBc, is stronger than the 3rd at -56, so it sets SFDR.
    EXPECT_NEAR(s.SfdrDbc, Db(fundamental / (fit.Amplitude[2] * fit.Amplitude[2] / 2)), 0.5);
    EXPECT_NEAR(s.EnobBits, (Db(fundamental / (fit.ResidualPower + harmonics)) - 1.76) / 6.02,
                0.05);
    // EnobFsBits credits the range the tone leaves unused: 2048 / 1500 is 2.7 dB, or 0.45 bits.
    EXPECT_NEAR(s.EnobFsBits - s.EnobBits, 20 * std::log10(2048 / fit.Amplitude[1]) / 6.02, 0.01);
}

// 401 whole cycles do not leak under the rectangular window; 401.4 do, and need the tapered one.
INSTANTIATE_TEST_SUITE_P(
    Records, AgreesWithDefinitions,
    testing::Values(IndependentCase{"Coherent", 401, WindowKind::Rectangular},
                    IndependentCase{"Windowed", 401.4, WindowKind::BlackmanHarris4}),
    [](const testing::TestParamInfo<IndependentCase>& info) { return info.param.name; });

} // namespace
