#include "DataCanvas.h"

#include <QPen>

#include <algorithm>
#include <cmath>

namespace {
// Far enough outside any window that clipping hides the difference.
constexpr double PixelLimit = 1 << 22;

QPen TracePen(const QColor& color, int width) {
    return QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}
} // namespace

int PixelOf(double coordinate) {
    if (std::isnan(coordinate))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(coordinate, -PixelLimit, PixelLimit)));
}

DataCanvas::DataCanvas(QImage& plot, QImage& mask, int penWidth, const QColor& foreColor)
    : FPlotImage(plot), FMaskImage(mask), FPenWidth(penWidth), FColor(foreColor) {
    Begin();
}

void DataCanvas::Begin() {
    if (FPlotImage.isNull() || FMaskImage.isNull())
        return;
    FPlot.begin(&FPlotImage);
    FMask.begin(&FMaskImage);
    FPlot.setPen(TracePen(FColor, FPenWidth));
    FMask.setPen(TracePen(Qt::black, FPenWidth));
    FMask.setBrush(Qt::black);
}

void DataCanvas::End() {
    Flush();
    if (FPlot.isActive())
        FPlot.end();
    if (FMask.isActive())
        FMask.end();
}

void DataCanvas::SetColor(const QColor& color) {
    Flush();
    FColor = color;
    if (!Active())
        return;
    FPlot.setPen(TracePen(color, FPenWidth));
    FPlot.setBrush(color);
}

void DataCanvas::Step(int x1, int y1, int x2, int y2) {
    if (!Active())
        return;
    const QPoint points[3] = {{x1, y1}, {x1 + 1, y1}, {x2, y2}};
    FPlot.drawPolyline(points, 3);
    FMask.drawPolyline(points, 3);
}

void DataCanvas::JoinStep(int x1, int y1, int x2, int y2) {
    FLine << QPoint(x1, y1) << QPoint(x1 + 1, y1) << QPoint(x2, y2);
    if (FLine.size() >= 96)
        Flush();
}

void DataCanvas::Flush() {
    if (Active() && !FLine.isEmpty()) {
        FPlot.drawPolyline(FLine);
        FMask.drawPolyline(FLine);
    }
    FLine.clear();
}

void DataCanvas::Bar(const QRect& area) {
    if (!Active())
        return;
    FPlot.fillRect(area, FColor);
    FMask.fillRect(area, Qt::black);
}

void DataCanvas::Strip(int x1, int x2) {
    if (!Active() || x2 < x1)
        return;
    const QRect strip(QPoint(x1, 0), QPoint(x2, FPlotImage.height() - 1));
    FPlot.fillRect(strip, Qt::black);
    FMask.fillRect(strip, Qt::white);
    FPlot.setClipRect(strip);
    FMask.setClipRect(strip);
}
