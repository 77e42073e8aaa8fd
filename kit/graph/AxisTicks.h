// Numeric ticks along the left and bottom edges of the time plot and the
// histogram: round values (1, 2 or 5 times a power of ten) at least a label's
// width apart, in the axis's own units or in units the window gives it.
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
};

// Draws the ticks of both axes inside the area (its left and bottom edges).
void DrawAxisTicks(QPainter& canvas, const QRect& area, const AxisScale& x, const AxisScale& y,
                   const QColor& color, const QFont& font);
