// The painter's paint event and its histogram and table views.
#include "GraphPainter.h"

#include "Application.h"
#include "TickCounter.h"
#include "DataCanvas.h"
#include "HistogramView.h"
#include "TableView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <algorithm>

void OvGraphPainter::paintEvent(QPaintEvent* /*event*/) {
    QPainter canvas(this);
    PaintView(canvas);
    if (!FProgressText.isEmpty())
        PaintProgress(canvas);
}

void OvGraphPainter::PaintView(QPainter& canvas) {
    switch (ViewMode) {
    case TimePlotView:
        PaintPlot(canvas, true);
        break;
    case TableView:
        PaintTable(canvas);
        break;
    case HistogramView:
        PaintPlot(canvas, false);
        break;
    default:
        break;
    }
}

void OvGraphPainter::PaintPlot(QPainter& canvas, bool withLines) {
    if (FGridBitmap.size() != size())
        RenderGrid();
    if (FPlotBitmap.size() != size() || FMaskBitmap.size() != size()) {
        if (FAutoScale)
            AutoScaleNow();
        RenderData();
    }
    canvas.drawImage(0, 0, FGridBitmap);

    canvas.setPen(QPen(FForeColor, int(FPenWidth) + 1));
    const int xZero = PixelOf(-FXLeft * FXPixelsPerUnit);
    const int yZero = PixelOf(height() + FYBottom * FYPixelsPerUnit);
    canvas.drawLine(xZero, 0, xZero, height());
    canvas.drawLine(0, yZero, width(), yZero);

    auto fullWidthLine = [&](double value) {
        const int y = YOfDisplay(value);
        canvas.drawLine(0, y, width(), y);
    };
    if (withLines && FShowAutoScaleThreshold) {
        canvas.setPen(QPen(FForeColor, 1, Qt::DashDotDotLine));
        fullWidthLine(FRescaleThresholdYBottom);
        fullWidthLine(FRescaleThresholdYTop);
    }
    if (withLines && FShowMinMax) {
        canvas.setPen(QPen(FMinMaxColor, 1, Qt::DotLine));
        fullWidthLine(OverallMax);
        fullWidthLine(OverallMin);
    }

    // Traces over grid and lines in their own colours: clear their pixels with
    // the mask, then add the colours.
    canvas.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    canvas.drawImage(0, 0, FMaskBitmap);
    canvas.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    canvas.drawImage(0, 0, FPlotBitmap);
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void OvGraphPainter::PaintTable(QPainter& canvas) {
    canvas.fillRect(rect(), QApplication::palette().color(QPalette::Button));
    canvas.setFont(font());
    const QFontMetrics metrics(font());
    const int columnWidth = metrics.horizontalAdvance("+4888888888") + 2;
    const int rowHeight = metrics.height() + 2;
    auto text = [&](int x, int y, const QString& s) {
        canvas.drawText(x, y + metrics.ascent(), s);
    };
    if (!FOrvTape)
        return;

    const TableRowFlags shown = {ShowRowMin,  ShowRowMax,        ShowRowSpan,
                                 ShowRowSum,  ShowRowSumSquares, ShowRowN,
                                 ShowRowMean, ShowRowStdDev,     ShowRowRms};
    int x = metrics.horizontalAdvance("Data[8192] ");
    bool labelsPending = true;
    auto& channels = FOrvTape->Channels();
    for (int ch = channels.Low(); channels.Count() > 0 && ch <= channels.High(); ++ch) {
        GraphChannel& c = channels[ch];
        if (!c.Enabled)
            continue;
        ComputeMinMax(c);
        ComputeStatistics(c);
        if (c.Data.Count() == 0)
            continue;
        int y = 0;
        canvas.setPen(c.PlotColor);
        text(x, y, TableHeading(ch, c, FSubLsbScale));
        canvas.setPen(Qt::black);
        y += rowHeight;
        for (const TableRow& row : StatisticsRows(c, shown)) {
            text(x, y, row.Text);
            y += rowHeight;
        }
        const int firstRecord = std::max(c.Data.Low(), FFirstVisibleTableRow);
        for (int r = firstRecord; r <= c.Data.High() && y <= height(); ++r, y += rowHeight) {
            text(x, y, TableValue(c.Data.At(r), FSubLsbs, FSubLsbScale));
            canvas.drawLine(0, y - 1, width() - 1, y - 1);
        }
        x += columnWidth;
        if (labelsPending) {
            // Only the first column drawn decides the record labels.
            int labelY = rowHeight;
            for (const QString& label : StatisticsLabels(shown)) {
                text(0, labelY, label);
                labelY += rowHeight;
            }
            for (int r = firstRecord; r <= c.Data.High() && labelY <= height();
                 ++r, labelY += rowHeight)
                text(0, labelY, QString::asprintf("Data[%d]", r));
            labelsPending = false;
        }
    }
}

void OvGraphPainter::PaintProgress(QPainter& canvas) {
    const QFontMetrics metrics(font());
    const int x = (width() - metrics.horizontalAdvance(FProgressText)) / 2;
    const int y = (height() - metrics.height()) / 2;
    canvas.setFont(font());
    canvas.setPen(Qt::black);
    canvas.setBackgroundMode(Qt::OpaqueMode);
    canvas.setBackground(FBackColor);
    canvas.drawText(x, y + metrics.ascent(), FProgressText);
}

bool OvGraphPainter::ShowProgress(const QString& text) {
    FProgressText = text;
    repaint();
    platform::ProcessMessages();
    return !platform::Terminated();
}

void OvGraphPainter::ShowTable() {
    ViewMode = TableView;
    update();
}

void OvGraphPainter::ShowHistogram() {
    HistogramExtent extent;
    if (FOrvTape) {
        // The progress text disappears with the next paint, whatever the outcome.
        struct ProgressEnd {
            QString& text;
            ~ProgressEnd() { text.clear(); }
        } progressEnd{FProgressText};
        extent = BuildHistograms(*FOrvTape, FSubLsbs, FSubLsbScale,
                                 [this](const QString& text) { return ShowProgress(text); });
    }
    if (extent.Found) {
        OverallMin = extent.FirstMin;
        OverallMax = extent.FirstMax;
    }
    if (!extent.Completed)
        return;
    // Fitted to the largest count before its last increment, so the top bar may
    // reach just above the top edge.
    FXLeft = extent.CodeLow;
    SetXRight(extent.CodeHigh);
    FYBottom = 0;
    SetYTop(extent.LargestCount);
    ViewMode = HistogramView;
    RenderData();
    update();
}

bool OvGraphPainter::DrawBars(int channel, DataCanvas& canvas, uint32_t& t0, unsigned generation) {
    for (int32_t k = FOrvTape->Channels()[channel].Histogram.Low();; ++k) {
        const GraphChannel& c = FOrvTape->Channels()[channel];
        const OffsetArray<int32_t>& histogram = c.Histogram;
        if (histogram.Count() == 0 || k < histogram.Low() || k > histogram.High())
            return true;
        const int x1 = XOfRecord(k);
        int x2 = PixelOf(x1 + FXPixelsPerUnit);
        if (x1 >= 0 && x2 >= 0 && x1 <= width()) {
            const int yTop =
                PixelOf(height() - (double(histogram.At(k)) - FYBottom) * FYPixelsPerUnit);
            const int yZero = PixelOf(height() + FYBottom * FYPixelsPerUnit);
            if (x2 == x1)
                x2 = x1 + 1; // a bar is at least one pixel wide
            canvas.Bar(QRect(QPoint(x1, std::min(yTop, yZero)),
                             QPoint(x2 - 1, std::max(yTop, yZero) - 1)));
        }
        if (!PumpIfDue(canvas, t0, generation))
            return false;
    }
}
