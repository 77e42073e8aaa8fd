// Records made in the tests: sines with harmonics and noise, quantised by an
// ideal 12-bit converter or by one whose code widths follow a pattern.
#pragma once
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <vector>

namespace synthetic {

constexpr int Codes = 4096;
constexpr double Centre = 2047.5; // mid-way between the end transitions
constexpr double FullScale = 2048.0;

struct Tone {
    int Order;
    double Dbc;
};

struct SineRecipe {
    std::size_t Samples = 8192;
    double Cycles = 1001;      // over the record; whole numbers are coherent
    double Amplitude = 2047.0; // codes, peak
    std::vector<Tone> Harmonics{};
    double NoiseLsb = 0.0;
    unsigned Seed = 1241;
};

// The input in codes, before quantising.
inline std::vector<double> Sine(const SineRecipe& recipe) {
    std::mt19937_64 random(recipe.Seed);
    std::normal_distribution<double> noise(0.0, recipe.NoiseLsb);
    std::vector<double> x(recipe.Samples);
    for (std::size_t n = 0; n < recipe.Samples; ++n) {
        const double phase =
            2 * std::numbers::pi * recipe.Cycles * double(n) / double(recipe.Samples);
        double v = Centre + recipe.Amplitude * std::sin(phase + 0.3);
        for (const Tone& h : recipe.Harmonics)
            v += recipe.Amplitude * std::pow(10.0, h.Dbc / 20) *
                 std::sin(h.Order * (phase + 0.3) + 1.0);
        if (recipe.NoiseLsb > 0)
            v += noise(random);
        x[n] = v;
    }
    return x;
}

inline int IdealCode(double x) {
    return std::clamp(int(std::floor(x + 0.5)), 0, Codes - 1);
}

inline std::vector<double> Quantised(const std::vector<double>& x) {
    std::vector<double> codes(x.size());
    std::transform(x.begin(), x.end(), codes.begin(),
                   [](double v) { return double(IdealCode(v)); });
    return codes;
}

// A converter whose chosen codes are wider (positive) or narrower by a fraction
// of an LSB; the other inner codes share the difference, so the end
// transitions stay where an ideal converter has them.
class PatternConverter {
public:
    explicit PatternConverter(const std::map<int, double>& pattern) {
        double extra = 0;
        for (const auto& [code, fraction] : pattern)
            extra += fraction;
        const double others = 1.0 - extra / double(Codes - 2 - int(pattern.size()));
        FTransitions.resize(Codes - 1);
        FWidths.resize(Codes);
        double level = 0.5;
        for (int code = 1; code < Codes; ++code) {
            FTransitions[code - 1] = level; // into this code
            const auto chosen = pattern.find(code);
            FWidths[code] = chosen != pattern.end() ? 1.0 + chosen->second : others;
            level += FWidths[code];
        }
    }
    // The DNL that an inner code truly has.
    double Dnl(int code) const { return FWidths.at(code) - 1.0; }
    int Code(double x) const {
        return int(std::upper_bound(FTransitions.begin(), FTransitions.end(), x) -
                   FTransitions.begin());
    }
    std::vector<int> Convert(const std::vector<double>& x) const {
        std::vector<int> codes(x.size());
        std::transform(x.begin(), x.end(), codes.begin(), [this](double v) { return Code(v); });
        return codes;
    }

private:
    std::vector<double> FTransitions;
    std::vector<double> FWidths;
};

} // namespace synthetic
