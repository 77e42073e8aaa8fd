#include "AxisTicks.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

std::vector<double> NiceTicks(double low, double high, int count) {
    std::vector<double> ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || high <= low || count < 1)
        return ticks;
    const double rough = (high - low) / count;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double multiple : {1.0, 2.0, 5.0, 10.0})
        if (multiple * power >= rough * (1 - 1e-9)) { // 0.4 / 4 is a hair above 0.1
            step = multiple * power;
            break;
        }
    for (double v = std::ceil(low / step) * step; v <= high + step * 1e-9; v += step)
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

QString TickLabel(double value, double step) {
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
    return int(std::lround((value - axis.Low) / (axis.High - axis.Low) * length));
}
} // namespace

void DrawAxisTicks(QPainter& canvas, const QRect& area, const AxisScale& x, const AxisScale& y,
                   const QColor& color, const QFont& font) {
    if (area.width() < 40 || area.height() < 40)
        return;
    canvas.save();
    canvas.setFont(font);
    canvas.setPen(QPen(color, 1));
    const QFontMetrics metrics(font);
    constexpr int TickLength = 4;

    // Labels sit inside the plot, right of the left edge and above the bottom edge.
    const int labelWidth = metrics.horizontalAdvance("-8888.888 s") + 8;
    for (const LabelledTick& tick : LabelledTicks(x, area.width() / labelWidth)) {
        const int px = area.left() + PixelsAlong(x, tick.Value, area.width());
        canvas.drawLine(px, area.bottom(), px, area.bottom() - TickLength);
        const int textWidth = metrics.horizontalAdvance(tick.Text);
        const int left =
            std::clamp(px - textWidth / 2, area.left() + 2, area.right() - textWidth - 2);
        canvas.drawText(left, area.bottom() - TickLength - metrics.descent() - 1, tick.Text);
    }

    for (const LabelledTick& tick : LabelledTicks(y, area.height() / (3 * metrics.height()))) {
        const int py = area.bottom() - PixelsAlong(y, tick.Value, area.height());
        canvas.drawLine(area.left(), py, area.left() + TickLength, py);
        const int baseline = std::clamp(py + metrics.ascent() / 2, area.top() + metrics.ascent(),
                                        area.bottom() - metrics.height() - TickLength);
        canvas.drawText(area.left() + TickLength + 2, baseline, tick.Text);
    }
    canvas.restore();
}
