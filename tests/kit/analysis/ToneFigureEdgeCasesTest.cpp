// Records whose spectrum figures come out wrong most easily: a length with a
// large prime factor, a tone or spur between bins, harmonics at the noise, a
// tone close to DC, no tone at all. Each gives its figures, or says why not.
#include "FigureTable.h"
#include "Fft.h"
#include "ToneAnalysis.h"
#include "KitRateAnalysis.h"
#include "SyntheticRecords.h"

#include <gtest/gtest.h>

#include <complex>
#include <numbers>

namespace {

using analysis::AnalyzeSpectrum;
using analysis::WindowKind;
using synthetic::SineRecipe;

using namespace kit_rate;
constexpr double Ideal12 = 6.02 * 12 + 1.76;

TEST(Dft, AnyLengthMatchesThePlainSum) {
    for (std::size_t n : {std::size_t(8191), std::size_t(6007), std::size_t(97)}) {
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = std::sin(0.37 * double(i)) + 0.25 * double(i % 7);
        const auto bins = analysis::RealDft(x);
        ASSERT_EQ(bins.size(), n / 2 + 1);
        for (std::size_t k = 0; k <= n / 2; k += n / 13) {
            std::complex<double> sum;
            for (std::size_t i = 0; i < n; ++i)
                sum +=
                    x[i] * std::polar(1.0, -2 * std::numbers::pi * double(k * i % n) / double(n));
            EXPECT_NEAR(std::abs(bins[k] - sum), 0.0, 1e-7 * double(n)) << n << " bin " << k;
        }
    }
}

// The powers taken in the record's own memory, for even and odd lengths
// transformed directly and by Bluestein's method.
TEST(Dft, PowersInPlaceMatchThePlainSum) {
    for (std::size_t n :
         {std::size_t(96), std::size_t(4095), std::size_t(2 * 1031), std::size_t(6007)}) {
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = std::sin(0.37 * double(i)) + 0.25 * double(i % 7);
        std::vector<double> record = x;
        analysis::PowerSpectrumInPlace(record);
        for (std::size_t k = 0; k <= n / 2; ++k) {
            std::complex<double> sum;
            for (std::size_t i = 0; i < n; ++i)
                sum +=
                    x[i] * std::polar(1.0, -2 * std::numbers::pi * double(k * i % n) / double(n));
            EXPECT_NEAR(record[k], std::norm(sum), 1e-7 * double(n) * (1 + std::abs(sum)))
                << n << " bin " << k;
        }
    }
}

// Every sample is analysed: a coherent record keeps its figures whatever its
// length's factors.
TEST(Spectrum, EveryLengthIsAnalysedWhole) {
    for (auto [samples, cycles] :
         {std::pair{std::size_t(8191), 1001.0}, {6007, 701.0}, {100'003, 12'345.0}}) {
        const auto record =
            synthetic::Quantised(synthetic::Sine(SineRecipe{.Samples = samples, .Cycles = cycles}));
        const auto s = Analyze(record, WindowKind::Rectangular);
        ASSERT_TRUE(s.Error.empty()) << s.Error;
        EXPECT_EQ(s.Samples, samples);
        EXPECT_NEAR(s.FundamentalHz, cycles * Fs / double(samples), 1e-6);
        EXPECT_NEAR(s.SnrDb, Ideal12, 0.3) << samples;
        EXPECT_NEAR(s.SinadDb, Ideal12, 0.3) << samples;
    }
}

// A tone between bins leaks past the main lobe; its power is kept whatever
// the window, and the span used is stated.
TEST(Spectrum, ToneBetweenBinsKeepsItsPower) {
    for (WindowKind window : {WindowKind::Hann, WindowKind::BlackmanHarris4}) {
        for (double cycles : {1001.37, 1000.5, 700.61}) {
            const auto s = Analyze(
                synthetic::Quantised(synthetic::Sine(SineRecipe{.Cycles = cycles})), window);
            ASSERT_TRUE(s.Error.empty()) << s.Error;
            EXPECT_NEAR(s.FundamentalDbfs, 20 * std::log10(2047.0 / 2048), 0.05);
            EXPECT_NEAR(s.SnrDb, Ideal12, 0.6) << cycles;
            EXPECT_NEAR(s.SinadDb, Ideal12, 0.8) << cycles;
            EXPECT_NEAR(s.EnobBits, 12.0, 0.15) << cycles;
            EXPECT_GT(s.SfdrDbc, 80.0) << cycles;
            EXPECT_GE(s.ToneSpanBins, s.MainLobeBins);
            if (window == WindowKind::Hann) {
                EXPECT_GT(s.ToneSpanBins, s.MainLobeBins) << cycles;
            }
        }
    }
}

TEST(Spectrum, RectangularWindowOnANonCoherentRecordIsNoted) {
    const std::string words = "rectangular window suits coherent records only";
    auto s = Analyze(synthetic::Quantised(synthetic::Sine(SineRecipe{.Cycles = 1001.37})),
                     WindowKind::Rectangular);
    EXPECT_TRUE(NoteSays(s, words));
    s = Analyze(synthetic::Quantised(synthetic::Sine(SineRecipe{})), WindowKind::Rectangular);
    EXPECT_FALSE(NoteSays(s, words));
    EXPECT_NEAR(s.SnrDb, Ideal12, 0.2);
}

// Harmonics a few times the noise of their bins: THD is the harmonics' own
// power, not theirs plus the noise's.
TEST(Spectrum, ThdIsNotBiasedByTheNoiseInItsBins) {
    const double each = -78.0; // about three times the noise in a harmonic's bins
    const double truth = each + 10 * std::log10(5.0);
    double sum = 0;
    const unsigned seeds[] = {1, 2, 3, 4};
    for (unsigned seed : seeds) {
        SineRecipe recipe{.Amplitude = 1800,
                          .Harmonics = {{2, each}, {3, each}, {4, each}, {5, each}, {6, each}},
                          .NoiseLsb = 2.0,
                          .Seed = seed};
        const auto s =
            Analyze(synthetic::Quantised(synthetic::Sine(recipe)), WindowKind::BlackmanHarris4);
        ASSERT_TRUE(s.Error.empty()) << s.Error;
        sum += s.ThdDb;
    }
    EXPECT_NEAR(sum / std::size(seeds), truth, 0.4);
}

TEST(Spectrum, HarmonicLostInTheNoiseIsMarkedAndBoundedByIt) {
    SineRecipe recipe{.Amplitude = 1800, .Harmonics = {{2, -60}, {3, -130}}, .NoiseLsb = 2.0};
    const auto s =
        Analyze(synthetic::Quantised(synthetic::Sine(recipe)), WindowKind::BlackmanHarris4, 2);
    ASSERT_EQ(s.HarmonicTones.size(), 2u);
    EXPECT_FALSE(s.HarmonicTones[0].InNoise);
    EXPECT_NEAR(s.HarmonicTones[0].Dbc, -60, 0.3);
    const analysis::HarmonicTone& third = s.HarmonicTones[1];
    EXPECT_TRUE(third.InNoise);
    EXPECT_LE(third.Power, third.NoisePower);
    // The level shown is the noise in its bins: above the true -130 dBc.
    EXPECT_NEAR(third.Dbc,
                10 * std::log10(third.NoisePower / std::pow(10, s.FundamentalDbfs / 10) /
                                (2048.0 * 2048 / 2)),
                1e-9);
    EXPECT_TRUE(NoteSays(s, "3rd harmonic is lost in the noise")) << s.Notes.size();
    EXPECT_NEAR(s.ThdDb, -60, 0.3);
}

// A tone whose main lobe reaches into DC's reads low and off in frequency.
TEST(Spectrum, ToneWhoseLobeOverlapsDcIsRefused) {
    struct Case {
        WindowKind window;
        double cycles;
        bool refused;
    };
    for (const Case& c :
         {Case{WindowKind::BlackmanHarris4, 5, true}, Case{WindowKind::BlackmanHarris4, 7.3, true},
          Case{WindowKind::BlackmanHarris4, 9, false}, Case{WindowKind::Hann, 3, true},
          Case{WindowKind::Hann, 4.2, false}, Case{WindowKind::Rectangular, 2, false}}) {
        const auto s = Analyze(
            synthetic::Quantised(synthetic::Sine(SineRecipe{.Samples = 4096, .Cycles = c.cycles})),
            c.window);
        EXPECT_EQ(!s.Error.empty(), c.refused) << c.cycles << ": " << s.Error;
        if (c.refused) {
            EXPECT_NE(s.Error.find("too few of its periods"), std::string::npos) << s.Error;
            EXPECT_TRUE(std::isnan(s.FundamentalDbfs));
        } else {
            EXPECT_NEAR(s.FundamentalHz, c.cycles * Fs / 4096, 0.02 * s.BinHz) << c.cycles;
        }
    }
}

// A figure left as NaN comes with an error or a note saying why.
void ExpectReasonForEachNan(const analysis::Spectrum& s, const char* what) {
    const auto figures = analysis::FigureTable(s, analysis::CodeDensity{});
    for (const auto& figure : figures)
        if (figure.Name.find("dnl") == std::string::npos &&
            figure.Name.find("inl") == std::string::npos && figure.Name != "missing_codes" &&
            std::isnan(figure.Value)) {
            EXPECT_TRUE(!s.Error.empty() || !s.Notes.empty()) << what << ": " << figure.Name;
        }
}

TEST(Spectrum, FiguresNotGivenComeWithTheirReason) {
    // 40 samples: DC, the tone and five harmonics take every bin.
    auto s = Analyze(synthetic::Quantised(synthetic::Sine(SineRecipe{.Samples = 40, .Cycles = 6})),
                     WindowKind::Hann);
    EXPECT_TRUE(s.Error.empty()) << s.Error;
    EXPECT_TRUE(std::isnan(s.SnrDb));
    EXPECT_TRUE(NoteSays(s, "No bin is left for the noise"));
    ExpectReasonForEachNan(s, "40 samples");

    // fs / 3: the 2nd harmonic folds onto the fundamental, the 3rd onto DC.
    SineRecipe third{.Samples = 8193, .Cycles = 2731, .Amplitude = 1800, .NoiseLsb = 1.0};
    s = Analyze(synthetic::Quantised(synthetic::Sine(third)), WindowKind::BlackmanHarris4, 2);
    ASSERT_TRUE(s.Error.empty()) << s.Error;
    EXPECT_TRUE(std::isnan(s.HarmonicTones[0].Dbc));
    EXPECT_TRUE(std::isnan(s.ThdDb));
    EXPECT_TRUE(NoteSays(s, "2nd and 3rd harmonics fall on DC, the fundamental"));
    ExpectReasonForEachNan(s, "fs/3");
}

TEST(Spectrum, RecordWithoutAToneSaysSo) {
    SineRecipe noise{.Amplitude = 0, .NoiseLsb = 3.0};
    for (WindowKind window :
         {WindowKind::BlackmanHarris4, WindowKind::Hann, WindowKind::Rectangular}) {
        const auto s = Analyze(synthetic::Quantised(synthetic::Sine(noise)), window);
        EXPECT_TRUE(s.Error.starts_with("No tone")) << s.Error;
        EXPECT_TRUE(std::isnan(s.FundamentalHz));
        EXPECT_TRUE(std::isnan(s.SnrDb));
    }
    // A small tone well above the noise is still one.
    const auto s = Analyze(synthetic::Sine(SineRecipe{.Amplitude = 2, .NoiseLsb = 1.0}),
                           WindowKind::BlackmanHarris4);
    EXPECT_TRUE(s.Error.empty()) << s.Error;
}

// A spur between two bins is rated by the power of its lobe, like a tone.
TEST(Spectrum, SpurBetweenBinsIsRatedByItsLobe) {
    for (WindowKind window :
         {WindowKind::BlackmanHarris4, WindowKind::Hann, WindowKind::Rectangular}) {
        std::vector<double> x = synthetic::Sine(SineRecipe{.Amplitude = 1800});
        const double spur = 1800 * std::pow(10, -70.0 / 20);
        for (std::size_t n = 0; n < x.size(); ++n)
            x[n] += spur * std::sin(2 * std::numbers::pi * 2345.5 * double(n) / double(x.size()));
        const auto s = Analyze(synthetic::Quantised(x), window);
        ASSERT_TRUE(s.Error.empty()) << s.Error;
        EXPECT_NEAR(s.SfdrDbc, 70.0, 0.3) << analysis::WindowName(window);
        EXPECT_NEAR(s.SpurHz, 2345.5 * Fs / double(x.size()), 1.0 * s.BinHz);
    }
}

} // namespace
