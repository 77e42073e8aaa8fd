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
#include <cmath>

// The progress text is drawn last, over whichever view is showing, and an empty FProgressText
// means nothing is in progress. ShowProgress reaches this handler synchronously through repaint().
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

// Layers the plot from back to front: grid bitmap, zero axes, optional level lines, then traces or
// bars. withLines is false for the histogram because its vertical axis counts readings, so lines
// placed at reading values would mean nothing there.
void OvGraphPainter::PaintPlot(QPainter& canvas, bool withLines) {
    const qreal ratio = devicePixelRatio();
    // The bitmaps are rebuilt lazily here, so a changed widget size or device pixel ratio needs no
    // handling elsewhere.
    if (!BitmapFits(FGridBitmap, size(), ratio))
        RenderGrid();
    if (!BitmapFits(FPlotBitmap, size(), ratio) || !BitmapFits(FMaskBitmap, size(), ratio)) {
        // The scale has to be settled before RenderData, since the traces are drawn with it.
        if (FAutoScale)
            AutoScaleNow();
        RenderData();
    }
    canvas.drawImage(0, 0, FGridBitmap);

    canvas.setPen(QPen(FForeColor, int(FPenWidth) + 1));
    // The axes lie where record 0 and value 0 fall, which may be outside the widget. With height
    // 300, FYBottom -10 and 5 pixels per unit, the horizontal one is at y = 300 - 50 = 250.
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
    // AND keeps the picture where the mask is white and blackens it where the mask is black; OR
    // then adds the plot's colours. This relies on the plot bitmap being black away from the
    // traces.
    canvas.drawImage(0, 0, FMaskBitmap);
    canvas.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    canvas.drawImage(0, 0, FPlotBitmap);
    // Restores normal drawing, because paintEvent may still draw the progress text with this same
    // painter.
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

AxisScale OvGraphPainter::XAxis() const {
    // Written as a negated test so that NaN is refused along with zero and negative scales, before
    // the division below.
    if (!(FXPixelsPerUnit > 0))
        return AxisScale(0, 0);
    AxisScale x(FXLeft, FXLeft + width() / FXPixelsPerUnit);
    // Only the labelling changes to seconds; the range stays in records. At 100 records per second
    // Factor is 0.01, so record 250 stands for 2.5 s.
    if (ViewMode == TimePlotView && FRecordRate > 0) {
        x.Factor = 1.0 / FRecordRate;
        x.Unit = "s";
    }
    return x;
}

AxisScale OvGraphPainter::YAxis() const {
    if (!(FYPixelsPerUnit > 0))
        return AxisScale(0, 0);
    return AxisScale(FYBottom, FYBottom + height() / FYPixelsPerUnit);
}

void OvGraphPainter::SetRecordRate(double rate) {
    // Zero, negative, infinite and NaN rates all become 0, which makes XAxis go on counting
    // records.
    FRecordRate = rate > 0 && std::isfinite(rate) ? rate : 0;
    update();
}

// Sizes come from sample strings measured in the current font, so they are worked out afresh on
// each call and PaintTable must draw in that same font.
TableGeometry OvGraphPainter::TableLayout() const {
    const QFontMetrics metrics(font());
    TableGeometry geometry;
    geometry.ColumnWidth = metrics.horizontalAdvance("+4888888888") + 2;
    geometry.RowHeight = metrics.height() + 2;
    geometry.FirstColumnX = metrics.horizontalAdvance("Data[8192] ");
    geometry.Height = height();
    geometry.FirstVisibleColumn = FFirstVisibleTableColumn;
    return geometry;
}

int OvGraphPainter::TableColumns() const {
    return FOrvTape ? TableColumnCount(*FOrvTape) : 0;
}

int OvGraphPainter::TableColumnsInView() const {
    const TableGeometry geometry = TableLayout();
    // Integer division drops a partly visible column: width 500, labels 80 and columns 90 give 420
    // / 90 = 4. The result is at least 1, even when the widget is narrower than its labels.
    return std::max(1, (width() - geometry.FirstColumnX) / geometry.ColumnWidth);
}

void OvGraphPainter::PaintTable(QPainter& canvas) {
    canvas.fillRect(rect(), QApplication::palette().color(QPalette::Button));
    if (!FOrvTape)
        return;
    canvas.setFont(font());
    const QFontMetrics metrics(font());
    const TableGeometry geometry = TableLayout();
    // The flags are matched by position, and as all are bool a swapped pair would still compile.
    // Keep this order in step with TableRowFlags.
    const TableRowFlags shown = {ShowRowMin,  ShowRowMax,        ShowRowSpan,
                                 ShowRowSum,  ShowRowSumSquares, ShowRowN,
                                 ShowRowMean, ShowRowStdDev,     ShowRowRms};
    const TablePage page =
        LayTable(*FOrvTape, shown, FFirstVisibleTableRow, FSubLsbs, FSubLsbScale, geometry);
    for (const TableText& text : page.Texts) {
        canvas.setPen(text.Color);
        // drawText takes the baseline, while the layout gives the top of the text, hence the added
        // ascent.
        canvas.drawText(text.X, text.Y + metrics.ascent(), text.Text);
    }
    canvas.setPen(QPen(Qt::black, 1));
    for (int y : page.RuleYs)
        canvas.drawLine(0, y, width() - 1, y);
}

void OvGraphPainter::PaintProgress(QPainter& canvas) {
    const QFontMetrics metrics(font());
    const int x = (width() - metrics.horizontalAdvance(FProgressText)) / 2;
    const int y = (height() - metrics.height()) / 2;
    canvas.setFont(font());
    canvas.setPen(Qt::black);
    // Opaque mode fills the box behind the letters with FBackColor, keeping them readable over the
    // plot.
    canvas.setBackgroundMode(Qt::OpaqueMode);
    canvas.setBackground(FBackColor);
    canvas.drawText(x, y + metrics.ascent(), FProgressText);
}

// Uses repaint() rather than update() so the text appears before the caller resumes its long work.
// Pending messages are then handled, so other code of the application can run inside this call.
// Returns false once the application is terminating.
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
    // A build that was stopped leaves the scale and the view mode as they were.
    if (!extent.Completed)
        return;
    // Fitted to the largest count before its last increment, so the top bar may
    // reach just above the top edge.
    FXLeft = extent.CodeLow;
    // FXLeft must be set first, because the right edge is reckoned from it.
    SetXRight(extent.CodeHigh);
    // The largest count is one above the largest before an increment.
    FitCounts(extent.LargestCount, extent.Found ? extent.LargestCount + 1 : 0);
    ViewMode = HistogramView;
    RenderData();
    update();
}

void OvGraphPainter::FitHistogram() {
    int32_t low = 0;
    int32_t high = 0;
    int32_t largest = 0;
    bool found = false;
    if (FOrvTape) {
        auto& channels = FOrvTape->Channels();
        for (int ch = channels.Low(); channels.Count() > 0 && ch <= channels.High(); ++ch) {
            const GraphChannel& c = channels[ch];
            if (!c.Enabled || c.Histogram.Count() == 0)
                continue;
            // The first histogram found seeds the range. Starting from the initial zeros instead
            // would stretch codes 100 to 200 into 0 to 200.
            low = found ? std::min(low, c.Histogram.Low()) : c.Histogram.Low();
            high = found ? std::max(high, c.Histogram.High()) : c.Histogram.High();
            found = true;
            for (int32_t k = c.Histogram.Low(); k <= c.Histogram.High(); ++k)
                largest = std::max(largest, c.Histogram.At(k));
        }
    }
    FXLeft = low;
    SetXRight(high);
    FitCounts(largest, largest);
    RenderData();
    update();
}

void OvGraphPainter::FitCounts(int top, int largest) {
    FYBottom = 0;
    SetYTop(top);
    // Example: with largest 3, height 200 and a top above 4 at scale 1, the result is 200 / 4 = 50
    // pixels per count, so the tallest bar is 150 pixels high. A largest of 0 divides by 1.
    if (FYScale == 1 && largest >= 0 && YTop() > largest + 1 && height() > 0)
        FYPixelsPerUnit = double(height()) / (largest + 1);
}

// Draws one bar per code and returns false when PumpIfDue ends the render early, true when the
// codes run out. FOrvTape must be set.
bool OvGraphPainter::DrawBars(int channel, DataCanvas& canvas, uint32_t& t0, unsigned generation) {
    for (int32_t k = FOrvTape->Channels()[channel].Histogram.Low();; ++k) {
        // Channel and histogram are looked up again on every pass, since messages handled in
        // PumpIfDue may have changed them. The range test below also ends the loop.
        const GraphChannel& c = FOrvTape->Channels()[channel];
        const OffsetArray<int32_t>& histogram = c.Histogram;
        if (histogram.Count() == 0 || k < histogram.Low() || k > histogram.High())
            return true;
        const int x1 = XOfRecord(k);
        int x2 = PixelOf(x1 + FXPixelsPerUnit);
        // A bar that starts left of the widget is skipped whole, not clipped.
        if (x1 >= 0 && x2 >= 0 && x1 <= width()) {
            const int yTop =
                PixelOf(height() - (double(histogram.At(k)) - FYBottom) * FYPixelsPerUnit);
            const int yZero = PixelOf(height() + FYBottom * FYPixelsPerUnit);
            if (x2 == x1)
                x2 = x1 + 1; // a bar is at least one pixel wide
            // QRect includes both corner points, hence the two subtractions: x1 = 10 and x2 = 15
            // fill columns 10 to 14. A count of 0 makes yTop equal yZero, which gives an empty
            // rectangle.
            canvas.Bar(QRect(QPoint(x1, std::min(yTop, yZero)),
                             QPoint(x2 - 1, std::max(yTop, yZero) - 1)));
        }
        if (!PumpIfDue(canvas, t0, generation))
            return false;
    }
}
