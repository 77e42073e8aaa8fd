/*
 * Picks round tick values for an axis, labels them and draws marks and labels into a band.
 * DrawYTicks and DrawXTicks work out how many labels fit and pass that to LabelledTicks, which
 * calls NiceTicks in label units (value times Factor) and divides back. PixelsAlong then turns the
 * axis value into a distance from the low edge.
 */
#include "AxisTicks.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

std::vector<double> NiceTicks(double low, double high, int count) {
    std::vector<double> ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || high <= low || count < 1)
        return ticks;
    // For 0 .. 70 and count 4, rough is 17.5 and power 10; 1 * 10 is too small, 2 * 10 is enough,
    // so the ticks are 0, 20, 40 and 60.
    const double rough = (high - low) / count;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double multiple : {1.0, 2.0, 5.0, 10.0})
        if (multiple * power >= rough * (1 - 1e-9)) { // 0.4 / 4 is a hair above 0.1
            step = multiple * power;
            break;
        }
    // Starts at the first multiple of step not below low. The slack at the top keeps a tick that
    // repeated adding pushed a hair past high, and a near-zero sum becomes 0 so that no label
    // reads "-0".
    for (double v = std::ceil(low / step) * step; v <= high + step * 1e-9; v += step)
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

QString TickLabel(double value, double step) {
    // A step of 0.05 gives ceil(1.301) = 2 decimals. The 1e-9 keeps rounding in the logarithm from
    // adding a digit to an exact power of ten.
    const int decimals = step >= 1 || step <= 0 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
    return QString::number(value, 'f', std::min(decimals, 9));
}

namespace {
struct LabelledTick {
    double Value; // in the axis's own units
    QString Text;
};

// At most `most` ticks of an axis, each with its label; the last names the unit.
std::vector<LabelledTick> LabelledTicks(const AxisScale& axis, int most) {
    const std::vector<double> ticks =
        NiceTicks(axis.Low * axis.Factor, axis.High * axis.Factor, std::max(1, most));
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
    std::vector<LabelledTick> labelled;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        QString text = TickLabel(ticks[i], step);
        if (i + 1 == ticks.size() && !axis.Unit.isEmpty())
            text += " " + axis.Unit;
        labelled.push_back({ticks[i] / axis.Factor, text});
    }
    return labelled;
}

// How far along the axis's span a value lies, in pixels of a span that long.
int PixelsAlong(const AxisScale& axis, double value, int length) {
    // Divides by the span, so callers must first make sure that High is above Low.
    return int(std::lround((value - axis.Low) / (axis.High - axis.Low) * length));
}
} // namespace

int YTickBandWidth(const QFont& font) {
    return QFontMetrics(font).horizontalAdvance("-8888.8") + TickGap + TickLength + 2;
}

int XTickBandHeight(const QFont& font) {
    return TickLength + TickGap + QFontMetrics(font).height() + 1;
}

void DrawYTicks(QPainter& canvas, const QRect& band, const AxisScale& y, const QColor& color,
                const QFont& font) {
    // Written as a negation so that a NaN edge is turned away too.
    if (band.height() < 40 || !(y.High > y.Low))
        return;
    canvas.save();
    canvas.setFont(font);
    canvas.setPen(QPen(color, 1));
    const QFontMetrics metrics(font);
    const int markLeft = band.right() - TickLength + 1;
    // One tick per three text heights: a band of 300 pixels with a text height of 15 asks for 6.
    for (const LabelledTick& tick : LabelledTicks(y, band.height() / (3 * metrics.height()))) {
        // The row the painter draws the value in; the edges' own values on the edge.
        const int py =
            std::clamp(band.top() + band.height() - PixelsAlong(y, tick.Value, band.height()),
                       band.top(), band.bottom());
        canvas.drawLine(markLeft, py, band.right(), py);
        // Centred on its mark, but kept within the band at its ends.
        const int top =
            std::clamp(py - metrics.height() / 2, band.top(), band.bottom() - metrics.height() + 1);
        const int right = markLeft - TickGap;
        canvas.drawText(right - metrics.horizontalAdvance(tick.Text), top + metrics.ascent(),
                        tick.Text);
    }
    canvas.restore();
}

void DrawXTicks(QPainter& canvas, const QRect& band, const AxisScale& x, const QColor& color,
                const QFont& font) {
    if (band.width() < 40 || !(x.High > x.Low))
        return;
    canvas.save();
    canvas.setFont(font);
    canvas.setPen(QPen(color, 1));
    const QFontMetrics metrics(font);
    const int labelWidth = metrics.horizontalAdvance("-8888.888 s") + 8;
    const int baseline = band.top() + TickLength + TickGap + metrics.ascent();
    for (const LabelledTick& tick : LabelledTicks(x, band.width() / labelWidth)) {
        // The high edge's value lands at left + width, one pixel past the band; the clamp brings
        // it back to the last column.
        const int px = std::clamp(band.left() + PixelsAlong(x, tick.Value, band.width()),
                                  band.left(), band.right());
        canvas.drawLine(px, band.top(), px, band.top() + TickLength - 1);
        const int textWidth = metrics.horizontalAdvance(tick.Text);
        const int left = std::clamp(px - textWidth / 2, band.left(), band.right() - textWidth + 1);
        canvas.drawText(left, baseline, tick.Text);
    }
    canvas.restore();
}
