#include "ChannelPalette.h"

// Picked for the largest smallest difference (CIELAB) between any two entries,
// seen with normal vision and with simulated protanopia, deuteranopia and
// tritanopia, among colours with a contrast of at least 3.3:1 against white.
const std::array<QColor, 8> ChannelPalette = {
    QColor(0x00, 0x00, 0x00), // black
    QColor(0xEE, 0x44, 0x77), // rose
    QColor(0x22, 0x11, 0x99), // indigo
    QColor(0x99, 0x77, 0x00), // ochre
    QColor(0xAA, 0x00, 0xFF), // violet
    QColor(0x66, 0x77, 0xCC), // cornflower
    QColor(0x77, 0x22, 0x11), // brown
    QColor(0x55, 0x11, 0x55), // plum
};

namespace {
std::array<QColor, 8> StartColors = ChannelPalette;

int Entry(int channel) {
    const int entry = channel % 8;
    return entry < 0 ? entry + 8 : entry;
}
} // namespace

QColor ChannelPaletteColor(int channel) {
    return StartColors[Entry(channel)];
}

void SetChannelStartColor(int channel, const QColor& color) {
    StartColors[Entry(channel)] = color;
}

void ResetChannelStartColors() {
    StartColors = ChannelPalette;
}
