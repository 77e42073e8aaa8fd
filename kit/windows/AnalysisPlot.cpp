/*
 * Stores one trace with its markers, levels and texts, and draws them with QPainter. The setters
 * only keep their values and ask for a repaint; ranges, ticks and pixel positions are worked out
 * afresh in Render and not cached. paintEvent, SavePng and SaveSvg each hand Render their own
 * painter and rectangle, so a change to the drawing reaches the window and both kinds of file. A
 * trace and a message replace each other: SetTrace clears the message, and SetMessage empties the
 * trace, markers and levels.
 */
#include "AnalysisPlot.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QColor TraceColor(20, 60, 170);
const QColor MarkerColor(200, 30, 30);
const QColor LevelColor(0, 120, 60);
const QColor GridColor(225, 225, 225);

bool Finite(double x, double y) {
    return std::isfinite(x) && std::isfinite(y);
}

// Round-number ticks: steps of 1, 2 or 5 times a power of ten.
std::vector<double> Ticks(double low, double high, int wanted) {
    const double span = high - low;
    // Written as a negation so that a NaN span also ends here with a single tick, instead of
    // reaching the logarithm.
    if (!(span > 0))
        return {low};
    // For 0 to 100 with 6 wanted, raw is 16.7, magnitude 10 and ratio 1.67, so the step is 20 and
    // the ticks are 0, 20 and so on to 100. The number wanted is a target, not a limit.
    const double raw = span / wanted;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double ratio = raw / magnitude;
    const double step = magnitude * (ratio < 1.5 ? 1 : ratio < 3.5 ? 2 : ratio < 7.5 ? 5 : 10);
    std::vector<double> ticks;
    // Repeated adding gathers rounding errors: the small slack keeps a last tick that lands just
    // above high, and a value that should be zero is stored as exactly 0 so that its label is not
    // something like 1e-17.
    for (double t = std::ceil(low / step) * step; t <= high + step * 1e-9; t += step)
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
    return ticks;
}

QString TickText(double value) {
    return QString::number(value, 'g', 7);
}

// Widens a range by a share of its span at either end. A range without width is opened around its
// value, by a tenth of it but at least 1: 5000 becomes 4500 to 5500, and 0 becomes -1 to 1. Render
// relies on this to avoid dividing by zero.
std::pair<double, double> Padded(double low, double high, double share) {
    if (!(high > low)) {
        const double half = std::max(1.0, std::abs(low) * 0.1);
        return {low - half, high + half};
    }
    const double pad = (high - low) * share;
    return {low - pad, high + pad};
}

} // namespace

AnalysisPlot::AnalysisPlot(QWidget* parent) : QWidget(parent) {
    // Tells Qt not to erase the background first. This holds only as long as Render fills its
    // whole area, which it does with white before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AnalysisPlot::SetTitle(const QString& title) {
    FTitle = title;
    update();
}

void AnalysisPlot::SetAxisTitles(const QString& x, const QString& y) {
    FXTitle = x;
    FYTitle = y;
    update();
}

void AnalysisPlot::SetTrace(std::vector<double> x, std::vector<double> y, TraceStyle style) {
    FX = std::move(x);
    FY = std::move(y);
    // Render indexes both vectors by the length of FX. A shorter y is filled up with NaN, which
    // shows as a gap, and surplus y values are dropped.
    FY.resize(FX.size(), std::numeric_limits<double>::quiet_NaN());
    FStyle = style;
    FMessage.clear();
    update();
}

void AnalysisPlot::SetMarkers(std::vector<Marker> markers) {
    FMarkers = std::move(markers);
    update();
}

void AnalysisPlot::SetLevels(std::vector<Level> levels) {
    FLevels = std::move(levels);
    update();
}

void AnalysisPlot::SetYRange(std::optional<std::pair<double, double>> range) {
    FYRange = range;
    update();
}

void AnalysisPlot::SetMessage(const QString& message) {
    FMessage = message;
    // Titles, style and a fixed Y range stay, so the axes are still labelled around the message.
    FX.clear();
    FY.clear();
    FMarkers.clear();
    FLevels.clear();
    update();
}

void AnalysisPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Render(painter, rect());
}

// The state saved here must be restored on each way out, including the two early returns, because
// the painter belongs to the caller.
void AnalysisPlot::Render(QPainter& painter, const QRectF& area) const {
    painter.save();
    painter.setClipRect(area);
    painter.fillRect(area, Qt::white);
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double line = metrics.height();

    // Value ranges: the trace, its markers and levels.
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    // The ranges start reversed, from +infinity to -infinity, so the first finite point sets both
    // ends. A point with either coordinate not finite counts for neither axis.
    for (std::size_t i = 0; i < FX.size(); ++i) {
        if (!Finite(FX[i], FY[i]))
            continue;
        x0 = std::min(x0, FX[i]);
        x1 = std::max(x1, FX[i]);
        y0 = std::min(y0, FY[i]);
        y1 = std::max(y1, FY[i]);
    }
    for (const Level& level : FLevels) {
        y0 = std::min(y0, level.Y);
        y1 = std::max(y1, level.Y);
    }
    // Without a finite point x1 is still below x0. Both axes then run from 0 to 1, which also
    // replaces whatever Y range the levels gave.
    const bool data = x1 >= x0;
    if (!data)
        x0 = y0 = 0, x1 = y1 = 1;
    // Bars are drawn from zero, so zero has to be within the range.
    if (FStyle == TraceStyle::Bars)
        y0 = std::min(y0, 0.0), y1 = std::max(y1, 0.0);
    // A fixed range is used exactly as given, and its ends must differ because py divides by their
    // difference. Otherwise 6 percent is added at either end: 0 to 100 becomes -6 to 106.
    std::tie(y0, y1) = FYRange ? *FYRange : Padded(y0, y1, 0.06);
    if (!(x1 > x0))
        std::tie(x0, x1) = Padded(x0, x1, 0.0);

    const std::vector<double> yTicks = Ticks(y0, y1, 6);
    double labelWidth = 0;
    for (double t : yTicks)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(TickText(t)));
    // Room on the left for the widest Y number and the turned title, on top for the title, below
    // for tick numbers and X title (2.6 lines), and on the right for the half of the last X number
    // that sticks out.
    const QRectF plot(area.left() + labelWidth + 1.8 * line + 6, area.top() + 1.8 * line,
                      area.width() - labelWidth - 1.8 * line - 6 -
                          metrics.horizontalAdvance("0000"),
                      area.height() - 4.4 * line);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left(), area.top() + 0.3 * line, area.width(), line),
                     Qt::AlignCenter, FTitle);
    // Too small for a useful plot: only the title is drawn, and the outer save is undone.
    if (plot.width() < 40 || plot.height() < 40) {
        painter.restore();
        return;
    }
    // Map values to pixels linearly. Y is measured up from the bottom because pixel rows grow
    // downward: with 0 to 100 on a height of 200, the value 25 lies 50 pixels above the lower
    // edge.
    auto px = [&](double x) { return plot.left() + (x - x0) / (x1 - x0) * plot.width(); };
    auto py = [&](double y) { return plot.bottom() - (y - y0) / (y1 - y0) * plot.height(); };

    // Grid, ticks and their numbers.
    for (double t : yTicks) {
        const double y = py(t);
        painter.setPen(GridColor);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(plot.left() - labelWidth - 8, y - line / 2, labelWidth + 2, line),
                         Qt::AlignRight | Qt::AlignVCenter, TickText(t));
    }
    // Aims at one tick per 90 pixels so that the numbers do not run together, but at no fewer than
    // two: a plot 540 wide asks for 6.
    for (double t : Ticks(x0, x1, std::max(2, int(plot.width() / 90)))) {
        const double x = px(t);
        painter.setPen(GridColor);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x - 60, plot.bottom() + 3, 120, line),
                         Qt::AlignHCenter | Qt::AlignTop, TickText(t));
    }
    painter.setPen(Qt::black);
    painter.drawText(QRectF(plot.left(), plot.bottom() + 1.1 * line, plot.width(), line * 1.2),
                     Qt::AlignCenter, FXTitle);
    // Moving the origin to the plot's middle before turning lets the text rectangle be centred on
    // zero; after the turn its width runs along the plot's height.
    painter.save();
    painter.translate(area.left() + 0.2 * line, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), line * 1.2), Qt::AlignCenter,
                     FYTitle);
    painter.restore();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    // Returns before trace, levels and markers, so a message appears on empty axes.
    if (!FMessage.isEmpty()) {
        painter.drawText(plot.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                         FMessage);
        painter.restore();
        return;
    }

    painter.save();
    painter.setClipRect(plot);
    // One pixel column holds many points of a long record: draw what each
    // column spans, not every point.
    painter.setPen(QPen(TraceColor, 1.2));
    QPainterPath path;
    bool open = false;
    int column = -1;
    double first = 0, last = 0, low = 0, high = 0, xFirst = 0, xLast = 0;
    int count = 0;
    // Ends the current column and adds it to the path. A line goes from the first value to the
    // lowest, the highest and then the last, so it keeps the extremes and still joins its
    // neighbours: the values 3, 9, 1, 4 give 3, 1, 9, 4.
    auto flush = [&] {
        if (count == 0)
            return;
        // One upright stroke covers the column's values and zero: values from 2 to 5 give a stroke
        // from 0 to 5, values from -3 to 4 one from -3 to 4.
        if (FStyle == TraceStyle::Bars) {
            const double x = px(xFirst);
            path.moveTo(x, py(std::max(0.0, high)));
            path.lineTo(x, py(std::min(0.0, low)));
        } else {
            const QPointF start(px(xFirst), py(first));
            open ? path.lineTo(start) : path.moveTo(start);
            if (count > 1) {
                path.lineTo(px(xFirst), py(low));
                path.lineTo(px(xFirst), py(high));
                path.lineTo(px(xLast), py(last));
            }
            open = true;
        }
        count = 0;
    };
    for (std::size_t i = 0; i < FX.size(); ++i) {
        // The stretch before the gap is drawn first; clearing open then makes the next point start
        // with moveTo, so no line bridges the gap. The column may keep its number, since a count
        // of 0 starts a new stretch anyway.
        if (!Finite(FX[i], FY[i])) {
            flush();
            open = false;
            continue;
        }
        const int c = int(std::floor(px(FX[i])));
        if (c != column) {
            flush();
            column = c;
        }
        if (count == 0) {
            first = low = high = FY[i];
            xFirst = FX[i];
        }
        low = std::min(low, FY[i]);
        high = std::max(high, FY[i]);
        last = FY[i];
        xLast = FX[i];
        ++count;
    }
    // No later point changes the column after the last one, so it has to be flushed here.
    flush();
    painter.drawPath(path);

    // Reference levels: a dashed line each, named in a key at the top right,
    // where the trace does not hide the names.
    double keyTop = plot.top() + 6;
    for (const Level& level : FLevels) {
        const QPen dashed(LevelColor, 1.5, Qt::DashLine);
        // A level outside a fixed range is drawn along the nearer edge of the plot instead of
        // vanishing.
        const double y = std::clamp(py(level.Y), plot.top(), plot.bottom());
        painter.setPen(dashed);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        // The 46 pixels hold the dashed sample and the margins: the text loses 40 on the left and
        // 4 on the right, which leaves it 2 to spare.
        const double width = metrics.horizontalAdvance(level.Label) + 46;
        const QRectF key(plot.right() - width - 6, keyTop, width, line + 6);
        painter.setPen(QPen(GridColor.darker(130), 1));
        painter.setBrush(Qt::white);
        painter.drawRect(key);
        painter.setPen(dashed);
        painter.drawLine(QPointF(key.left() + 6, key.center().y()),
                         QPointF(key.left() + 34, key.center().y()));
        painter.setPen(LevelColor);
        painter.drawText(key.adjusted(40, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, level.Label);
        keyTop += line + 10;
    }
    // Lets the labels of markers near an edge reach beyond the plot; the restores below bring the
    // earlier clipping back.
    painter.setClipping(false);
    for (const Marker& marker : FMarkers) {
        const double x = px(marker.X);
        // The upper limit leaves about one text line above the marker for its label.
        const double y = std::clamp(py(marker.Y), plot.top() + line + 8, plot.bottom());
        painter.setPen(MarkerColor);
        painter.setBrush(MarkerColor);
        const QPointF tip(x, y - 2);
        painter.drawPolygon(QPolygonF{tip, tip + QPointF(-4, -7), tip + QPointF(4, -7)});
        painter.drawText(QRectF(x - 40, y - 9 - line, 80, line), Qt::AlignHCenter | Qt::AlignBottom,
                         marker.Label);
    }
    painter.restore();
    painter.restore();
}

bool AnalysisPlot::SavePng(const QString& fileName, QSize size, QString& error) const {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // A painter on an image does not start with the widget's font, and Render takes its
        // margins from the painter's font.
        painter.setFont(font());
        Render(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QFile file(fileName);
    // The flush brings out a write error, such as a full disk, while it can still be reported.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.flush()) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool AnalysisPlot::SaveSvg(const QString& fileName, QSize size, QString& error) const {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    // Declared after the file and before the painter, so that destruction runs in reverse and
    // neither outlives what it writes to.
    QSvgGenerator drawing;
    drawing.setOutputDevice(&file);
    drawing.setSize(size);
    drawing.setViewBox(QRect(QPoint(0, 0), size));
    drawing.setTitle(FTitle);
    drawing.setDescription("QDC7316 Evaluation Kit: converter analysis");
    QPainter painter;
    if (!painter.begin(&drawing)) {
        error = "The drawing could not be started.";
        return false;
    }
    painter.setFont(font());
    Render(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // Ending the painter completes the drawing; only after that can the flush and the error check
    // cover all that was written.
    painter.end();
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}
