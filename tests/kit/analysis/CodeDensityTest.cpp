// The code-density test on ramps and sines quantised by a converter with a
// known pattern of code widths.
#include "CodeDensity.h"
#include "FigureTable.h"
#include "SyntheticRecords.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using analysis::AnalyzeCodeDensity;
using analysis::InputShape;

// A ramp a little beyond both ends, sampled evenly.
std::vector<double> Ramp(std::size_t samples) {
    std::vector<double> x(samples);
    for (std::size_t n = 0; n < samples; ++n)
        x[n] = -3.0 + (synthetic::Codes + 5.0) * double(n) / double(samples);
    return x;
}

// A sine whose phase steps by the golden ratio of a period, so its phases
// cover the period evenly; amplitude in parts of full scale.
std::vector<double> Sine(std::size_t samples, double amplitude) {
    std::vector<double> x(samples);
    const double step = 2 * std::numbers::pi * (std::numbers::phi - 1);
    for (std::size_t n = 0; n < samples; ++n)
        x[n] = synthetic::Centre + amplitude * synthetic::FullScale * std::sin(step * double(n));
    return x;
}

struct DensityCase {
    const char* name;
    InputShape input;
    std::map<int, double> pattern;
    double tolerance;
};

void PrintTo(const DensityCase& c, std::ostream* os) {
    *os << c.name;
}

class RecoversPattern : public testing::TestWithParam<DensityCase> {};

TEST_P(RecoversPattern, FromAMillionSamples) {
    const DensityCase& c = GetParam();
    constexpr std::size_t samples = 1'000'000;
    const synthetic::PatternConverter converter(c.pattern);
    const std::vector<int> codes =
        converter.Convert(c.input == InputShape::Ramp ? Ramp(samples) : Sine(samples, 1.01));
    analysis::CodeDensityOptions options;
    options.Input = c.input;
    const auto d = AnalyzeCodeDensity(codes, options);
    ASSERT_TRUE(d.Error.empty()) << d.Error;
    EXPECT_EQ(d.FirstCode, 0);
    EXPECT_EQ(d.LastCode, 4095);
    EXPECT_TRUE(std::isnan(d.DnlAt(0)));
    EXPECT_TRUE(std::isnan(d.DnlAt(4095)));

    // Every inner code against the pattern, and the INL as its running sum.
    std::vector<int> missing;
    double worstDnl = 0, worstInl = 0, inl = 0;
    for (int code = 1; code <= 4094; ++code) {
        EXPECT_NEAR(d.InlAt(code), inl, c.tolerance) << "INL at code " << code;
        worstInl = std::max(worstInl, std::abs(d.InlAt(code) - inl));
        const double expected = converter.Dnl(code);
        EXPECT_NEAR(d.DnlAt(code), expected, c.tolerance) << "DNL of code " << code;
        worstDnl = std::max(worstDnl, std::abs(d.DnlAt(code) - expected));
        inl += expected;
        if (c.pattern.contains(code) && c.pattern.at(code) == -1.0)
            missing.push_back(code);
    }
    EXPECT_NEAR(d.InlAt(4095), 0.0, 1e-9) << "end-point line";
    EXPECT_EQ(d.MissingCodes, missing);
    double lowest = 0, highest = 0;
    for (const auto& [code, fraction] : c.pattern) {
        lowest = std::min(lowest, fraction);
        highest = std::max(highest, fraction);
    }
    EXPECT_NEAR(d.DnlMin, lowest, c.tolerance);
    EXPECT_NEAR(d.DnlMax, highest, c.tolerance);
    RecordProperty("worst_dnl_error", std::to_string(worstDnl));
    RecordProperty("worst_inl_error", std::to_string(worstInl));
}

const std::map<int, double> Pattern{{100, 0.5}, {1000, -0.4}, {2047, 0.3}, {3000, -0.25}};
const std::map<int, double> MissingCode{{1500, -1.0}, {1501, 0.4}, {3500, 0.3}};

INSTANTIATE_TEST_SUITE_P(
    Inputs, RecoversPattern,
    testing::Values(DensityCase{"Ramp", InputShape::Ramp, Pattern, 0.05},
                    DensityCase{"ClippingSine", InputShape::Sine, Pattern, 0.1},
                    DensityCase{"RampWithMissingCode", InputShape::Ramp, MissingCode, 0.05},
                    DensityCase{"SineWithMissingCode", InputShape::Sine, MissingCode, 0.1}),
    [](const testing::TestParamInfo<DensityCase>& info) { return info.param.name; });

TEST(CodeDensity, SineThatDoesNotClipIsRefused) {
    const std::vector<int> codes = synthetic::PatternConverter({}).Convert(Sine(100'000, 0.95));
    const auto d = AnalyzeCodeDensity(codes, {});
    EXPECT_NE(d.Error.find("raise its amplitude"), std::string::npos) << d.Error;
    EXPECT_TRUE(d.MissingCodes.empty());
    // Clipping at one end only is not enough either.
    std::vector<double> x = Sine(100'000, 0.95);
    for (double& v : x)
        v += 200;
    EXPECT_FALSE(AnalyzeCodeDensity(synthetic::PatternConverter({}).Convert(x), {}).Error.empty());
}

TEST(CodeDensity, RampThatCoversPartOfTheRangeIsTestedWhereItGoes) {
    std::vector<double> x = Ramp(200'000);
    for (double& v : x)
        v = 1000.3 + v / 4;
    analysis::CodeDensityOptions options;
    options.Input = InputShape::Ramp;
    const auto d = AnalyzeCodeDensity(synthetic::PatternConverter({}).Convert(x), options);
    ASSERT_TRUE(d.Error.empty()) << d.Error;
    EXPECT_EQ(d.FirstCode, 1000);
    EXPECT_EQ(d.LastCode, 2025);
    EXPECT_TRUE(std::isnan(d.DnlAt(1000)));
    EXPECT_NEAR(d.DnlAt(1500), 0.0, 0.05);
    EXPECT_TRUE(d.MissingCodes.empty());
}

TEST(CodeDensity, BipolarRangeAndOutOfRangeCodes) {
    std::vector<int> codes =
        synthetic::PatternConverter({{2048 + 10, 0.5}}).Convert(Sine(400'000, 1.02));
    for (int& code : codes)
        code -= 2048;
    codes.push_back(-5000); // beyond the range: counts as the bottom code
    analysis::CodeDensityOptions options;
    options.MinCode = -2048;
    options.MaxCode = 2047;
    const auto d = AnalyzeCodeDensity(codes, options);
    ASSERT_TRUE(d.Error.empty()) << d.Error;
    EXPECT_EQ(d.FirstCode, -2048);
    EXPECT_NEAR(d.DnlAt(10), 0.5, 0.15);
    EXPECT_NEAR(d.DnlMax, 0.5, 0.15);
}

TEST(CodeDensity, OptionsForTheProgramsCodeRange) {
    const auto bipolar = analysis::CodeDensityOptions::For(InputShape::Ramp, -2048, 2047);
    EXPECT_EQ(bipolar.Input, InputShape::Ramp);
    EXPECT_EQ(bipolar.MinCode, -2048);
    EXPECT_EQ(bipolar.FullScale(), 2048.0);
    // A file may carry a range that is none: the 12-bit unipolar one stands in.
    const auto none = analysis::CodeDensityOptions::For(InputShape::Sine, 100, 100);
    EXPECT_EQ(none.MinCode, 0);
    EXPECT_EQ(none.MaxCode, 4095);
}

TEST(CodeDensity, SamplesNeededForAGivenUncertainty) {
    // About a million for 0.2 LSB at 12 bits from a sine; a burst of 8192
    // leaves the DNL uncertain by more than 2 LSB.
    const double sine = analysis::SamplesForDnlUncertainty(InputShape::Sine, 12, 0.2);
    EXPECT_GT(sine, 1.0e6);
    EXPECT_LT(sine, 1.1e6);
    EXPECT_NEAR(analysis::DnlUncertainty(InputShape::Sine, 12, sine), 0.2, 1e-9);
    EXPECT_GT(analysis::DnlUncertainty(InputShape::Sine, 12, 8192), 2.0);
    EXPECT_LT(analysis::SamplesForDnlUncertainty(InputShape::Ramp, 12, 0.2), sine);
}

TEST(CodeDensity, RecordOfOnlyTheEndCodesGivesNoFiguresAndSaysWhy) {
    // A square wave that clips at both ends: 0/0 for every transition.
    std::vector<int> codes;
    for (int i = 0; i < 1000; ++i)
        codes.push_back(i % 2 ? 4095 : 0);
    const auto d = AnalyzeCodeDensity(codes, {});
    EXPECT_NE(d.Error.find("only its end codes (0 and 4095)"), std::string::npos) << d.Error;
    for (const auto& figure : analysis::FigureTable(analysis::Spectrum{}, d))
        if (figure.Name.find("nl_") != std::string::npos || figure.Name == "missing_codes") {
            EXPECT_EQ(analysis::FigureText(figure), "nan") << figure.Name;
        }
}

TEST(CodeDensity, UncertaintyOfTheRecordIsStated) {
    // An ideal converter and 8192 samples of a sine: codes go unseen by
    // chance alone, which is not significant, so none is missing; and the
    // record says it is too short to tell.
    const std::vector<int> codes = synthetic::PatternConverter({}).Convert(Sine(8192, 1.01));
    const auto d = AnalyzeCodeDensity(codes, {});
    ASSERT_TRUE(d.Error.empty()) << d.Error;
    EXPECT_TRUE(d.MissingCodes.empty());
    EXPECT_FALSE(d.UnseenCodes.empty());
    EXPECT_NE(analysis::UnseenCodesText(d).find("not seen, not significant with 8,192 samples"),
              std::string::npos);
    EXPECT_NEAR(d.DnlUncertaintyLsb, analysis::DnlUncertainty(InputShape::Sine, 12, 8192), 1e-12);
    EXPECT_TRUE(d.TooFewSamples());
    const std::string note = analysis::DnlUncertaintyNote(d, {});
    EXPECT_NE(note.find("8,192 samples leave the DNL uncertain by \u00b12.28 LSB"),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("1,067,000 samples of a sine"), std::string::npos) << note;
    const auto million =
        AnalyzeCodeDensity(synthetic::PatternConverter({}).Convert(Sine(1'100'000, 1.01)), {});
    EXPECT_FALSE(million.TooFewSamples());
}

} // namespace
