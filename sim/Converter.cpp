#include "Converter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {

namespace {

// splitmix64: small, seedable and the same on every platform.
uint64_t nextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double unitInterval(uint64_t& state) {
    return (static_cast<double>(nextRandom(state) >> 11) + 0.5) / 9007199254740992.0;
}

} // namespace

Converter::Converter(const std::array<Signal, 8>& inputs, double noiseLsb, uint64_t seed)
    : FInputs(inputs), FNoiseLsb(noiseLsb), FRandom(seed) {}

int Converter::ChannelOf(uint8_t control) {
    int sel2 = (control >> 6) & 1, sel1 = (control >> 5) & 1, sel0 = (control >> 4) & 1;
    return sel2 + 2 * sel0 + 4 * sel1;
}

uint8_t Converter::WithChannel(uint8_t control, int channel) {
    int bits = ((channel & 1) << 2) | ((channel & 4) >> 1) | ((channel & 2) >> 1);
    return static_cast<uint8_t>((control & 0x8F) | (bits << 4));
}

double Converter::gaussian() {
    // Box-Muller; one value per call keeps the sequence simple to reason about.
    double u1 = unitInterval(FRandom), u2 = unitInterval(FRandom);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
}

void Converter::SetLinearity(const Linearity& linearity) {
    // A sine of half-range amplitude a through x + k2 (x^2 - 1) + k3 (x^3 - x)
    // has its 2nd harmonic at k2 a / 2 and its 3rd at k3 a^2 / 4 of the
    // fundamental; the ends of the range stay where they are, so a full-scale
    // sine does not clip.
    FSecondOrder = linearity.hd2Dbc ? 2 * std::pow(10.0, *linearity.hd2Dbc / 20) : 0.0;
    FThirdOrder = linearity.hd3Dbc ? 4 * std::pow(10.0, *linearity.hd3Dbc / 20) : 0.0;
    FTransitions.clear();
    if (linearity.dnl.empty())
        return;
    double extra = 0;
    for (const auto& [code, lsb] : linearity.dnl)
        extra += lsb;
    const double others = 1.0 - extra / double(NumCodes - 2 - int(linearity.dnl.size()));
    double level = 0.5;
    for (int code = 1; code < NumCodes; ++code) {
        FTransitions.push_back(level);
        const auto chosen = linearity.dnl.find(code);
        level += chosen != linearity.dnl.end() ? 1.0 + chosen->second : others;
    }
}

double Converter::distorted(double codes, bool unipolar) const {
    if (FSecondOrder == 0 && FThirdOrder == 0)
        return codes;
    constexpr double half = NumCodes / 2;
    const double x = (codes - (unipolar ? half : 0.0) + 0.5) / half;
    return codes + half * (FSecondOrder * (x * x - 1) + FThirdOrder * (x * x * x - x));
}

// The code counted from the bottom of the range holds the transitions; a
// bipolar code is that code less half the range.
int Converter::quantised(double codes, bool unipolar) const {
    if (FTransitions.empty())
        return static_cast<int>(std::floor(codes + 0.5));
    const int offset = unipolar ? 0 : NumCodes / 2;
    const auto above = std::upper_bound(FTransitions.begin(), FTransitions.end(), codes + offset);
    return static_cast<int>(above - FTransitions.begin()) - offset;
}

uint16_t Converter::ConvertWith(uint8_t control, double seconds) {
    int channel = ChannelOf(control);
    bool unipolar = control & 0x08;
    bool singleEnded = control & 0x04;

    // Differential inputs are the pairs 0/1, 2/3, 4/5, 6/7; the selected
    // channel is the positive side.
    double volts = FInputs[channel].VoltsAt(seconds);
    if (!singleEnded)
        volts -= FInputs[channel ^ 1].VoltsAt(seconds);
    double codes = distorted(volts * NumCodes / Vref, unipolar);
    if (FNoiseLsb > 0)
        codes += FNoiseLsb * gaussian();
    // Far beyond the rails the converter clips as it does just beyond them; a
    // signal without a value (overflowed arithmetic) reads as 0 V.
    if (std::isnan(codes))
        codes = 0.0;
    codes = std::clamp(codes, -2.0 * NumCodes, 2.0 * NumCodes);

    int code = quantised(codes, unipolar);
    code = unipolar ? std::clamp(code, 0, NumCodes - 1)
                    : std::clamp(code, -NumCodes / 2, NumCodes / 2 - 1);
    ++FConversions;

    switch (control & 0x03) {
    case 0:
        FPower = Power::FullPowerDown;
        break;
    case 1:
        FPower = Power::FastPowerDown;
        break;
    default:
        FPower = Power::Normal; // 10 is reserved and runs like 11
        break;
    }
    return static_cast<uint16_t>((code & 0xFFF) << 4);
}

} // namespace sim
