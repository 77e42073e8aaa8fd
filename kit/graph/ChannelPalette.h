// The colours that new channels start with: eight hues that stay apart on a
// white background, also for readers with a red-green or blue-yellow colour
// vision deficiency, each dark enough to show on white (no yellow, no white).
#pragma once
#include <QColor>

#include <array>

extern const std::array<QColor, 8> ChannelPalette;
// The colour a new channel n starts with: entry n mod 8 of the palette, or the
// colour that replaced that entry.
QColor ChannelPaletteColor(int channel);
// Replaces entry n mod 8 for new channels (the colours the user chose last time).
void SetChannelStartColor(int channel, const QColor& color);
void ResetChannelStartColors();
