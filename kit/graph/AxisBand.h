// A band beside the graph painter's plot that carries the marks and labels of
// one of its axes, so that no number is drawn over a trace. It follows the
// painter: a repaint of the plot that changed the axis repaints the band.
#pragma once
#include "AxisTicks.h"

#include <QWidget>

class OvGraphPainter;

class OvAxisBand : public QWidget {
    Q_OBJECT
public:
    enum Edge { LeftEdge, BottomEdge };

    // The band for the painter's Y axis (left of it) or X axis (below it).
    OvAxisBand(OvGraphPainter& painter, Edge edge, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the band shows: the axis, and where the plot lies in the band's coordinates.
    struct Content {
        bool Shown = false;
        AxisScale Axis{0, 0};
        QRect Plot;
        bool operator==(const Content&) const = default;
    };
    Content Now() const;

    OvGraphPainter& FPainter;
    Edge FEdge;
    Content FPainted;
};
