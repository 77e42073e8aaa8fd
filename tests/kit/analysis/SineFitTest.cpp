// The four-parameter sine fit on records whose sine is known: quantised and
// noisy, coherent or not, started a bin or two off; on the simulated
// converter as ground truth; its standard errors against the scatter of many
// records; and the records it refuses.
#include "BenchOptions.h"
#include "Converter.h"
#include "SineFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

// The defaults form a valid record, so a case names just what differs from them. Designated
// initialisers have to follow the order of the fields, so a new field must be placed with the
// existing cases in mind.
struct Recipe {
    const char* Name = "";
    std::size_t Samples = 4096;
    double Rate = 6000;
    double Hz = 437.3;
    double Amplitude = 1500;
    double Offset = 2048;
    double Phase = 0.7; // at the first sample
    double NoiseLsb = 0.5;
    bool Quantised = true;
    double StartBinsOff = 0.0; // the start frequency's error, in bins
};

// The sine is a cosine, so Phase is the angle from its crest at sample 0. The same recipe and seed
// give the same noise, which lets a caller rebuild a record or vary it by the seed alone.
std::vector<double> Make(const Recipe& r, unsigned seed = 7) {
    std::mt19937_64 random(seed);
    // A normal distribution requires a deviation above zero, so 1.0 stands in when NoiseLsb is 0;
    // the loop then draws nothing from it.
    std::normal_distribution<double> noise(0.0, r.NoiseLsb > 0 ? r.NoiseLsb : 1.0);
    std::vector<double> y(r.Samples);
    for (std::size_t n = 0; n < r.Samples; ++n) {
        // The phase in long double: a million samples are thousands of periods.
        const long double turns = (long double)r.Hz * n / r.Rate;
        // Whole turns are dropped before scaling to radians, which keeps the argument of the
        // cosine small. At 1234.567 Hz the last of a million samples is some 205,761 turns in.
        const long double angle = 2 * std::numbers::pi_v<long double> * (turns - std::floor(turns));
        double v = r.Offset + r.Amplitude * double(std::cos(angle + r.Phase));
        if (r.NoiseLsb > 0)
            v += noise(random);
        // Rounds to the nearest whole code, which adds an error of variance 1/12 LSB^2. Nothing is
        // clamped to the converter's range here; a test that needs clipping does it on the result.
        y[n] = r.Quantised ? std::floor(v + 0.5) : v;
    }
    return y;
}

analysis::SineFitOptions OptionsFor(const Recipe& r) {
    analysis::SineFitOptions options;
    options.SampleRate = r.Rate;
    // One bin is the rate over the record length: 6000 / 4096 = 1.465 Hz. An error of 1.6 bins on
    // 437.3 Hz therefore starts the fit at about 439.64 Hz.
    options.StartHz = r.Hz + r.StartBinsOff * r.Rate / double(r.Samples);
    return options;
}

// Wraps the difference into half a turn either way, so phases on both sides of the seam compare as
// close: 3.1 and -3.1 differ by 6.2 - 2 Pi, about -0.083.
double PhaseDifference(double a, double b) {
    return std::remainder(a - b, 2 * Pi);
}

TEST(SineFit, FindsTheSineOfKnownRecords) {
    // Holds for the default rate and length only: 401 of these bins put exactly 401 periods in the
    // record. The cases of 256 samples work out their own bin as 6000 / 256.
    const double bin6k4096 = 6000.0 / 4096;
    const Recipe cases[] = {
        {.Name = "coherent", .Hz = 401 * bin6k4096},
        {.Name = "not coherent", .Hz = 437.3, .Phase = -2.9},
        {.Name = "start a bin and a half high", .Hz = 437.3, .StartBinsOff = 1.6},
        {.Name = "start two bins low", .Hz = 1234.5, .Phase = 3.0, .StartBinsOff = -2.0},
        {.Name = "few periods", .Samples = 256, .Hz = 6000 * 2.3 / 256, .NoiseLsb = 1},
        {.Name = "few periods, start a bin off",
         .Samples = 256,
         .Hz = 6000 * 3.4 / 256,
         .NoiseLsb = 1,
         .StartBinsOff = 1.0},
        {.Name = "near half the rate", .Hz = 3000 - 3.3 * bin6k4096, .Amplitude = 1000},
        {.Name = "large offset",
         .Hz = 91.7,
         .Amplitude = 40,
         .Offset = 1e6,
         .NoiseLsb = 1,
         .Quantised = false},
        {.Name = "small amplitude", .Hz = 1000.1, .Amplitude = 4, .NoiseLsb = 1},
        {.Name = "a million samples",
         .Samples = 1'000'000,
         .Hz = 1234.567,
         .Amplitude = 2000,
         .Phase = -1.2,
         .NoiseLsb = 1,
         .StartBinsOff = 0.3},
        {.Name = "noise only from quantising", .Hz = 437.3, .Amplitude = 2047, .NoiseLsb = 0},
    };
    for (const Recipe& r : cases) {
        SCOPED_TRACE(r.Name);
        const auto fit = analysis::FitSine(Make(r), OptionsFor(r));
        // A failed fit ends the whole test here, so the cases after it are not run.
        ASSERT_TRUE(fit.Error.empty()) << fit.Error;
        EXPECT_EQ(fit.Samples, r.Samples);
        // Within five standard errors; the errors' honesty is tested below.
        EXPECT_NEAR(fit.AmplitudeCodes, r.Amplitude, 5 * fit.AmplitudeSigma);
        EXPECT_NEAR(fit.OffsetCodes, r.Offset, 5 * fit.OffsetSigma);
        EXPECT_NEAR(fit.FrequencyHz, r.Hz, 5 * fit.FrequencySigma);
        EXPECT_NEAR(PhaseDifference(fit.PhaseRad, r.Phase), 0.0, 5 * fit.PhaseSigma);
        // The wrapped difference above would accept a phase that is a whole turn off, so the range
        // is checked by itself.
        EXPECT_GE(fit.PhaseRad, -Pi);
        EXPECT_LE(fit.PhaseRad, Pi);
        // What is left is the noise and the quantising, a few percent either way.
        const double expected = std::sqrt(r.NoiseLsb * r.NoiseLsb + (r.Quantised ? 1.0 / 12 : 0.0));
        // With the default noise of 0.5 this expects sqrt(0.25 + 1/12) = 0.577 codes; with
        // quantising alone, 0.289.
        EXPECT_NEAR(fit.ResidualRmsCodes, expected, 0.05 * expected);
        // Ties the result's own fields together rather than to the recipe, hence the tight
        // tolerance: the sine's RMS, amplitude over sqrt(2), against the residual.
        EXPECT_NEAR(fit.SinadDb,
                    20 * std::log10(fit.AmplitudeCodes / std::sqrt(2) / fit.ResidualRmsCodes),
                    1e-9);
        // ENOB is measured against the whole range of 4096 codes, not the sine's amplitude, so a
        // small sine loses no bits by being small. A residual of 1/sqrt(12) gives log2(4096) = 12.
        EXPECT_NEAR(fit.EnobBits, std::log2(4096 / (fit.ResidualRmsCodes * std::sqrt(12))), 1e-9);
        EXPECT_GT(fit.FrequencySigma, 0);
    }
}

TEST(SineFit, FittedValueIsTheSineOfANoiselessRecord) {
    const Recipe r{.Samples = 5000, .Hz = 777.77, .Phase = 2.5, .NoiseLsb = 0, .Quantised = false};
    const std::vector<double> y = Make(r);
    const auto fit = analysis::FitSine(y, OptionsFor(r));
    ASSERT_TRUE(fit.Error.empty()) << fit.Error;
    EXPECT_NEAR(fit.FrequencyHz, r.Hz, 1e-9);
    EXPECT_NEAR(fit.PhaseRad, r.Phase, 1e-9);
    EXPECT_LT(fit.ResidualRmsCodes, 1e-8);
    // The last sample is the strictest check on the frequency: 1e-9 Hz off would, after 0.83 s,
    // shift a sine of 1500 codes by up to about 8e-6 codes, far beyond the 1e-7 allowed.
    for (std::size_t n : {std::size_t(0), std::size_t(1234), std::size_t(4999)})
        EXPECT_NEAR(analysis::FittedValue(fit, r.Rate, double(n)), y[n], 1e-7) << n;
}

// An ideal 12-bit converter's full-scale sine: its error is the quantising
// alone, so ENOB is 12 and SINAD 6.02 * 12 + 1.76.
TEST(SineFit, IdealConverterReadsTwelveBits) {
    // The sine runs from 0.1 to 4094.9, which rounds to codes 0 to 4095: the full range is used
    // without leaving it.
    const Recipe r{
        .Samples = 65536, .Hz = 437.3, .Amplitude = 2047.4, .Offset = 2047.5, .NoiseLsb = 0};
    const auto fit = analysis::FitSine(Make(r), OptionsFor(r));
    ASSERT_TRUE(fit.Error.empty()) << fit.Error;
    EXPECT_NEAR(fit.EnobBits, 12.0, 0.02);
    EXPECT_NEAR(fit.SinadDb, 6.02 * 12 + 1.76, 0.15);
}

// A text that does not parse is recorded as a failure, but the converter is still built from
// whatever the options then hold. Linearity is not a constructor argument and has to be set
// afterwards.
sim::Converter ConverterFor(const std::string& text) {
    sim::BenchOptions options;
    std::string error;
    EXPECT_TRUE(sim::ParseBenchOptions(text, options, error)) << error;
    sim::Converter converter(options.inputs, options.noiseLsb, options.seed);
    converter.SetLinearity(options.linearity);
    return converter;
}

// The simulated converter's noise is what the fit leaves, with the
// quantising's 1/12 LSB^2; its sine is what the fit finds.
TEST(SineFit, SimulatedConverterNoiseIsTheResidual) {
    const double rate = 6000;
    for (const double noise : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(noise);
        sim::Converter converter =
            ConverterFor("ch0=sine:1.8:437.3:2.048,noise=" + std::to_string(noise) + ",seed=11");
        std::vector<double> record(16384);
        for (std::size_t i = 0; i < record.size(); ++i)
            record[i] = converter.ConvertWith(0x8F, double(i) / rate) >> 4; // channel 0, unipolar
        analysis::SineFitOptions options;
        options.SampleRate = rate;
        // Starts 0.3 Hz low, about 0.8 of this record's bin of 6000 / 16384 = 0.366 Hz, so the fit
        // has to move the frequency itself.
        options.StartHz = 437.0;
        const auto fit = analysis::FitSine(record, options);
        ASSERT_TRUE(fit.Error.empty()) << fit.Error;
        const double expected = std::sqrt(noise * noise + 1.0 / 12);
        EXPECT_NEAR(fit.ResidualRmsCodes, expected, 0.03 * expected);
        EXPECT_NEAR(fit.AmplitudeCodes, 1800, 1.0); // 1 mV a code
        EXPECT_NEAR(fit.OffsetCodes, 2048, 1.0);
        EXPECT_NEAR(fit.FrequencyHz, 437.3, 5 * fit.FrequencySigma);
        // For a noise of 2 the residual is 2.02 codes, so this expects log2(4096 / 7.0), about
        // 9.19 bits.
        EXPECT_NEAR(fit.EnobBits, std::log2(4096 / (expected * std::sqrt(12))), 0.05);
    }
}

// Over many records of the same sine, each parameter scatters by about the
// standard error that one record gives.
TEST(SineFit, StandardErrorsMatchTheScatter) {
    const Recipe r{.Samples = 1024, .Hz = 437.3, .Amplitude = 300, .Phase = 1.1, .NoiseLsb = 2};
    constexpr int Records = 100;
    // Collects one parameter's errors and claimed standard errors over the records. Ratio divides
    // by Records, not by a count of its own, so Add must have run once for each record.
    struct Tally {
        double Sum = 0, Squares = 0, Sigmas = 0;
        void Add(double error, double sigma) {
            Sum += error;
            Squares += error * error;
            Sigmas += sigma;
        }
        // The sample standard deviation of the errors over the mean claimed sigma: 1 means the
        // claim is right, above 1 that it is too small. The mean error is taken out, so a constant
        // bias does not show here.
        double Ratio() const {
            const double mean = Sum / Records;
            const double scatter = std::sqrt((Squares - Records * mean * mean) / (Records - 1));
            return scatter / (Sigmas / Records);
        }
    };
    Tally amplitude, offset, frequency, phase;
    for (unsigned seed = 1; seed <= Records; ++seed) {
        const auto fit = analysis::FitSine(Make(r, seed), OptionsFor(r));
        ASSERT_TRUE(fit.Error.empty()) << fit.Error;
        amplitude.Add(fit.AmplitudeCodes - r.Amplitude, fit.AmplitudeSigma);
        offset.Add(fit.OffsetCodes - r.Offset, fit.OffsetSigma);
        frequency.Add(fit.FrequencyHz - r.Hz, fit.FrequencySigma);
        // Wrapped first, since a single error of a whole turn would swamp the scatter.
        phase.Add(PhaseDifference(fit.PhaseRad, r.Phase), fit.PhaseSigma);
    }
    for (const auto& [name, tally] : {std::pair{"amplitude", amplitude},
                                      {"offset", offset},
                                      {"frequency", frequency},
                                      {"phase", phase}}) {
        // A scatter taken from 100 records is itself uncertain by about 7 %, so these bounds leave
        // room for chance while still catching a sigma wrong by a factor of two.
        EXPECT_GT(tally.Ratio(), 0.7) << name;
        EXPECT_LT(tally.Ratio(), 1.4) << name;
    }
}

// A sine that overdrives the range: the clipped samples are left out, so the
// fit finds the sine itself and leaves the noise and quantising alone; the
// note says how many went.
TEST(SineFit, ClippedSamplesAreLeftOut) {
    // Around 2047.5 the first amplitude stays within 147.5 to 3947.5 and does not clip; 2070 goes
    // about 22 codes beyond each end, and 2300 about 252.
    for (double amplitude : {1900.0, 2070.0, 2300.0}) {
        SCOPED_TRACE(amplitude);
        const Recipe r{.Samples = 8192, .Amplitude = amplitude, .Offset = 2047.5};
        std::vector<double> record = Make(r);
        std::size_t atEnds = 0;
        for (double& v : record) {
            v = std::clamp(v, 0.0, 4095.0);
            // Counts the end codes and their neighbours, 0, 1, 4094 and 4095, as the fit is
            // expected to leave out both. It has to follow the clamp, which brings the overdriven
            // samples to the ends.
            atEnds += v <= 1 || v >= 4094;
        }
        analysis::SineFitOptions options = OptionsFor(r);
        // OptionsFor leaves the code range alone, so the ends that count as clipped are set here.
        options.MinCode = 0;
        options.MaxCode = 4095;
        const auto fit = analysis::FitSine(record, options);
        ASSERT_TRUE(fit.Error.empty()) << fit.Error;
        EXPECT_EQ(fit.ClippedSamples, atEnds);
        EXPECT_EQ(fit.Samples + fit.ClippedSamples, record.size());
        EXPECT_NEAR(fit.AmplitudeCodes, amplitude, 4 * fit.AmplitudeSigma);
        EXPECT_NEAR(fit.OffsetCodes, r.Offset, 4 * fit.OffsetSigma);
        EXPECT_NEAR(fit.ResidualRmsCodes, std::sqrt(0.25 + 1.0 / 12), 0.03);
        const std::string note = analysis::ClipNote(fit);
        if (amplitude < 2047) {
            EXPECT_TRUE(note.empty()) << note;
        } else {
            EXPECT_NE(note.find("The sine clips: " + std::to_string(atEnds) + " of 8192 samples"),
                      std::string::npos)
                << note;
            EXPECT_NE(note.find("(0, 1 and 4094, 4095)"), std::string::npos) << note;
        }
    }
}

TEST(SineFit, RefusesWhatCannotBeFitted) {
    const Recipe good{.Samples = 1024};
    const std::vector<double> record = Make(good);
    // One sample short of the 16 that the message asks for.
    const std::vector<double> fifteen(record.begin(), record.begin() + 15);
    std::vector<double> withNan = record;
    withNan[500] = std::nan("");
    std::mt19937_64 random(3);
    std::normal_distribution<double> noise(2048, 3);
    std::vector<double> noiseOnly(4096);
    for (double& v : noiseOnly)
        v = std::round(noise(random));
    struct Case {
        const char* Name;
        std::vector<double> Record;
        double StartHz;
        int MaxIterations;
        const char* Says;
    };
    // StartBinsOff does not alter what Make returns, so the last case adds the same 1.3 bins,
    // about 7.6 Hz, to its start by hand; one iteration is too few to settle from there.
    const Case cases[] = {
        {"15 samples", fifteen, 437.3, 50, "needs at least 16"},
        {"no start", record, 0, 50, "No frequency to start"},
        {"start below 0", record, -5, 50, "No frequency to start"},
        {"start at half the rate", record, 3000, 50, "No frequency to start"},
        {"start not a number", record, std::nan(""), 50, "No frequency to start"},
        {"a sample not a number", withNan, 437.3, 50, "not a number"},
        {"noise only", noiseOnly, 437.3, 50, "No sine"},
        {"constant", std::vector<double>(4096, 1000), 437.3, 50, "No sine"},
        {"one iteration", Make({.Samples = 1024, .StartBinsOff = 1.3}), 437.3 + 1.3 * 6000 / 1024,
         1, "did not converge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The sample rate stays at its default, which the cases take to be 6000: a start of 3000
        // is meant as exactly half of it.
        analysis::SineFitOptions options;
        options.StartHz = c.StartHz;
        options.MaxIterations = c.MaxIterations;
        const auto fit = analysis::FitSine(c.Record, options);
        EXPECT_NE(fit.Error.find(c.Says), std::string::npos) << fit.Error;
        // A refused record must give no figures that could be taken for a result.
        EXPECT_TRUE(std::isnan(fit.SinadDb));
        EXPECT_TRUE(std::isnan(fit.EnobBits));
    }
}

} // namespace
