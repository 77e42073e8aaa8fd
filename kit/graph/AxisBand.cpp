/*
 * Draws one axis of a graph painter in a widget beside the plot and keeps it in step. The
 * constructor puts an event filter on the painter; on a paint, move, resize or show there, Now()
 * is compared with FPainted, the snapshot of the last painting, and a difference schedules a
 * repaint. paintEvent renews that snapshot and draws from it.
 */
#include "AxisBand.h"

#include "GraphPainter.h"

#include <QEvent>
#include <QPainter>

OvAxisBand::OvAxisBand(OvGraphPainter& painter, Edge edge, QWidget* parent)
    : QWidget(parent), FPainter(painter), FEdge(edge) {
    setSizePolicy(edge == LeftEdge ? QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred)
                                   : QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    FPainter.installEventFilter(this);
}

QSize OvAxisBand::sizeHint() const {
    return FEdge == LeftEdge ? QSize(YTickBandWidth(FPainter.font()), 0)
                             : QSize(0, XTickBandHeight(FPainter.font()));
}

QSize OvAxisBand::minimumSizeHint() const {
    return sizeHint();
}

OvAxisBand::Content OvAxisBand::Now() const {
    Content content;
    content.Shown = FPainter.ShowsAxes();
    content.Axis = FEdge == LeftEdge ? FPainter.YAxis() : FPainter.XAxis();
    // Going through global coordinates places the plot correctly without either widget having to
    // be the other's parent.
    content.Plot = QRect(mapFromGlobal(FPainter.mapToGlobal(QPoint(0, 0))), FPainter.size());
    return content;
}

bool OvAxisBand::eventFilter(QObject* watched, QEvent* event) {
    // The painter repaints for every reading; the band only when its axis moved.
    if (watched == &FPainter &&
        (event->type() == QEvent::Paint || event->type() == QEvent::Move ||
         event->type() == QEvent::Resize || event->type() == QEvent::Show) &&
        Now() != FPainted)
        update();
    return QWidget::eventFilter(watched, event);
}

void OvAxisBand::paintEvent(QPaintEvent*) {
    // Stored before the early return, so a band that showed nothing counts as painted and does not
    // update again.
    FPainted = Now();
    if (!FPainted.Shown)
        return;
    QPainter canvas(this);
    const QColor color = palette().color(QPalette::WindowText);
    if (FEdge == LeftEdge)
        DrawYTicks(canvas, QRect(0, FPainted.Plot.top(), width(), FPainted.Plot.height()),
                   FPainted.Axis, color, FPainter.font());
    else
        DrawXTicks(canvas, QRect(FPainted.Plot.left(), 0, FPainted.Plot.width(), height()),
                   FPainted.Axis, color, FPainter.font());
}
