// The code-density test's uncertainty where it is easiest to get wrong: wide
// codes, an overdriven sine, the INL; and a record analysed as the wrong
// input shape. Samples come at random phases, as a real converter takes them.
#include "CodeDensity.h"
#include "SyntheticRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>

namespace {

using analysis::AnalyzeCodeDensity;
using analysis::InputShape;

std::vector<double> RandomSine(std::size_t samples, double amplitude, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
    std::vector<double> x(samples);
    for (double& v : x)
        v = synthetic::Centre + amplitude * synthetic::FullScale * std::sin(phase(random));
    return x;
}

std::vector<double> RandomRamp(std::size_t samples, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> level(-3.0, synthetic::Codes + 2.0);
    std::vector<double> x(samples);
    for (double& v : x)
        v = level(random);
    return x;
}

// Every 4th inner code half an LSB wider: 1 000 wide codes to count over.
std::map<int, double> EveryFourthWide() {
    std::map<int, double> pattern;
    for (int code = 8; code < synthetic::Codes - 8; code += 4)
        pattern[code] = 0.5;
    return pattern;
}

// The band of each code holds its true DNL for about 99 % of the codes, the
// wide ones and those starved by an overdriven sine included.
TEST(CodeDensityLimits, EachCodesBandHoldsItsTrueDnl) {
    struct Case {
        const char* name;
        InputShape input;
        double overdrive; // sine amplitude in full scales; 0: ramp
        bool wideCodes;
    } cases[] = {
        {"overdriven sine", InputShape::Sine, 1.5, false},
        {"sine, wide codes", InputShape::Sine, 1.01, true},
        {"ramp, wide codes", InputShape::Ramp, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const synthetic::PatternConverter converter(c.wideCodes ? EveryFourthWide()
                                                                : std::map<int, double>{});
        const std::vector<double> x =
            c.overdrive > 0 ? RandomSine(1'000'000, c.overdrive, 7) : RandomRamp(1'000'000, 7);
        analysis::CodeDensityOptions options;
        options.Input = c.input;
        const auto d = AnalyzeCodeDensity(converter.Convert(x), options);
        ASSERT_TRUE(d.Error.empty()) << d.Error;
        int codes = 0, held = 0, wideCodes = 0, wideHeld = 0;
        for (int k = d.FirstCode + 1; k < d.LastCode; ++k) {
            const bool inside = std::fabs(d.DnlAt(k) - converter.Dnl(k)) <= d.DnlBandAt(k);
            ++codes;
            held += inside;
            if (converter.Dnl(k) > 0.25) {
                ++wideCodes;
                wideHeld += inside;
            }
        }
        EXPECT_GE(double(held) / codes, 0.983) << held << " of " << codes;
        if (c.wideCodes) {
            EXPECT_GE(double(wideHeld) / wideCodes, 0.975) << wideHeld << " of " << wideCodes;
        }
    }
}

// The INL's uncertainty is stated, and the INL of an ideal converter stays
// within it in nearly every record.
TEST(CodeDensityLimits, InlUncertaintyBoundsTheInlOfAnIdealConverter) {
    const synthetic::PatternConverter ideal({});
    int within = 0;
    double first = 0;
    for (unsigned seed = 1; seed <= 10; ++seed) {
        const auto d = AnalyzeCodeDensity(ideal.Convert(RandomSine(400'000, 1.02, seed)), {});
        ASSERT_TRUE(d.Error.empty()) << d.Error;
        ASSERT_GT(d.InlUncertaintyLsb, 0.0);
        if (seed == 1)
            first = d.InlUncertaintyLsb;
        within += std::max(std::fabs(d.InlMin), std::fabs(d.InlMax)) <= d.InlUncertaintyLsb;
    }
    EXPECT_GE(within, 9);
    // Four times the samples: half the uncertainty.
    const auto longer = AnalyzeCodeDensity(ideal.Convert(RandomSine(1'600'000, 1.02, 99)), {});
    EXPECT_NEAR(longer.InlUncertaintyLsb, first / 2, 0.1 * first);
}

// A ramp analysed as a sine, or a sine as a ramp, is said to fit the other.
TEST(CodeDensityLimits, WrongInputShapeIsNamed) {
    const synthetic::PatternConverter ideal({});
    const std::vector<int> ramp = ideal.Convert(RandomRamp(400'000, 3));
    const std::vector<int> sine = ideal.Convert(RandomSine(400'000, 1.02, 3));
    struct Case {
        const char* name;
        const std::vector<int>& codes;
        InputShape input;
        const char* note; // empty: none
    } cases[] = {
        {"ramp as sine", ramp, InputShape::Sine, "Choose the ramp input (--input ramp)"},
        {"sine as ramp", sine, InputShape::Ramp, "Choose the sine input (--input sine)"},
        {"ramp as ramp", ramp, InputShape::Ramp, ""},
        {"sine as sine", sine, InputShape::Sine, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        analysis::CodeDensityOptions options;
        options.Input = c.input;
        const auto d = AnalyzeCodeDensity(c.codes, options);
        ASSERT_TRUE(d.Error.empty()) << d.Error;
        if (*c.note)
            EXPECT_NE(d.InputNote.find(c.note), std::string::npos) << d.InputNote;
        else
            EXPECT_TRUE(d.InputNote.empty()) << d.InputNote;
    }
}

} // namespace
