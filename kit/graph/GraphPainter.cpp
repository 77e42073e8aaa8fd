/*
 * Renders the channels of a record store into off-screen bitmaps and manages the scales, colours
 * and overall statistics behind the picture. RenderData redraws the plot and mask bitmaps in full,
 * while DataPointCh wipes and redraws just the strip of the newest record. Long renders pump
 * window messages through PumpIfDue, and those may start another render or change the channels.
 * FRenderGeneration therefore tells an overtaken render to stop, and the drawing loops look their
 * channel up again by number.
 */
#include "GraphPainter.h"

#include "Application.h"
#include "ChannelPalette.h"
#include "Exception.h"
#include "TickCounter.h"
#include "DataCanvas.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <span>

namespace {

// Smallest member of 1, 2, 5, 10, 20, 50, ... 5000000 not below the value;
// larger values are taken as they are.
int RoundUpToSeries(int value) {
    // Tries the members in rising order: 30 passes over 1 to 20 and gives 50. Zero and negative
    // values give 1.
    for (int decade = 1; decade <= 1000000; decade *= 10)
        for (int step : {1, 2, 5})
            if (step * decade >= value)
                return step * decade;
    return value;
}

// A scale from an edge: trunc(span * GridSize / pixels + 1.0). Nothing when the
// edge lies before the origin, which would give a scale below 1.
std::optional<int> ScaleForEdge(int64_t span, int gridSize, int pixels) {
    // With a span of 1000, a grid of 20 and 500 pixels this is 41, and 41 * 500 / 20 = 1025 covers
    // the span. Working in double avoids overflow in the product.
    const double s = std::trunc(double(span) * gridSize / pixels + 1.0);
    // As a negation this also refuses NaN, which a span of 0 over 0 pixels gives; a positive span
    // over 0 pixels gives infinity and fails the upper limit.
    if (!(s >= 1.0 && s <= INT_MAX))
        return std::nullopt;
    return int(s);
}

// Truncates toward zero, kept within the range of int.
int TruncToInt(double value) {
    if (std::isnan(value))
        return 0;
    // The clamp comes before the conversion, because converting a double outside the range of int
    // is undefined.
    return int(std::trunc(std::clamp(value, double(INT_MIN), double(INT_MAX))));
}

} // namespace

OvGraphPainter::OvGraphPainter(QWidget* /*owner*/, int unused, unsigned records)
    : QWidget(nullptr), FOrvTape(std::make_unique<TOrvTape>(nullptr, unused, records)) {
    const QPalette palette = QApplication::palette();
    FForeColor = palette.color(QPalette::Disabled, QPalette::WindowText);
    FBackColor = palette.color(QPalette::Button);
    // The painter covers its whole area: nothing needs erasing behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Sized before the first renders, which take the bitmap size from the widget.
    resize(150, 150);
    RenderGrid();
    RenderData();
}

OvGraphPainter::~OvGraphPainter() = default;

// The way to the store for calls that cannot work without one: they throw, naming the operation,
// where many other methods just return.
TOrvTape& OvGraphPainter::Store(const char* operation) const {
    if (!FOrvTape)
        throw Exception(std::string("OvGraphPainter::") + operation + " no OrvTape");
    return *FOrvTape;
}

GraphChannel& OvGraphPainter::Channel(int n) {
    return Store("Channel").Channels()[n];
}

int OvGraphPainter::NumChannels() const {
    return FOrvTape ? FOrvTape->NumChannels() : 0;
}

void OvGraphPainter::SetNumChannels(int n) {
    if (!FOrvTape)
        return;
    auto& channels = FOrvTape->Channels();
    // The list only grows: a request for no more than is allocated changes nothing.
    if (channels.Allocated() >= n)
        return;
    channels.Reserve(n);
    const int low = channels.Low();
    const int records = int(std::min<unsigned>(FOrvTape->NumRecords(), INT_MAX));
    for (int ch = low; ch < low + n; ++ch) {
        GraphChannel& channel = channels[ch];
        // Channels that already hold data keep it and their colour.
        if (channel.Data.Count() == 0) {
            channel.Data.Reserve(records);
            channel.PlotColor = ChannelPaletteColor(ch);
        }
    }
}

void OvGraphPainter::SetFirstVisibleTableRow(int row) {
    FFirstVisibleTableRow = row;
    if (ViewMode == TableView)
        update();
}

void OvGraphPainter::SetFirstVisibleTableColumn(int column) {
    FFirstVisibleTableColumn = std::max(0, column);
    if (ViewMode == TableView)
        update();
}

void OvGraphPainter::Recolor(QColor& field, const QColor& color, bool redraw) {
    // An unchanged colour costs no render; with redraw false the new one is stored and nothing is
    // drawn.
    if (color == field)
        return;
    field = color;
    if (!redraw)
        return;
    RenderGrid();
    RenderData();
    update();
}

void OvGraphPainter::SetForeColor(const QColor& color) {
    Recolor(FForeColor, color, true);
}
void OvGraphPainter::SetBackColor(const QColor& color) {
    Recolor(FBackColor, color, true);
}
// The lines are drawn only while shown, so only then does the picture change.
void OvGraphPainter::SetMinMaxColor(const QColor& color) {
    Recolor(FMinMaxColor, color, FShowMinMax);
}

void OvGraphPainter::SetPenWidth(long width) {
    if (width == FPenWidth)
        return;
    FPenWidth = width;
    RenderData();
    update();
}

void OvGraphPainter::SetDisplayOrvTape(TOrvTape* store) {
    if (store == FOrvTape.get())
        return;
    (void)FOrvTape.release(); // the replaced store stays with whoever holds it
    // The painter owns the new store from here on and deletes it when destroyed, unless another
    // has replaced it by then. A null store is allowed; RenderData then leaves empty bitmaps.
    FOrvTape.reset(store);
    RenderData();
    update();
}

unsigned OvGraphPainter::NumRecords() const {
    return Store("GetNumRecords").NumRecords();
}
void OvGraphPainter::SetNumRecords(unsigned n) {
    Store("SetNumRecords").SetNumRecords(n);
}
unsigned OvGraphPainter::ThisChannel() const {
    return Store("GetThisChannel").ThisChannel();
}
void OvGraphPainter::SetThisChannel(unsigned n) {
    Store("SetThisChannel").SetThisChannel(n);
}
unsigned OvGraphPainter::ThisRecord() const {
    return Store("GetThisRecord").ThisRecord();
}
void OvGraphPainter::SetThisRecord(unsigned n) {
    Store("SetThisRecord").SetThisRecord(n);
}
QColor OvGraphPainter::ThisPlotColor() const {
    return Store("GetThisPlotColor").ThisPlotColor();
}
void OvGraphPainter::SetThisPlotColor(const QColor& color) {
    Store("SetThisPlotColor").SetThisPlotColor(color);
    emit PlotColorsChanged();
}

void OvGraphPainter::SetGridSize(int size) {
    if (size < 5 || size == FGridSize)
        return;
    FGridSize = size;
    // Both pixel factors derive from the grid size and must follow it: 20 pixels per square at a
    // scale of 50 make 0.4 pixels per unit.
    FXPixelsPerUnit = double(FGridSize) / FXScale;
    FYPixelsPerUnit = double(FGridSize) / FYScale;
    // Cleared before AutoScaleNow, which sets it again when it has fitted the view.
    FAutoScaled = false;
    if (FAutoScale)
        AutoScaleNow();
    RenderGrid();
    RenderData();
    update();
}

void OvGraphPainter::SetXScale(int scale) {
    // A scale below 1 is refused because the pixel factor divides by it.
    if (scale < 1 || scale == FXScale)
        return;
    FXScale = scale;
    FXPixelsPerUnit = double(FGridSize) / FXScale;
    FAutoScaled = false;
    RenderData();
    update();
}

void OvGraphPainter::SetYScale(int scale) {
    if (scale < 1 || scale == FYScale)
        return;
    // With auto scale on, the scale is rounded up to the series, so 30 becomes 50.
    FYScale = FAutoScale ? RoundUpToSeries(scale) : scale;
    FYPixelsPerUnit = double(FGridSize) / FYScale;
    FAutoScaled = false;
    RenderData();
    update();
}

// Unlike SetXScale this does not render the data again; AutoScaleNow gets its render from
// UpdatePlot at its end.
void OvGraphPainter::SetXLeft(int left) {
    if (left == FXLeft)
        return;
    FXLeft = left;
    FAutoScaled = false;
    update();
}

void OvGraphPainter::SetYBottom(int bottom) {
    if (bottom == FYBottom)
        return;
    FYBottom = bottom;
    FAutoScaled = false;
    update();
}

int OvGraphPainter::XRight() const {
    // At 10 records per square, 500 pixels, a grid of 25 and a left edge of 0, this gives 200.
    return TruncToInt(double(FXScale) * width() / FGridSize + FXLeft);
}

int OvGraphPainter::YTop() const {
    // A histogram fitted to a few counts has less than one count per grid
    // square, which no whole scale gives.
    if (FYPixelsPerUnit > FGridSize)
        return TruncToInt(height() / FYPixelsPerUnit + FYBottom + 1e-9);
    return TruncToInt(double(FYScale) * height() / FGridSize + FYBottom);
}

void OvGraphPainter::SetXRight(int v) {
    // The subtraction is done in 64 bits, since two int edges can lie further apart than int can
    // hold. FXLeft must already be final, because the scale is measured from it.
    const auto scale = ScaleForEdge(int64_t(v) - FXLeft, FGridSize, width());
    if (!scale)
        return;
    FXScale = *scale;
    FXPixelsPerUnit = double(FGridSize) / FXScale;
    FAutoScaled = false;
}

void OvGraphPainter::SetYTop(int v) {
    const auto scale = ScaleForEdge(int64_t(v) - FYBottom, FGridSize, height());
    if (!scale)
        return;
    // SetYScale rounds to the series and renders; the other branch takes the scale as it is and
    // leaves rendering to the caller.
    if (FAutoScale) {
        SetYScale(*scale);
    } else {
        FYScale = *scale;
        FYPixelsPerUnit = double(FGridSize) / FYScale;
    }
    FAutoScaled = false;
}

void OvGraphPainter::SetAutoScale(bool on) {
    // Only the change from off to on fits the view; setting it on again leaves the present scales
    // alone.
    const bool turnedOn = on && !FAutoScale;
    FAutoScale = on;
    if (turnedOn)
        AutoScaleNow();
}

void OvGraphPainter::SetSubLsbs(int n) {
    FSubLsbs = n;
    FSubLsbScale = SubLsbScaleFor(n);
    if (!FOrvTape)
        return;
    auto& channels = FOrvTape->Channels();
    if (channels.Count() == 0)
        return;
    // The qualifier picks the free function, which the member of the same name would otherwise
    // hide. Each channel's scale must match FSubLsbScale, or its Min and Max would be in other
    // units than its drawn values.
    for (int ch = channels.Low(); ch <= channels.High(); ++ch)
        ::SetSubLsbs(channels[ch], n);
}

int OvGraphPainter::XOfRecord(int64_t record) const {
    // Record 30 with a left edge of 10 and 0.4 pixels per unit lies at x = 8.
    return PixelOf(double(record - FXLeft) * FXPixelsPerUnit);
}

int OvGraphPainter::YOfDisplay(double value) const {
    // Rows count downward, so the distance above the bottom is taken from the height: value 50
    // over bottom 0 at 2 pixels per unit in 200 rows gives 100.
    return PixelOf(height() - (value - FYBottom) * FYPixelsPerUnit);
}

int OvGraphPainter::YOfStored(int32_t value) const {
    if (FSubLsbs != 0)
        return YOfDisplay(value / FSubLsbScale);
    // Widened to 64 bits because a stored value minus a bottom of opposite sign can overflow int.
    return PixelOf(height() - double(int64_t(value) - FYBottom) * FYPixelsPerUnit);
}

// Stores the reading, then draws the segment from the record before to the current one. The wipe
// takes the segments of channels written earlier in the same record with it, so the loop draws
// them again along with the new one.
void OvGraphPainter::DataPointCh(unsigned channel, long value) {
    if (!FOrvTape)
        throw Exception("OvGraphPainter::DataPointCh FOrvTape is NULL!");
    FOrvTape->DataPointCh(channel, value);
    if (ViewMode == TableView) {
        update();
        return;
    }
    if (ViewMode != TimePlotView)
        return; // histograms are built only when the view is chosen
    if (FAutoScale &&
        (FRescaleThresholdYBottom >= OverallMin || FRescaleThresholdYTop <= OverallMax))
        AutoScaleNow();
    const unsigned thisRecord = FOrvTape->ThisRecord();
    if (thisRecord == 0)
        return; // no segment joins the end of the ring to its start
    const int64_t k = int64_t(thisRecord) - 1;
    const int x1 = XOfRecord(k);
    // The extra pixel gives the segment width even when a record takes less than a pixel: from x1
    // = 8 at 0.4 pixels per unit, x2 is 9.
    const int x2 = PixelOf(x1 + FXPixelsPerUnit + 1.0);
    // The strip takes the segment's end pixel and as far as a pen's end reaches
    // past it; the segments stay inside it, so the next pass wipes all they drew.
    const int stripEnd = x2 + int(std::clamp<long>(FPenWidth, 0, 1000) / 2);
    update(QRect(QPoint(x1, 0), QPoint(stripEnd, height())));
    {
        // No layer is passed, since Strip draws on both bitmaps directly. The block closes the
        // painters before messages are pumped, when a handler may use or replace the bitmaps.
        DataCanvas canvas(FPlotBitmap, FMaskBitmap, int(FPenWidth), FForeColor);
        canvas.Strip(x1, stripEnd);
        auto& channels = FOrvTape->Channels();
        for (int ch = channels.Low(); ch <= channels.High(); ++ch) {
            GraphChannel& c = channels[ch];
            // A segment needs two slots, and a channel not yet written in this record has no
            // current value to end it at.
            if (!c.Enabled || c.Data.Count() < 2 || !c.WrittenThisRecord)
                continue;
            const int32_t v1 = c.Data[int32_t(k)];
            const int32_t v2 = c.Data[int32_t(k + 1)];
            if (v1 == NoValue || v2 == NoValue)
                continue; // no line into or out of a record without a reading
            canvas.SetColor(c.PlotColor);
            canvas.Step(x1, YOfStored(v1), x2, YOfStored(v2));
        }
    }
    if (FPumpEachPoint)
        platform::ProcessMessages();
}

void OvGraphPainter::ClearData() {
    if (FOrvTape) {
        FOrvTape->SetThisChannel(0);
        FOrvTape->SetThisRecord(0);
        FOrvTape->SetRecordsUsed(0);
        auto& channels = FOrvTape->Channels();
        for (int ch = channels.Low(); channels.Count() > 0 && ch <= channels.High(); ++ch) {
            GraphChannel& c = channels[ch];
            c.Data.Clear();
            // Extent holds extremes of the data just cleared, and UpdateMinMax would go on
            // reporting them without this reset. Colours, shown state and scales are kept.
            c.Extent.Reset();
            c.Histogram.Clear();
            c.WrittenThisRecord = false;
            c.HasReadings = false;
            c.Min = c.Max = c.Sum = c.SumSquares = c.Mean = c.StdDev = c.Rms = 0.0;
            c.N = 0;
        }
    }
    // The next readings set Min and Max afresh.
    OverallMin = OverallMax = 0.0;
    OverallMinMaxKnown = false;
    UpdatePlot();
}

void OvGraphPainter::ResetPlotColors() {
    if (!FOrvTape)
        return;
    auto& channels = FOrvTape->Channels();
    for (int ch = channels.Low(); channels.Count() > 0 && ch <= channels.High(); ++ch)
        channels[ch].PlotColor = StandardPlotColor(ch);
    // Sent once after the loop, so that a listener finds the channels already recoloured. Nothing
    // is rendered here.
    emit PlotColorsChanged();
}

void OvGraphPainter::UsePaletteColors() {
    if (!FOrvTape)
        return;
    auto& channels = FOrvTape->Channels();
    for (int ch = channels.Low(); channels.Count() > 0 && ch <= channels.High(); ++ch)
        channels[ch].PlotColor = ChannelPaletteColor(ch);
    emit PlotColorsChanged();
}

void OvGraphPainter::UpdatePlot() {
    RenderData();
    update();
    // Called after the render, and only while the view is the one AutoScaleNow fitted; the scale
    // and edge setters clear FAutoScaled when they change something.
    if (FAutoScaled && FOnScaleChange)
        FOnScaleChange(this);
}

void OvGraphPainter::AutoScaleNow() {
    if (!FOrvTape)
        return;
    UpdateOverallMinMax();
    // The left edge is set before the right one, because SetXRight measures its scale from it; the
    // same holds for bottom and top below.
    SetXLeft(0);
    SetXRight(int(std::min<unsigned>(FOrvTape->RecordsUsed(), INT_MAX)));
    // Example with auto scale on, a grid of 20 and a height of 200: data from 110 to 310 has a
    // span of 200, the top asked for is 380, and the scale 28 is rounded up to 50, which puts YTop
    // at 610.
    const int span = TruncToInt(OverallMax - OverallMin);
    SetYBottom(TruncToInt(OverallMin));
    SetYTop(TruncToInt(span * 0.35 + OverallMax));
    // Centre the data, then move the bottom toward zero onto a grid line.
    const int margin = int((int64_t(YTop()) - FYBottom - span) / 2);
    SetYBottom(FYBottom - margin);
    // Continuing that example, the margin is 150 and the bottom -40; the remainder of -40 by 50 is
    // -40, so the bottom becomes 0 and the view runs from 0 to 500.
    SetYBottom(FYBottom - FYBottom % FYScale);
    // With auto scale on, DataPointCh fits the view again once OverallMin or OverallMax reaches
    // one of these edges.
    FRescaleThresholdYBottom = FYBottom;
    FRescaleThresholdYTop = YTop();
    // Set after the setters, which clear it, and before UpdatePlot, which reads it to decide on
    // the scale callback.
    FAutoScaled = true;
    UpdatePlot();
}

void OvGraphPainter::UpdateOverallMinMax() {
    if (!FOrvTape)
        return;
    auto& channels = FOrvTape->Channels();
    // The first shown channel with readings replaces the old extremes and later ones widen them.
    // If there is none, the old values and OverallMinMaxKnown stay as they were.
    bool first = true;
    for (int ch = channels.Low(); channels.Count() > 0 && ch <= channels.High(); ++ch) {
        GraphChannel& c = channels[ch];
        // Empty channels and records without a reading take no part.
        if (!c.Enabled || !ComputeMinMax(c))
            continue;
        if (first || c.Min < OverallMin)
            OverallMin = c.Min;
        if (first || c.Max > OverallMax)
            OverallMax = c.Max;
        first = false;
    }
    if (!first)
        OverallMinMaxKnown = true;
}

void OvGraphPainter::UpdateOverallStatistics() {
    OverallMean = OverallStdDev = OverallRms = OverallN = 0.0;
    if (!FOrvTape)
        return;
    double n = 0.0;
    double sum = 0.0;
    double sumSquares = 0.0;
    auto& channels = FOrvTape->Channels();
    for (int ch = channels.Low(); channels.Count() > 0 && ch <= channels.High(); ++ch) {
        GraphChannel& c = channels[ch];
        if (!c.Enabled || c.Data.Count() == 0)
            continue;
        ComputeStatistics(c);
        // Sums are pooled, not means: readings 1 and 2 in one channel and 6 in another give 9 / 3
        // = 3, whereas averaging the two means would give 3.75.
        n += c.N;
        sum += c.Sum;
        sumSquares += c.SumSquares;
    }
    OverallN = n;
    const PooledStatistics pooled = PoolStatistics(n, sum, sumSquares);
    OverallMean = pooled.Mean;
    OverallStdDev = pooled.StdDev;
    OverallRms = pooled.Rms;
}

void OvGraphPainter::ShowTimeDomain() {
    // The bitmaps hold the picture of the view they were rendered for, so a change of view needs a
    // render and not just a repaint.
    if (ViewMode != TimePlotView) {
        ViewMode = TimePlotView;
        RenderData();
    }
    update();
}

void OvGraphPainter::RenderGrid() {
    FGridBitmap = DeviceBitmap(size(), devicePixelRatio());
    // A widget without any area gives a null bitmap, which cannot be painted on.
    if (FGridBitmap.isNull())
        return;
    QPainter canvas(&FGridBitmap);
    canvas.setPen(QPen(FForeColor, 1));
    canvas.setBrush(FBackColor);
    // A one-pixel outline reaches one pixel beyond the rectangle's size; the subtraction keeps its
    // right and bottom lines inside.
    canvas.drawRect(0, 0, width() - 1, height() - 1);
    // Anchored at the bottom-left corner; it does not move with XLeft or YBottom.
    for (int y = height(); y >= 0; y -= FGridSize)
        canvas.drawLine(0, y, width(), y);
    for (int x = 0; x < width(); x += FGridSize)
        canvas.drawLine(x, 0, x, height());
}

// Lets window messages through once more than 1000 ticks have passed since t0. False means that
// the caller must stop drawing at once.
bool OvGraphPainter::PumpIfDue(DataCanvas& canvas, uint32_t& t0, unsigned generation) {
    if (GetTickCount() - t0 <= 1000)
        return true;
    // Lays the strokes so far into the bitmaps and closes the painters, because a message handler
    // may repaint the widget or start a render that replaces the bitmaps.
    canvas.End();
    platform::ProcessMessages();
    // A render started meanwhile has drawn everything afresh.
    if (platform::Terminated() || generation != FRenderGeneration)
        return false;
    // Begin takes pen and brush from the canvas's stored colour, so the trace goes on without
    // another SetColor.
    canvas.Begin();
    // The reference carries the new start time back, so that one interval runs across records and
    // channels.
    t0 = GetTickCount();
    return true;
}

bool OvGraphPainter::DrawTrace(int channel, DataCanvas& canvas, uint32_t& t0, unsigned generation) {
    for (int32_t r = FOrvTape->Channels()[channel].Data.Low();; ++r) {
        // Fetched anew for each record, since the pump at the end of the loop may have moved or
        // emptied the channels.
        const GraphChannel& c = FOrvTape->Channels()[channel];
        // Stops one before the last record, because each turn also reads r + 1.
        if (c.Data.Count() == 0 || r < c.Data.Low() || r >= c.Data.High()) {
            canvas.Flush();
            return true;
        }
        const int x1 = XOfRecord(r);
        // Counted from the truncated x1, so it can fall short of the next start: at 2.5 pixels per
        // unit record 1 runs from 2 to 4 and record 2 starts at 5. Being one polyline, the trace
        // bridges that pixel.
        const int x2 = PixelOf(x1 + FXPixelsPerUnit);
        const int32_t v1 = c.Data.At(r);
        const int32_t v2 = c.Data.At(r + 1);
        // Segments that start right of the control are clipped whole; none leads
        // into or out of a record without a reading.
        if (x1 >= 0 && x2 >= 0 && x1 <= width() && v1 != NoValue && v2 != NoValue)
            canvas.JoinStep(x1, YOfStored(v1), x2, YOfStored(v2));
        else
            canvas.Flush();
        if (!PumpIfDue(canvas, t0, generation))
            return false;
    }
}

// Draws a trace with several records per pixel column: each column without a gap adds at most five
// points, however many records it holds.
bool OvGraphPainter::DrawEnvelope(int channel, DataCanvas& canvas, uint32_t& t0,
                                  unsigned generation) {
    for (int32_t r = FOrvTape->Channels()[channel].Data.Low();;) {
        const OffsetArray<int32_t>& data = FOrvTape->Channels()[channel].Data;
        if (data.Count() == 0 || r < data.Low() || r >= data.High()) {
            canvas.Flush();
            return true;
        }
        // Below one pixel per record each step of a column runs from x to x + 1 at
        // its value and slopes back to x at the next one: from the first record over
        // both extremes, in their order, to the next column covers the same rows.
        const int x = XOfRecord(r);
        // These are record numbers, not values, so that the order of the two extremes in time is
        // known later.
        int32_t low = r;
        int32_t high = r;
        int32_t last = r;
        // With a gap in the column, low and high go unused; DrawGapColumn looks for the extremes
        // of each run itself.
        bool gap = data.At(r) == NoValue;
        // At 0.1 pixels per record and a left edge of 0, records 20 to 29 share column 2. Staying
        // below High leaves last + 1 readable for the line into the next column.
        while (last + 1 < data.High() && XOfRecord(last + 1) == x) {
            ++last;
            const int32_t v = data.At(last);
            if (v == NoValue)
                gap = true;
            else if (v < data.At(low))
                low = last;
            else if (v > data.At(high))
                high = last;
        }
        if (x >= 0 && x <= width() && (gap || data.At(last + 1) == NoValue)) {
            DrawGapColumn(data, r, last, x, canvas);
        } else if (x >= 0 && x <= width()) {
            const int first = YOfStored(data.At(r));
            // Room for two points at the first value, two for the extremes and one at the next
            // column's value.
            QPoint points[5];
            int n = 0;
            // Mid-point of the flat line from the previous column: left out.
            const QPoint* previous = canvas.LastJoined();
            if (!previous || *previous != QPoint(x - 1, first))
                points[n++] = {x, first};
            points[n++] = {x + 1, first};
            const int32_t e1 = std::min(low, high);
            const int32_t e2 = std::max(low, high);
            // For values 5, 9, 2 the line runs 5, 9, 2 and on to the next column. If the first
            // record is itself an extreme, only the other one is added; if both, none is.
            if (e1 != r) {
                points[n++] = {x, YOfStored(data.At(e1))};
                points[n++] = {x + 1, YOfStored(data.At(e2))};
            } else if (e2 != r) {
                points[n++] = {x, YOfStored(data.At(e2))};
                points[n++] = {x + 1, YOfStored(data.At(e2))};
            }
            points[n++] = {x, YOfStored(data.At(last + 1))};
            canvas.Join(std::span(points, n));
        } else {
            // Outside the control nothing is joined, and the flush keeps the parts on either side
            // from being connected.
            canvas.Flush();
        }
        r = last + 1;
        if (!PumpIfDue(canvas, t0, generation))
            return false;
    }
}

void OvGraphPainter::DrawGapColumn(const OffsetArray<int32_t>& data, int32_t first, int32_t last,
                                   int x, DataCanvas& canvas) {
    // Each run of readings on its own: from its first value over its extremes to
    // its last, and on into the next column only when the next record has a reading.
    canvas.Flush();
    // Example: a column of 4, no reading, 7, 3 with 6 as the next record has two runs. The 4 is
    // drawn alone; the second covers 3 to 7 and ends at 6.
    for (int32_t r = first; r <= last;) {
        if (data.At(r) == NoValue) {
            ++r;
            continue;
        }
        int32_t end = r;
        while (end < last && data.At(end + 1) != NoValue)
            ++end;
        const bool onward = end == last && data.At(last + 1) != NoValue;
        // The next column's first value counts toward the extremes when the line leads there. The
        // caller's last is below High, so last + 1 can be read.
        const int32_t stop = onward ? last + 1 : end;
        int32_t low = data.At(r);
        int32_t high = low;
        for (int32_t k = r + 1; k <= stop; ++k) {
            low = std::min(low, data.At(k));
            high = std::max(high, data.At(k));
        }
        const int y = YOfStored(data.At(r));
        const QPoint points[] = {{x, y},
                                 {x + 1, y},
                                 {x, YOfStored(low)},
                                 {x + 1, YOfStored(high)},
                                 {x, YOfStored(data.At(stop))}};
        canvas.Join(points);
        // A run that leads onward stays unflushed, so that the next column can continue the same
        // line.
        if (!onward)
            canvas.Flush();
        r = end + 1;
    }
}

void OvGraphPainter::RenderData() {
    // Taking a new number makes any render waiting in a message pump further up the stack give up
    // when it resumes.
    const unsigned generation = ++FRenderGeneration;
    // Reused while the size stays: fresh memory costs more than the fill.
    if (!BitmapFits(FPlotBitmap, size(), devicePixelRatio()))
        FPlotBitmap = DeviceBitmap(size(), devicePixelRatio());
    if (!BitmapFits(FMaskBitmap, size(), devicePixelRatio()))
        FMaskBitmap = DeviceBitmap(size(), devicePixelRatio());
    FPlotBitmap.fill(Qt::black);
    FMaskBitmap.fill(Qt::white);
    if (!FOrvTape)
        return;
    uint32_t t0 = GetTickCount();
    // The canvas's destructor completes the drawing, so every return below still brings pending
    // strokes into the bitmaps.
    DataCanvas canvas(FPlotBitmap, FMaskBitmap, int(FPenWidth), FForeColor, &FLayer);
    for (int ch = FOrvTape->Channels().Low();; ++ch) {
        // Looked up by number each time: a pump may have created channels.
        auto& channels = FOrvTape->Channels();
        if (channels.Count() == 0 || ch > channels.High())
            return;
        if (!channels[ch].Enabled)
            continue;
        canvas.SetColor(channels[ch].PlotColor);
        bool goOn = true;
        // Below one pixel per record several records fall into a column, which is the case
        // DrawEnvelope handles. A table view matches no branch and leaves the bitmaps empty.
        if (ViewMode == TimePlotView && FXPixelsPerUnit < 1.0)
            goOn = DrawEnvelope(ch, canvas, t0, generation);
        else if (ViewMode == TimePlotView)
            goOn = DrawTrace(ch, canvas, t0, generation);
        else if (ViewMode == HistogramView)
            goOn = DrawBars(ch, canvas, t0, generation);
        if (!goOn)
            return;
    }
}

void OvGraphPainter::mousePressEvent(QMouseEvent* event) {
    // An accepted press makes Qt send the matching release here, even when the button is let go
    // outside the widget.
    event->accept();
}

void OvGraphPainter::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (FOnMouseUp)
        FOnMouseUp(this, event->button(), event->modifiers(), at.x(), at.y());
    // The release may lie outside, so a click counts only within the widget, while FOnMouseUp
    // hears of both.
    if (FOnClick && rect().contains(at))
        FOnClick(this);
}
