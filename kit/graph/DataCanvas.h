// Draws on the painter's two data bitmaps at once: the plot bitmap takes the
// colours on black, the mask bitmap black on white, so that AND-ing the mask and
// OR-ing the plot lays the traces over the grid.
#pragma once
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QRect>

#include <span>

class DataCanvas {
public:
    // With a layer, opaque colours are drawn once, on the transparent layer, and laid
    // into both bitmaps at End: half the drawing of a full redraw. The layer is kept
    // by the caller so that its memory is reused; it is transparent again after End.
    // Without one (and from the first colour that is not opaque) every stroke goes
    // to both bitmaps.
    DataCanvas(QImage& plot, QImage& mask, int penWidth, const QColor& foreColor,
               QImage* layer = nullptr);
    // Ends painting: what is still pending reaches the bitmaps.
    ~DataCanvas();
    DataCanvas(const DataCanvas&) = delete;
    DataCanvas& operator=(const DataCanvas&) = delete;

    // Painting stops while the window messages are pumped and resumes after.
    void Begin();
    void End();
    bool Active() const { return FPlot.isActive(); }

    // Plot pen and brush in the colour; the mask's stay black.
    void SetColor(const QColor& color);
    // One record: a one-pixel step at its value, then a slope to the next value.
    void Step(int x1, int y1, int x2, int y2);
    // The same, joined to the previous record's step into one line: drawing a trace
    // as one polyline is several times faster than record by record.
    void JoinStep(int x1, int y1, int x2, int y2);
    // Joins points to the line as they are.
    void Join(std::span<const QPoint> points);
    // The last point joined, if the line has one.
    const QPoint* LastJoined() const { return FLine.isEmpty() ? nullptr : &FLine.last(); }
    // Draws the joined steps and starts a new line.
    void Flush();
    // A filled bar without outline.
    void Bar(const QRect& area);
    // Wipes columns x1 .. x2 over the whole height and keeps what is drawn
    // afterwards within them, so that the next wipe takes all of it. Draws on
    // both bitmaps from here on.
    void Strip(int x1, int x2);

private:
    bool Layered() const { return FLayer != nullptr; }
    // Copies what the layer holds into both bitmaps and clears it.
    void LayIn();
    // Draws on both bitmaps from here on.
    void Unlayer();

    QImage& FPlotImage;
    QImage& FMaskImage;
    QImage* FLayer;
    QPainter FPlot;
    QPainter FMask;
    int FPenWidth;
    QColor FColor;
    QPolygon FLine;
};

// An off-screen bitmap for a control of this size on a screen of this pixel
// ratio: drawn in the control's coordinates at the screen's own resolution, so
// that at 2x a slope is a smooth line, not steps two pixels high.
QImage DeviceBitmap(QSize size, qreal ratio);
// Whether the bitmap was made for that size and ratio.
bool BitmapFits(const QImage& bitmap, QSize size, qreal ratio);

// Truncates toward zero into a pixel coordinate that the raster engine can clip.
int PixelOf(double coordinate);
