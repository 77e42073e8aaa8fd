// The QDC7316 itself: eight inputs, a 4.096 V reference, a control byte that
// picks the channel (in the converter's own bit order), the coding, the input
// mode and the power-down mode. Results are 12-bit codes left-justified in 16 bits.
#pragma once
#include "BenchOptions.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

class Converter {
public:
    static constexpr double Vref = 4.096;
    static constexpr int NumCodes = 4096;
    enum class Power { Normal, FastPowerDown, FullPowerDown };

    Converter(const std::array<Signal, 8>& inputs, double noiseLsb, uint64_t seed);

    // Channel of the select bits 6..4 (000 ch0, 100 ch1, 001 ch2, ... 111 ch7).
    static int ChannelOf(uint8_t control);
    static uint8_t WithChannel(uint8_t control, int channel);

    void SetControlByte(uint8_t control) { FControl = control; }
    uint8_t ControlByte() const { return FControl; }
    // One conversion at the given time with the present control byte, or
    // with another one (the scan). The power-down bits take effect after
    // the conversion; a sleeping converter wakes for it and answers as usual.
    uint16_t Convert(double seconds) { return ConvertWith(FControl, seconds); }
    uint16_t ConvertWith(uint8_t control, double seconds);
    Power PowerState() const { return FPower; }
    uint32_t Conversions() const { return FConversions; }

    void SetInput(int channel, const Signal& signal) { FInputs.at(channel) = signal; }
    const Signal& Input(int channel) const { return FInputs.at(channel); }
    void SetNoise(double lsb) { FNoiseLsb = lsb; }
    // Harmonic distortion and code widths; the default is an ideal converter.
    void SetLinearity(const Linearity& linearity);

private:
    double gaussian();
    double distorted(double codes, bool unipolar) const;
    int quantised(double codes, bool unipolar) const;

    std::array<Signal, 8> FInputs;
    double FNoiseLsb;
    uint64_t FRandom;
    uint8_t FControl = 0x8F;
    Power FPower = Power::Normal;
    uint32_t FConversions = 0;
    double FSecondOrder = 0.0; // of the input about mid-range, in half ranges
    double FThirdOrder = 0.0;
    std::vector<double> FTransitions; // into codes 1 ... 4095 from the bottom; empty: ideal
};

} // namespace sim
