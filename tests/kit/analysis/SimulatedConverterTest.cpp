// The simulated converter's non-linearity options as ground truth: what
// --simulate sets is what the analysis finds, straight from the converter.
#include "BenchOptions.h"
#include "CodeDensity.h"
#include "Converter.h"
#include "ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

sim::Converter ConverterFor(const std::string& text) {
    sim::BenchOptions options;
    std::string error;
    EXPECT_TRUE(sim::ParseBenchOptions(text, options, error)) << error;
    sim::Converter converter(options.inputs, options.noiseLsb, options.seed);
    converter.SetLinearity(options.linearity);
    return converter;
}

std::vector<int> Codes(sim::Converter& converter, std::size_t samples, double rate) {
    std::vector<int> codes(samples);
    for (std::size_t i = 0; i < samples; ++i)
        codes[i] = converter.ConvertWith(0x8F, double(i) / rate) >> 4; // channel 0, unipolar
    return codes;
}

TEST(SimulatedConverter, DnlPatternIsRecoveredFromAClippingSine) {
    // A sine a little beyond both ends, its frequency the golden ratio of the rate.
    const double rate = 6000;
    sim::Converter converter =
        ConverterFor("ch0=sine:2.07:" + std::to_string(rate * (std::numbers::phi - 1)) +
                     ":2.048,noise=0,dnl=700:0.6/2047:-1/2048:0.3/3100:-0.45");
    const std::vector<int> codes = Codes(converter, 1'000'000, rate);
    const auto d = analysis::AnalyzeCodeDensity(codes, {});
    ASSERT_TRUE(d.Error.empty()) << d.Error;
    EXPECT_NEAR(d.DnlAt(700), 0.6, 0.1);
    EXPECT_NEAR(d.DnlAt(2048), 0.3, 0.1);
    EXPECT_NEAR(d.DnlAt(3100), -0.45, 0.1);
    EXPECT_NEAR(d.DnlAt(1500), 0.0, 0.1);
    EXPECT_EQ(d.MissingCodes, std::vector<int>{2047});
    EXPECT_NEAR(d.DnlMax, 0.6, 0.1);
    EXPECT_NEAR(d.DnlMin, -1.0, 1e-9);
}

TEST(SimulatedConverter, DistortionAndNoiseAreWhatTheSpectrumShows) {
    // 8192 samples at 6 ksps of a 1.8 V sine: the full-scale figures less
    // 20 log10(2.048 / 1.8) for the 2nd harmonic and twice that for the 3rd.
    const double rate = 6000;
    sim::Converter converter =
        ConverterFor("ch0=sine:1.8:437.3:2.048,noise=1.5,seed=5,hd2=-55,hd3=-60");
    const std::vector<int> codes = Codes(converter, 8192, rate);
    const std::vector<double> record(codes.begin(), codes.end());
    analysis::SpectrumOptions options;
    options.SampleRate = rate;
    const auto s = analysis::AnalyzeSpectrum(record, options);
    ASSERT_TRUE(s.Error.empty()) << s.Error;
    const double smaller = 20 * std::log10(2.048 / 1.8);
    const double amplitude = 1.8 * 1000; // codes: 1 mV each
    EXPECT_NEAR(s.FundamentalHz, 437.3, 0.05);
    EXPECT_NEAR(s.FundamentalDbfs, -smaller, 0.05);
    EXPECT_NEAR(s.HarmonicTones[0].Dbc, -55 - smaller, 0.5);
    EXPECT_NEAR(s.HarmonicTones[1].Dbc, -60 - 2 * smaller, 0.5);
    EXPECT_NEAR(s.SnrDb, 10 * std::log10(amplitude * amplitude / 2 / (1.5 * 1.5 + 1.0 / 12)), 0.5);
    const double thd = 10 * std::log10(std::pow(10, (-55 - smaller) / 10) +
                                       std::pow(10, (-60 - 2 * smaller) / 10));
    EXPECT_NEAR(s.ThdDb, thd, 0.5);
    EXPECT_NEAR(s.SfdrDbc, 55 + smaller, 0.5);
}

} // namespace
