// Records at the limits of what a spectrum can tell, each made with its true
// figures beside it: a tone at or near half the sample rate, a spur beside
// weak harmonics, harmonics at or below the noise, a record of a few dozen
// samples, a leaking tone under the rectangular window.
#include "FigureTable.h"
#include "KitRateAnalysis.h"
#include "SyntheticRecords.h"
#include "ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

namespace {

using analysis::AnalyzeSpectrum;
using analysis::WindowKind;
using synthetic::SineRecipe;

using namespace kit_rate;

double FundamentalPower(const analysis::Spectrum& s) {
    return std::pow(10.0, s.FundamentalDbfs / 10) * synthetic::FullScale * synthetic::FullScale / 2;
}

// A tone whose lobe overlaps its mirror image about fs/2 reads low and off in
// frequency; at fs/2 itself its amplitude cannot be had from the samples.
TEST(SpectrumLimits, ToneAtOrNearHalfTheSampleRateIsRefused) {
    struct Case {
        WindowKind window;
        double cycles;       // in 4096 samples
        const char* refusal; // empty: the figures are given
    } cases[] = {
        {WindowKind::BlackmanHarris4, 2047.5, "overlaps its mirror image"},
        {WindowKind::BlackmanHarris4, 2047, "overlaps its mirror image"},
        {WindowKind::Hann, 2047.3, "overlaps its mirror image"},
        {WindowKind::BlackmanHarris4, 2048, "samples do not tell its amplitude"},
        {WindowKind::BlackmanHarris4, 2037.25, ""},
        {WindowKind::Hann, 2044.6, ""},
        {WindowKind::Rectangular, 2047, ""}, // coherent: no leakage to overlap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycles);
        const auto s = Analyze(
            synthetic::Quantised(synthetic::Sine(SineRecipe{.Samples = 4096, .Cycles = c.cycles})),
            c.window);
        if (*c.refusal) {
            EXPECT_NE(s.Error.find(c.refusal), std::string::npos) << s.Error;
            EXPECT_TRUE(std::isnan(s.FundamentalDbfs));
        } else {
            ASSERT_TRUE(s.Error.empty()) << s.Error;
            EXPECT_NEAR(s.FundamentalDbfs, 20 * std::log10(2047.0 / 2048), 0.1);
            EXPECT_NEAR(s.FundamentalHz, c.cycles * Fs / 4096, 0.05 * s.BinHz);
        }
    }
}

// One -55 dBc spur that is no harmonic beside harmonics at -80 and -85 dBc:
// the spur must not lift the noise the harmonics and the floor are measured
// against.
TEST(SpectrumLimits, SpurDoesNotBuryWeakHarmonics) {
    SineRecipe recipe{.Samples = 8192,
                      .Cycles = 501,
                      .Amplitude = 1800,
                      .Harmonics = {{2, -80}, {3, -85}},
                      .NoiseLsb = 0.5};
    const std::vector<double> clean = synthetic::Sine(recipe);
    std::vector<double> spurred = clean;
    for (std::size_t i = 0; i < spurred.size(); ++i)
        spurred[i] += 1800 * std::pow(10.0, -55.0 / 20) *
                      std::sin(2 * std::numbers::pi * 1777.0 * double(i) / 8192 + 0.7);
    const auto without = Analyze(synthetic::Quantised(clean), WindowKind::BlackmanHarris4, 2);
    const auto s = Analyze(synthetic::Quantised(spurred), WindowKind::BlackmanHarris4, 2);
    ASSERT_TRUE(s.Error.empty()) << s.Error;
    const double truth = 10 * std::log10(std::pow(10, -8.0) + std::pow(10, -8.5)); // -78.8
    EXPECT_FALSE(s.ThdUpperLimit);
    EXPECT_NEAR(s.ThdDb, truth, 1.0);
    for (const auto& tone : s.HarmonicTones)
        EXPECT_FALSE(tone.InNoise) << tone.Order;
    EXPECT_NEAR(s.NoiseFloorDbfs, without.NoiseFloorDbfs, 0.5);
    EXPECT_NEAR(s.SfdrDbc, 55.0, 0.5); // the spur is the largest
    // The spur is noise for SNR: SNR falls by its share.
    EXPECT_LT(s.SnrDb, without.SnrDb - 3);
}

// THD of harmonics at the noise: the unclamped sum is unbiased over many
// records, and where the harmonics do not stand clearly above their noise
// only an upper limit is given, one that holds.
TEST(SpectrumLimits, ThdNearTheNoiseIsUnbiasedOrAnUpperLimit) {
    struct Case {
        const char* name;
        std::vector<synthetic::Tone> harmonics;
        double truthDbc; // -inf: none
    } cases[] = {
        {"at the noise", {{2, -92.0}, {3, -92.0}}, -88.99},
        {"none", {}, -INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double sum = 0;
        int limits = 0, seeds = 100, limitsBelowTruth = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            SineRecipe recipe{.Samples = 4096,
                              .Cycles = 301,
                              .Amplitude = 2000,
                              .Harmonics = c.harmonics,
                              .NoiseLsb = 1.0,
                              .Seed = unsigned(seed)};
            const auto s = Analyze(synthetic::Sine(recipe), WindowKind::BlackmanHarris4, 2);
            ASSERT_TRUE(s.Error.empty()) << s.Error;
            double power = 0;
            for (const auto& tone : s.HarmonicTones)
                power += tone.Power;
            sum += power / FundamentalPower(s);
            if (s.ThdUpperLimit) {
                ++limits;
                if (s.ThdDb < c.truthDbc)
                    ++limitsBelowTruth;
                EXPECT_TRUE(NoteSays(s, "THD is below"));
            }
        }
        const double mean = sum / seeds;
        if (std::isfinite(c.truthDbc)) {
            EXPECT_NEAR(10 * std::log10(mean), c.truthDbc, 1.0);
        } else {
            EXPECT_LT(mean * 1e9, 1.0); // about 0 on average: no positive bias
        }
        EXPECT_LE(limitsBelowTruth, 5);
        if (!std::isfinite(c.truthDbc)) {
            EXPECT_GE(limits, 90);
        }
    }
}

// A few dozen samples leave a bin or two for the noise: SNR and its kin
// would scatter by several dB, and are not given, with the reason.
TEST(SpectrumLimits, TooFewNoiseBinsGiveNoNoiseFigures) {
    struct Case {
        std::size_t samples;
        double cycles;
        WindowKind window;
        bool given;
    } cases[] = {
        {33, 4, WindowKind::Rectangular, false},      {40, 3, WindowKind::Rectangular, false},
        {96, 11, WindowKind::BlackmanHarris4, false}, {256, 31, WindowKind::BlackmanHarris4, true},
        {128, 17, WindowKind::Rectangular, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        const auto s = Analyze(
            synthetic::Sine(SineRecipe{.Samples = c.samples, .Cycles = c.cycles, .NoiseLsb = 1}),
            c.window);
        ASSERT_TRUE(s.Error.empty()) << s.Error;
        EXPECT_EQ(std::isfinite(s.SnrDb), c.given);
        EXPECT_EQ(std::isfinite(s.NoiseFloorDbfs), c.given);
        EXPECT_EQ(NoteSays(s, "left for the noise"), !c.given);
    }
}

// A tone that leaks on one side only (near DC or fs/2) under the
// rectangular window is noted too, with frequency and THD named.
TEST(SpectrumLimits, RectangularLeakOnEitherSideIsNoted) {
    for (double cycles : {2.5, 2046.75, 1001.37}) {
        SCOPED_TRACE(cycles);
        const auto s = Analyze(
            synthetic::Quantised(synthetic::Sine(SineRecipe{.Samples = 4096, .Cycles = cycles})),
            WindowKind::Rectangular);
        ASSERT_TRUE(s.Error.empty()) << s.Error;
        EXPECT_TRUE(NoteSays(s, "rectangular window suits coherent records only"));
        EXPECT_TRUE(NoteSays(s, "frequency and THD are unreliable"));
    }
}

TEST(SpectrumLimits, HarmonicsOnOtherTonesAreNamedInGoodEnglish) {
    // 1024 periods in 4096 samples: the 2nd falls on fs/2's side, the 4th on DC.
    const auto s =
        Analyze(synthetic::Quantised(synthetic::Sine(SineRecipe{.Samples = 4096, .Cycles = 1024})),
                WindowKind::BlackmanHarris4);
    bool plural = false;
    for (const std::string& note : s.Notes) {
        EXPECT_EQ(note.find("its owns"), std::string::npos) << note;
        plural = plural || note.find("no level of their own.") != std::string::npos;
    }
    EXPECT_TRUE(plural);
}

// The upper limit is printed as one.
TEST(SpectrumLimits, UpperLimitIsMarkedInTheFigures) {
    analysis::Spectrum s;
    s.ThdDb = -85.0;
    s.ThdUpperLimit = true;
    const auto figures = analysis::FigureTable(s, analysis::CodeDensity{});
    const auto thd = std::find_if(figures.begin(), figures.end(),
                                  [](const auto& f) { return f.Name == "thd_db"; });
    ASSERT_NE(thd, figures.end());
    EXPECT_TRUE(thd->UpperLimit);
    EXPECT_NE(analysis::FiguresCsv(s, analysis::CodeDensity{}, analysis::SineFit{})
                  .find("thd_db_is_upper_limit,yes"),
              std::string::npos);
}

} // namespace
