/*
 * Paints traces into a colour bitmap and a mask bitmap, either stroke by stroke into both or once
 * into a transparent layer that End copies into them. Begin opens the painters for the current
 * mode; End flushes the pending line, closes them and lays the layer in. Joined points wait in
 * FLine until Flush, and SetColor flushes first, so that a line keeps the colour it was joined
 * under.
 */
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
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (std::isnan(coordinate))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(coordinate, -PixelLimit, PixelLimit)));
}

QImage DeviceBitmap(QSize size, qreal ratio) {
    QImage bitmap(size * ratio, QImage::Format_RGB32);
    bitmap.setDevicePixelRatio(ratio);
    return bitmap;
}

bool BitmapFits(const QImage& bitmap, QSize size, qreal ratio) {
    return bitmap.size() == size * ratio && bitmap.devicePixelRatio() == ratio;
}

DataCanvas::DataCanvas(QImage& plot, QImage& mask, int penWidth, const QColor& foreColor,
                       QImage* layer)
    : FPlotImage(plot), FMaskImage(mask), FLayer(layer), FPenWidth(penWidth), FColor(foreColor) {
    // LayIn walks all three images by the layer's rows and columns, so bitmaps of unequal size are
    // drawn on directly.
    if (FLayer && (plot.isNull() || mask.size() != plot.size()))
        FLayer = nullptr;
    // A layer that already fits is not cleared here; it relies on LayIn having left it
    // transparent.
    if (FLayer &&
        (FLayer->size() != plot.size() || FLayer->devicePixelRatio() != plot.devicePixelRatio() ||
         FLayer->format() != QImage::Format_ARGB32_Premultiplied)) {
        *FLayer = QImage(plot.size(), QImage::Format_ARGB32_Premultiplied);
        FLayer->setDevicePixelRatio(plot.devicePixelRatio());
        FLayer->fill(Qt::transparent);
    }
    Begin();
}

DataCanvas::~DataCanvas() {
    End();
}

void DataCanvas::Begin() {
    if (FPlotImage.isNull() || FMaskImage.isNull())
        return;
    if (Layered()) {
        FPlot.begin(FLayer);
    } else {
        FPlot.begin(&FPlotImage);
        FMask.begin(&FMaskImage);
        FMask.setPen(TracePen(Qt::black, FPenWidth));
        FMask.setBrush(Qt::black);
    }
    FPlot.setPen(TracePen(FColor, FPenWidth));
    FPlot.setBrush(FColor);
}

void DataCanvas::End() {
    // Flush draws only while a painter is active, so it comes before they end; LayIn reads the
    // layer's pixels after its painter has closed.
    Flush();
    if (FPlot.isActive())
        FPlot.end();
    if (FMask.isActive())
        FMask.end();
    if (Layered())
        LayIn();
}

void DataCanvas::LayIn() {
    const int width = FLayer->width();
    for (int y = 0; y < FLayer->height(); ++y) {
        const auto* layer = reinterpret_cast<const QRgb*>(FLayer->constScanLine(y));
        auto* plot = reinterpret_cast<QRgb*>(FPlotImage.scanLine(y));
        auto* mask = reinterpret_cast<QRgb*>(FMaskImage.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Alpha tells drawn pixels from empty ones, so a black trace is laid in as well.
            if (qAlpha(layer[x]) == 0)
                continue;
            plot[x] = layer[x];
            mask[x] = qRgb(0, 0, 0);
        }
    }
    FLayer->fill(Qt::transparent);
}

void DataCanvas::Unlayer() {
    if (!Layered())
        return;
    // End moves what was drawn so far into the bitmaps before the layer is let go; Begin then
    // opens both painters on them.
    End();
    FLayer = nullptr;
    Begin();
}

void DataCanvas::SetColor(const QColor& color) {
    Flush();
    FColor = color;
    // Blending with what lies beneath needs the bitmaps themselves.
    if (color.alpha() != 255)
        Unlayer();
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
    if (FMask.isActive())
        FMask.drawPolyline(points, 3);
}

void DataCanvas::JoinStep(int x1, int y1, int x2, int y2) {
    const QPoint points[3] = {{x1, y1}, {x1 + 1, y1}, {x2, y2}};
    Join(points);
}

void DataCanvas::Join(std::span<const QPoint> points) {
    for (const QPoint& point : points)
        FLine.append(point);
    // Limits the length of one polyline. Afterwards LastJoined returns null, which tells
    // DrawEnvelope to put in the starting point again.
    if (FLine.size() >= 96)
        Flush();
}

void DataCanvas::Flush() {
    if (Active() && !FLine.isEmpty()) {
        FPlot.drawPolyline(FLine);
        if (FMask.isActive())
            FMask.drawPolyline(FLine);
    }
    // Cleared even when nothing could be drawn, so points joined while painting is stopped are
    // dropped.
    FLine.clear();
}

void DataCanvas::Bar(const QRect& area) {
    if (!Active())
        return;
    FPlot.fillRect(area, FColor);
    if (FMask.isActive())
        FMask.fillRect(area, Qt::black);
}

void DataCanvas::Strip(int x1, int x2) {
    // The wipe has to reach both bitmaps, and FMask has a painter only without the layer.
    Unlayer();
    if (!Active() || x2 < x1)
        return;
    const QRect strip(QPoint(x1, 0), QPoint(x2, FPlotImage.height() - 1));
    FPlot.fillRect(strip, Qt::black);
    FMask.fillRect(strip, Qt::white);
    FPlot.setClipRect(strip);
    FMask.setClipRect(strip);
}
