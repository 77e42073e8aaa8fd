/*
 * Builds cosine-sum windows and the two gains that correct a spectrum for them. A kind is first
 * turned into four cosine coefficients and a half width; one loop then computes the weights, hands
 * each to a callback and sums them. Storing the weights and multiplying a record in place differ
 * only in that callback, so both give the same gains. The names form a second group: the
 * lower-case name is derived from the title, and parsing drops case and separators so that both
 * forms read back.
 */
#include "Window.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <numbers>
#include <utility>

namespace analysis {

namespace {

struct CosineSum {
    std::array<double, 4> Terms;
    int HalfWidth;
};

CosineSum TermsOf(WindowKind kind) {
    switch (kind) {
    case WindowKind::BlackmanHarris4:
        // The 4-term window with -92 dB side lobes.
        return {{0.35875, 0.48829, 0.14128, 0.01168}, 4};
    case WindowKind::Hann:
        return {{0.5, 0.5, 0.0, 0.0}, 2};
    case WindowKind::Rectangular:
        break;
    }
    // Reached by Rectangular and by a value outside the enumerators: a constant 1, which leaves
    // samples as they are.
    return {{1.0, 0.0, 0.0, 0.0}, 1};
}

// Calls weight(n, w) for every sample of the window, and gives its gains.
template <typename Weight> Window EachWeight(WindowKind kind, std::size_t length, Weight weight) {
    const CosineSum shape = TermsOf(kind);
    Window window;
    window.Kind = kind;
    window.MainLobeHalfWidth = shape.HalfWidth;
    double sum = 0.0;
    double squares = 0.0;
    for (std::size_t n = 0; n < length; ++n) {
        // cos 2x and cos 3x from cos x: one cosine per sample.
        const double c = std::cos(2 * std::numbers::pi * double(n) / double(length));
        // The signs alternate, so the weight is smallest at n = 0, where c = 1: for
        // Blackman-Harris 0.35875 - 0.48829 + 0.14128 - 0.01168 = 0.00006. Half way along, c = -1
        // and the terms add up to 1.
        const double w = shape.Terms[0] - shape.Terms[1] * c + shape.Terms[2] * (2 * c * c - 1) -
                         shape.Terms[3] * c * (4 * c * c - 3);
        weight(n, w);
        sum += w;
        squares += w * w;
    }
    // An empty window, or a Hann window of length 1 whose single weight is 0, would divide by zero
    // here; both keep the default gains of 1. A Hann window of 1024 gets 0.5 and 1.5 bins.
    if (length > 0 && sum > 0) {
        window.CoherentGain = sum / double(length);
        window.NoiseBandwidthBins = double(length) * squares / (sum * sum);
    }
    return window;
}

} // namespace

Window MakeWindow(WindowKind kind, std::size_t length) {
    std::vector<double> weights(length);
    Window window = EachWeight(kind, length, [&](std::size_t n, double w) { weights[n] = w; });
    window.Weights = std::move(weights);
    return window;
}

Window ApplyWindow(WindowKind kind, std::span<double> record) {
    return EachWeight(kind, record.size(), [&](std::size_t n, double w) { record[n] *= w; });
}

std::string WindowTitle(WindowKind kind) {
    switch (kind) {
    case WindowKind::BlackmanHarris4:
        return "Blackman-Harris";
    case WindowKind::Hann:
        return "Hann";
    case WindowKind::Rectangular:
        break;
    }
    return "Rectangular";
}

std::string WindowName(WindowKind kind) {
    std::string name = WindowTitle(kind);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return name;
}

std::optional<WindowKind> ParseWindowName(std::string_view name) {
    std::string word;
    // Taken as unsigned char because std::tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII text.
    for (unsigned char c : name)
        if (c != '-' && c != '_' && c != ' ')
            word += char(std::tolower(c));
    if (word == "blackmanharris" || word == "blackmanharris4" || word == "bh" || word == "bh4")
        return WindowKind::BlackmanHarris4;
    if (word == "hann" || word == "hanning")
        return WindowKind::Hann;
    if (word == "rectangular" || word == "rect" || word == "none" || word == "uniform")
        return WindowKind::Rectangular;
    return std::nullopt;
}

} // namespace analysis
