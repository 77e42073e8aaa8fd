// The converter: channel order, coding, input modes, power-down, signals, noise.
#include "Converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>

namespace simtest {
namespace {

using sim::Converter;
using sim::Signal;

std::array<Signal, 8> Levels(std::initializer_list<double> volts) {
    std::array<Signal, 8> inputs;
    int ch = 0;
    for (double v : volts)
        inputs[ch++] = Signal::Dc(v);
    return inputs;
}

// The 12-bit code inside a raw result, as a signed value when bipolar.
int CodeOf(uint16_t raw, bool bipolar) {
    EXPECT_EQ(raw & 0xF, 0) << "left-justified: the low four bits are zero";
    int code = raw >> 4;
    return bipolar && code >= 2048 ? code - 4096 : code;
}

TEST(Converter, ChannelSelectOrder) {
    // Bits 6..4 as the control byte drop-down lists them.
    const uint8_t bits[8] = {0b000, 0b100, 0b001, 0b101, 0b010, 0b110, 0b011, 0b111};
    for (int ch = 0; ch < 8; ++ch) {
        uint8_t control = static_cast<uint8_t>(0x8F | (bits[ch] << 4));
        EXPECT_EQ(Converter::ChannelOf(control), ch);
        EXPECT_EQ(Converter::WithChannel(0x8F, ch), control);
    }
}

struct CodingCase {
    uint8_t control;
    int expected; // signed code
};

void PrintTo(const CodingCase& c, std::ostream* os) {
    *os << "control 0x" << std::hex << int(c.control) << std::dec << " -> " << c.expected;
}

class Coding : public testing::TestWithParam<CodingCase> {};

TEST_P(Coding, CodeOfTheSelectedInput) {
    // ch0 1.234 V, ch1 0.5 V, ch2 -1.0 V, ch3 5.0 V, ch4 3.0 V, ch5 -3.0 V
    Converter converter(Levels({1.234, 0.5, -1.0, 5.0, 3.0, -3.0, 0, 0}), 0, 1);
    bool bipolar = !(GetParam().control & 0x08);
    EXPECT_EQ(CodeOf(converter.ConvertWith(GetParam().control, 0), bipolar), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ControlBytes, Coding,
                         testing::Values(CodingCase{0x8F, 1234},   // ch0 unipolar single-ended
                                         CodingCase{0xDF, 4095},   // ch3 5 V clips at the top
                                         CodingCase{0x9F, 0},      // ch2 below ground clips at 0
                                         CodingCase{0x97, -1000},  // ch2 bipolar
                                         CodingCase{0xA7, 2047},   // ch4 3 V bipolar clips
                                         CodingCase{0xE7, -2048},  // ch5 -3 V bipolar clips
                                         CodingCase{0x8B, 734},    // ch0+ ch1- differential
                                         CodingCase{0xCB, 0},      // ch1+ ch0- unipolar clips
                                         CodingCase{0xC3, -734},   // the same, bipolar
                                         CodingCase{0xAB, 4095})); // ch4+ ch5-: 6 V

// Inputs far beyond the rails clip like any other overload; a signal that has
// no defined value reads as 0 V.
TEST(Converter, InputsBeyondAnyRangeClipAtFullScale) {
    struct Case {
        Signal signal;
        uint8_t control;
        int expected;
    } cases[] = {
        {Signal::Dc(3e6), 0x8F, 4095},
        {Signal::Dc(-3e6), 0x8F, 0},
        {Signal::Dc(3e6), 0x87, 2047},
        {Signal::Dc(-1e300), 0x87, -2048},
        {Signal::Dc(std::numeric_limits<double>::infinity()), 0x8F, 4095},
        {Signal::Dc(std::numeric_limits<double>::quiet_NaN()), 0x87, 0},
        {Signal::Sine(1.0, 1e308, 2.0), 0x87, 0}, // 2 pi f t overflows: no value
    };
    for (const Case& c : cases) {
        std::array<Signal, 8> inputs;
        inputs[0] = c.signal;
        Converter converter(inputs, 0, 1);
        EXPECT_EQ(CodeOf(converter.ConvertWith(c.control, 1.0), !(c.control & 0x08)), c.expected)
            << c.signal.level << " " << c.signal.frequency;
    }
}

TEST(Converter, PowerDownTakesEffectAfterAConversionThatReadsAsUsual) {
    Converter converter(Levels({2.0}), 0, 1);
    struct {
        uint8_t pd;
        Converter::Power state;
    } modes[] = {{0, Converter::Power::FullPowerDown},
                 {1, Converter::Power::FastPowerDown},
                 {2, Converter::Power::Normal},
                 {3, Converter::Power::Normal}};
    for (auto mode : modes) {
        converter.SetControlByte(static_cast<uint8_t>(0x8C | mode.pd));
        EXPECT_EQ(CodeOf(converter.Convert(0), false), 2000) << int(mode.pd);
        EXPECT_EQ(converter.PowerState(), mode.state) << int(mode.pd);
    }
}

TEST(Converter, SignalsFollowTime) {
    std::array<Signal, 8> inputs;
    inputs[0] = Signal::Sine(1.0, 50, 2.0);
    inputs[1] = Signal::Ramp(0.0, 4.0, 1.0);
    Converter converter(inputs, 0, 1);
    EXPECT_EQ(CodeOf(converter.ConvertWith(0x8F, 0.005), false), 3000); // a quarter period
    EXPECT_EQ(CodeOf(converter.ConvertWith(0x8F, 0.015), false), 1000);
    EXPECT_EQ(CodeOf(converter.ConvertWith(0xCF, 0.5), false), 2000);
    EXPECT_EQ(CodeOf(converter.ConvertWith(0xCF, 1.25), false), 1000);
}

TEST(Converter, NoiseIsGaussianAndSeeded) {
    auto run = [](uint64_t seed) {
        Converter converter(Levels({2.0}), 2.0, seed);
        std::vector<int> codes;
        for (int i = 0; i < 4000; ++i)
            codes.push_back(CodeOf(converter.Convert(0), false));
        return codes;
    };
    std::vector<int> a = run(11), b = run(11), c = run(12);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    double sum = 0, squares = 0;
    for (int code : a) {
        sum += code;
        squares += double(code) * code;
    }
    double mean = sum / a.size();
    double sigma = std::sqrt(squares / a.size() - mean * mean);
    EXPECT_NEAR(mean, 2000, 0.2);
    EXPECT_NEAR(sigma, 2.0, 0.2); // plus a little from the rounding to whole codes
}

TEST(Converter, DnlPatternWidensAndNarrowsTheChosenCodes) {
    sim::Linearity linearity;
    linearity.dnl = {{1000, 0.5}, {2047, -1.0}, {3000, -0.25}};
    for (bool bipolar : {false, true}) {
        std::array<Signal, 8> inputs;
        // A slow ramp over the whole range, 40 conversions per code.
        const double low = bipolar ? -2.1 : -0.05;
        inputs[0] = Signal::Ramp(low, low + 4.2, 1.0);
        Converter converter(inputs, 0, 1);
        converter.SetLinearity(linearity);
        const uint8_t control = bipolar ? 0x87 : 0x8F;
        std::map<int, int> counts;
        const int steps = 4200 * 40;
        for (int i = 0; i < steps; ++i)
            ++counts[CodeOf(converter.ConvertWith(control, double(i) / steps), bipolar)];
        const int offset = bipolar ? -2048 : 0;
        EXPECT_NEAR(counts[1000 + offset], 60, 1) << bipolar;
        EXPECT_EQ(counts[2047 + offset], 0) << "missing code, bipolar " << bipolar;
        EXPECT_NEAR(counts[3000 + offset], 30, 1) << bipolar;
        EXPECT_NEAR(counts[500 + offset], 40, 1) << bipolar;
        EXPECT_NEAR(counts[2046 + offset], 40, 1) << bipolar;
    }
}

TEST(Converter, HarmonicDistortionScalesWithTheSinesAmplitude) {
    sim::Linearity linearity;
    linearity.hd2Dbc = -50;
    linearity.hd3Dbc = -56;
    // Harmonic levels of a coherent sine, by correlation at the exact bins.
    auto harmonicsDbc = [&](double amplitude) {
        std::array<Signal, 8> inputs;
        constexpr int samples = 8192;
        constexpr double cycles = 331;
        inputs[0] = Signal::Sine(amplitude, cycles, 2.048);
        Converter converter(inputs, 0.5, 3); // noise keeps the quantising error white
        converter.SetLinearity(linearity);
        std::array<double, 4> level{};
        std::vector<int> codes;
        for (int i = 0; i < samples; ++i)
            codes.push_back(CodeOf(converter.ConvertWith(0x8F, double(i) / samples), false));
        for (int order = 1; order <= 3; ++order) {
            double re = 0, im = 0;
            for (int i = 0; i < samples; ++i) {
                const double phase = 2 * std::numbers::pi * cycles * order * i / samples;
                re += codes[i] * std::cos(phase);
                im += codes[i] * std::sin(phase);
            }
            level[order] = std::hypot(re, im);
        }
        return std::pair{20 * std::log10(level[2] / level[1]),
                         20 * std::log10(level[3] / level[1])};
    };
    const auto [full2, full3] = harmonicsDbc(2.047);
    EXPECT_NEAR(full2, -50, 0.3);
    EXPECT_NEAR(full3, -56, 0.3);
    const auto [half2, half3] = harmonicsDbc(2.047 / 2);
    EXPECT_NEAR(half2, -50 - 6.02, 0.3);
    EXPECT_NEAR(half3, -56 - 12.04, 0.5);
}

} // namespace
} // namespace simtest
