// The palette that new channels start with: readable on white and told apart,
// also by readers with the common colour-vision deficiencies.
#include "ChannelPalette.h"
#include "RecordStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {
using Vec = std::array<double, 3>;
using Matrix = std::array<Vec, 3>;

double Linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

Vec LinearRgb(const QColor& color) {
    return {Linear(color.red()), Linear(color.green()), Linear(color.blue())};
}

// WCAG 2 relative luminance and contrast ratio.
double Luminance(const Vec& rgb) {
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}
double ContrastAgainstWhite(const QColor& color) {
    return 1.05 / (Luminance(LinearRgb(color)) + 0.05);
}

// Full-severity dichromacy in linear RGB (Machado, Oliveira and Fernandes 2009).
const Matrix Protanopia = {{{0.152286, 1.052583, -0.204868},
                            {0.114503, 0.786281, 0.099216},
                            {-0.003882, -0.048116, 1.051998}}};
const Matrix Deuteranopia = {{{0.367322, 0.860646, -0.227968},
                              {0.280085, 0.672501, 0.047413},
                              {-0.011820, 0.042940, 0.968881}}};
const Matrix Tritanopia = {{{1.255528, -0.076749, -0.178779},
                            {-0.078411, 0.930809, 0.147602},
                            {0.004733, 0.691367, 0.303900}}};
const Matrix Normal = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

Vec Seen(const Matrix& m, const Vec& rgb) {
    Vec out{};
    for (int i = 0; i < 3; ++i)
        out[i] = std::clamp(m[i][0] * rgb[0] + m[i][1] * rgb[1] + m[i][2] * rgb[2], 0.0, 1.0);
    return out;
}

// CIELAB under D65.
Vec Lab(const Vec& rgb) {
    const double x = (0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2]) / 0.95047;
    const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
    const double z = (0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2]) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double Difference(const Vec& a, const Vec& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}
} // namespace

TEST(ChannelPalette, EveryColourStandsOutOnWhite) {
    for (int ch = 0; ch < 8; ++ch) {
        const QColor color = ChannelPaletteColor(ch);
        EXPECT_GE(ContrastAgainstWhite(color), 3.0) << ch << " " << color.name().toStdString();
    }
}

// Two traces must not look alike to anyone: a clear difference (CIELAB 20 and
// more) between every two of the eight, with normal vision and with each of
// the three dichromacies.
TEST(ChannelPalette, TheEightAreToldApartAlsoWithColourVisionDeficiencies) {
    struct Vision {
        const char* name;
        const Matrix& matrix;
    };
    for (const Vision& vision :
         {Vision{"normal", Normal}, Vision{"protanopia", Protanopia},
          Vision{"deuteranopia", Deuteranopia}, Vision{"tritanopia", Tritanopia}})
        for (int a = 0; a < 8; ++a)
            for (int b = a + 1; b < 8; ++b) {
                const double d = Difference(Lab(Seen(vision.matrix, LinearRgb(ChannelPalette[a]))),
                                            Lab(Seen(vision.matrix, LinearRgb(ChannelPalette[b]))));
                EXPECT_GE(d, 20.0) << vision.name << ": channels " << a << " and " << b;
            }
}

TEST(ChannelPalette, RepeatsAfterEight) {
    EXPECT_EQ(ChannelPaletteColor(8), ChannelPaletteColor(0));
    EXPECT_EQ(ChannelPaletteColor(13), ChannelPaletteColor(5));
    EXPECT_EQ(ChannelPaletteColor(-1), ChannelPaletteColor(7));
}

// Channels that a reading creates start apart, not all in one colour.
TEST(ChannelPalette, NewChannelsOfAStoreTakeTheirPaletteColour) {
    TOrvTape tape(nullptr, 1, 16);
    for (unsigned ch = 0; ch < 8; ++ch)
        tape.DataPointCh(ch, 100);
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(tape.Channels()[ch].PlotColor, ChannelPaletteColor(ch)) << ch;
    tape.SetThisChannel(2);
    tape.SetThisPlotColor(QColor(1, 2, 3)); // the user's choice stays
    tape.DataPointCh(9, 5);
    EXPECT_EQ(tape.Channels()[2].PlotColor, QColor(1, 2, 3));
    EXPECT_EQ(tape.Channels()[9].PlotColor, ChannelPaletteColor(9));
}
