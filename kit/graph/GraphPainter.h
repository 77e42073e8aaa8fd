// The graph component: the record store and the painter that draws it as a time
// plot, a histogram or a table. The painter redraws one column strip per new value,
// so the cost of a reading does not grow with the ring length.
#pragma once
#include "AxisTicks.h"
#include "GraphChannel.h"
#include "RecordStore.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class DataCanvas;

using TNotifyEvent = std::function<void(QObject* sender)>;
using TMouseEvent = std::function<void(QObject* sender, Qt::MouseButton button,
                                       Qt::KeyboardModifiers shift, int x, int y)>;

struct TableGeometry;

class OvGraphPainter : public QWidget {
    Q_OBJECT
public:
    // The owner is not used: the graph window places the painter in its plot panel
    // (setParent) and deletes it itself. The store gets the two integers.
    OvGraphPainter(QWidget* owner, int unused, unsigned records);
    ~OvGraphPainter() override;

    enum : uint8_t { TimePlotView = 0, TableView = 1, HistogramView = 2 };

    // Plain fields that the graph window reads and writes directly.
    uint8_t ViewMode = TimePlotView;
    double OverallMin = 0.0;
    double OverallMax = 0.0;
    // OverallMin and OverallMax come from readings (none yet, or cleared, when false).
    bool OverallMinMaxKnown = false;
    double OverallN = 0.0; // readings pooled into OverallMean, OverallStdDev, OverallRms
    double OverallMean = 0.0;
    double OverallStdDev = 0.0;
    double OverallRms = 0.0;
    bool ShowRowMin = false;
    bool ShowRowMax = false;
    bool ShowRowSpan = true;
    bool ShowRowSum = false;
    bool ShowRowSumSquares = false;
    bool ShowRowN = true;
    bool ShowRowMean = true;
    bool ShowRowStdDev = true;
    bool ShowRowRms = false;

    // The store's channel record n (created when new).
    GraphChannel& Channel(int n);

    int NumChannels() const;
    // Reserves n channel records and gives the unused ones their standard colour
    // and a whole ring of slots; does nothing when n records are already allocated.
    void SetNumChannels(int n);
    int FirstVisibleTableRow() const { return FFirstVisibleTableRow; }
    void SetFirstVisibleTableRow(int row);
    // Columns of the table scrolled off to the left, when not all fit.
    int FirstVisibleTableColumn() const { return FFirstVisibleTableColumn; }
    void SetFirstVisibleTableColumn(int column);
    // The table's measures in the painter's font and size.
    TableGeometry TableLayout() const;
    // How many columns the table has, and how many fit whole beside the labels.
    int TableColumns() const;
    int TableColumnsInView() const;
    // Records per second when known (0 when not): the time plot's ticks then count seconds.
    double RecordRate() const { return FRecordRate; }
    void SetRecordRate(double rate);
    QColor ForeColor() const { return FForeColor; }
    void SetForeColor(const QColor& color);
    QColor BackColor() const { return FBackColor; }
    void SetBackColor(const QColor& color);
    long PenWidth() const { return FPenWidth; }
    void SetPenWidth(long width);
    TOrvTape* DisplayOrvTape() const { return FOrvTape.get(); }
    // Attaches another store; the caller keeps ownership of the one replaced.
    void SetDisplayOrvTape(TOrvTape* store);
    unsigned NumRecords() const;
    void SetNumRecords(unsigned n);
    unsigned ThisChannel() const;
    void SetThisChannel(unsigned n);
    unsigned ThisRecord() const;
    void SetThisRecord(unsigned n);
    QColor ThisPlotColor() const;
    void SetThisPlotColor(const QColor& color);
    int GridSize() const { return FGridSize; }
    void SetGridSize(int size);
    int XScale() const { return FXScale; }
    void SetXScale(int scale);
    int YScale() const { return FYScale; }
    void SetYScale(int scale);
    int XLeft() const { return FXLeft; }
    void SetXLeft(int left);
    int YBottom() const { return FYBottom; }
    void SetYBottom(int bottom);
    int XRight() const;
    // Chooses XScale so that record v lies at or inside the right edge.
    void SetXRight(int v);
    int YTop() const;
    // Chooses YScale so that value v lies at or inside the top edge.
    void SetYTop(int v);
    bool AutoScale() const { return FAutoScale; }
    void SetAutoScale(bool on);
    bool AutoScaled() const { return FAutoScaled; }
    const TNotifyEvent& OnScaleChange() const { return FOnScaleChange; }
    void SetOnScaleChange(TNotifyEvent handler) { FOnScaleChange = std::move(handler); }
    int RescaleThresholdYTop() const { return FRescaleThresholdYTop; }
    void SetRescaleThresholdYTop(int v) { FRescaleThresholdYTop = v; }
    int RescaleThresholdYBottom() const { return FRescaleThresholdYBottom; }
    void SetRescaleThresholdYBottom(int v) { FRescaleThresholdYBottom = v; }
    bool ShowAutoScaleThreshold() const { return FShowAutoScaleThreshold; }
    void SetShowAutoScaleThreshold(bool on) { FShowAutoScaleThreshold = on; }
    bool ShowMinMax() const { return FShowMinMax; }
    void SetShowMinMax(bool on) { FShowMinMax = on; }
    QColor MinMaxColor() const { return FMinMaxColor; }
    void SetMinMaxColor(const QColor& color);
    int SubLsbs() const { return FSubLsbs; }
    void SetSubLsbs(int n);
    double SubLsbScale() const { return FSubLsbScale; }
    // The time plot and the histogram show their axes beside them (OvAxisBand);
    // the table shows none.
    bool ShowsAxes() const { return ViewMode != TableView; }
    AxisScale XAxis() const;
    AxisScale YAxis() const;
    double XPixelsPerUnit() const { return FXPixelsPerUnit; }
    double YPixelsPerUnit() const { return FYPixelsPerUnit; }
    const TMouseEvent& OnMouseUp() const { return FOnMouseUp; }
    void SetOnMouseUp(TMouseEvent handler) { FOnMouseUp = std::move(handler); }
    // Called when the plot is clicked (a press and release inside it).
    const TNotifyEvent& OnClick() const { return FOnClick; }
    void SetOnClick(TNotifyEvent handler) { FOnClick = std::move(handler); }

    const QImage& GridBitmap() const { return FGridBitmap; }
    const QImage& PlotBitmap() const { return FPlotBitmap; }
    const QImage& MaskBitmap() const { return FMaskBitmap; }

    // Stores the value and redraws the strip of the record before the current one.
    void DataPointCh(unsigned channel, long value);
    // Whether each value lets the window handle its messages (and paint the
    // strip) at once; a stream of values, such as a sampling run, is painted
    // at its own turns of the messages instead.
    bool PumpEachPoint() const { return FPumpEachPoint; }
    void SetPumpEachPoint(bool on) { FPumpEachPoint = on; }
    void ClearData();
    // Every channel n takes entry n mod 10 of the standard colours.
    void ResetPlotColors();
    // Every channel takes the colour a new channel of its number starts in.
    void UsePaletteColors();
    void UpdatePlot();
    // Fits X to the records used and Y to the data of the enabled channels.
    void AutoScaleNow();
    void UpdateOverallMinMax();
    void UpdateOverallStatistics();
    void ShowTimeDomain();
    void ShowTable();
    // Builds the histograms of the enabled channels, scales to them and shows them.
    void ShowHistogram();
    // Fits the histograms as built: codes across, counts upward from 0.
    void FitHistogram();
    void RenderGrid();
    void RenderData();

signals:
    // A channel's colour was set: what shows it besides the traces follows.
    void PlotColorsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PaintView(QPainter& canvas);
    void PaintPlot(QPainter& canvas, bool withLines);
    void PaintTable(QPainter& canvas);
    void PaintProgress(QPainter& canvas);
    bool ShowProgress(const QString& text);
    bool DrawTrace(int channel, DataCanvas& canvas, uint32_t& t0, unsigned generation);
    // With more records than pixel columns: per column the steps of its first
    // record and its extremes only, which cover what all its steps cover.
    bool DrawEnvelope(int channel, DataCanvas& canvas, uint32_t& t0, unsigned generation);
    // A column with records that hold no reading: its runs of readings apart.
    void DrawGapColumn(const OffsetArray<int32_t>& data, int32_t first, int32_t last, int x,
                       DataCanvas& canvas);
    bool DrawBars(int channel, DataCanvas& canvas, uint32_t& t0, unsigned generation);
    bool PumpIfDue(DataCanvas& canvas, uint32_t& t0, unsigned generation);
    // Counts upward from 0 with the top at `top`; but when a whole scale (one
    // count per grid square at least) would leave the bars a few pixels tall,
    // the top is one above the largest count.
    void FitCounts(int top, int largest);
    void Recolor(QColor& field, const QColor& color, bool redraw);
    TOrvTape& Store(const char* operation) const;

    int XOfRecord(int64_t record) const;
    int YOfDisplay(double value) const;
    int YOfStored(int32_t value) const;

    QColor FForeColor;
    double FRecordRate = 0;
    QColor FBackColor;
    QColor FMinMaxColor{255, 255, 255};
    long FPenWidth = 2;
    std::unique_ptr<TOrvTape> FOrvTape;
    int FGridSize = 10;
    double FXPixelsPerUnit = 5.0;
    double FYPixelsPerUnit = 5.0;
    int FXScale = 2;
    int FYScale = 2;
    int FXLeft = 0;
    int FYBottom = 0;
    bool FAutoScale = false;
    bool FAutoScaled = false;
    bool FPumpEachPoint = true;
    TNotifyEvent FOnScaleChange;
    int FRescaleThresholdYTop = 0;
    int FRescaleThresholdYBottom = 0;
    bool FShowAutoScaleThreshold = false;
    bool FShowMinMax = true;
    QImage FGridBitmap;
    QImage FPlotBitmap;
    QImage FMaskBitmap;
    // Scratch for full redraws (see DataCanvas).
    QImage FLayer;
    int FFirstVisibleTableRow = 0;
    int FFirstVisibleTableColumn = 0;
    int FSubLsbs = 0;
    double FSubLsbScale = 1.0;
    TMouseEvent FOnMouseUp;
    TNotifyEvent FOnClick;
    // A render that pumps messages stops when another render ran meanwhile.
    unsigned FRenderGeneration = 0;
    QString FProgressText;
};
