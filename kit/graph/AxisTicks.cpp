#include "AxisTicks.h"

#include <QFontMetrics>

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
double StepOf(const std::vector<double>& ticks) {
    return ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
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
    const std::vector<double> xTicks =
        NiceTicks(x.Low * x.Factor, x.High * x.Factor, std::max(1, area.width() / labelWidth));
    const double xStep = StepOf(xTicks);
    for (std::size_t i = 0; i < xTicks.size(); ++i) {
        const double value = xTicks[i] / x.Factor;
        const int px =
            area.left() + int(std::lround((value - x.Low) / (x.High - x.Low) * area.width()));
        canvas.drawLine(px, area.bottom(), px, area.bottom() - TickLength);
        QString text = TickLabel(xTicks[i], xStep);
        if (i + 1 == xTicks.size() && !x.Unit.isEmpty())
            text += " " + x.Unit;
        const int textWidth = metrics.horizontalAdvance(text);
        const int left =
            std::clamp(px - textWidth / 2, area.left() + 2, area.right() - textWidth - 2);
        canvas.drawText(left, area.bottom() - TickLength - metrics.descent() - 1, text);
    }

    const int labelHeight = 3 * metrics.height();
    const std::vector<double> yTicks =
        NiceTicks(y.Low * y.Factor, y.High * y.Factor, std::max(1, area.height() / labelHeight));
    const double yStep = StepOf(yTicks);
    for (std::size_t i = 0; i < yTicks.size(); ++i) {
        const double value = yTicks[i] / y.Factor;
        const int py =
            area.bottom() - int(std::lround((value - y.Low) / (y.High - y.Low) * area.height()));
        canvas.drawLine(area.left(), py, area.left() + TickLength, py);
        QString text = TickLabel(yTicks[i], yStep);
        if (i + 1 == yTicks.size() && !y.Unit.isEmpty())
            text += " " + y.Unit;
        const int baseline = std::clamp(py + metrics.ascent() / 2, area.top() + metrics.ascent(),
                                        area.bottom() - metrics.height() - TickLength);
        canvas.drawText(area.left() + TickLength + 2, baseline, text);
    }
    canvas.restore();
}
