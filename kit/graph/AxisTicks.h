// Numeric ticks along the left and bottom edges of the time plot and the
// histogram: round values (1, 2 or 5 times a power of ten) at least a label's
// width apart, in the axis's own units or in units the window gives it. They
// are drawn in bands beside the plot, never over its traces, each label a gap
// away from its mark.
#pragma once
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>

#include <functional>
#include <vector>

// Round values in low .. high, at most about `count` of them.
std::vector<double> NiceTicks(double low, double high, int count);
// The value as a tick label with no more digits than the step needs.
QString TickLabel(double value, double step);

struct AxisScale {
    AxisScale(double low, double high) : Low(low), High(high) {}
    double Low = 0;    // the value at the left or bottom edge
    double High = 0;   // the value at the right or top edge
    double Factor = 1; // label = value * Factor (seconds per record, volts per code)
    QString Unit;      // after the last label, such as "s" or "V"
    bool operator==(const AxisScale&) const = default;
};

constexpr int TickLength = 4;
// Between a mark and its label, so that a mark beside "4000" is not read as a sign.
constexpr int TickGap = 3;

// The width of the band left of the plot and the height of the one below it.
int YTickBandWidth(const QFont& font);
int XTickBandHeight(const QFont& font);

// The Y axis in a band left of the plot and as tall as it: marks at the band's
// right edge, each label right-aligned a gap before its mark.
void DrawYTicks(QPainter& canvas, const QRect& band, const AxisScale& y, const QColor& color,
                const QFont& font);
// The X axis in a band below the plot and as wide as it: marks at the band's
// top edge, each label centred a gap below its mark.
void DrawXTicks(QPainter& canvas, const QRect& band, const AxisScale& x, const QColor& color,
                const QFont& font);
