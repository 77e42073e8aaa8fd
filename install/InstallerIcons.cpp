/*
 * Draws both icons on one shared box: BoxIcon prepares the picture and the box, then calls the
 * given function to paint the mark over it.
 */
#include "InstallerIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A disk-box with a mark on it: an arrow into it, or a cross.
QPixmap BoxIcon(const QColor& box, const std::function<void(QPainter&)>& mark) {
    QPixmap picture(32, 32);
    // A new QPixmap has undefined content, so it is cleared before anything is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(box.darker(160), 1.5));
    painter.setBrush(box);
    painter.drawRoundedRect(QRectF(3.5, 12.5, 25, 17), 2, 2);
    mark(painter);
    return picture;
}

} // namespace

QPixmap InstallIconPicture() {
    return BoxIcon(QColor(70, 120, 200), [](QPainter& painter) {
        QPainterPath arrow;
        // The shaft is 6 wide; the head widens to 16 at y = 12 and its tip at y = 21 lies inside
        // the box, whose top edge is at 12.5.
        arrow.moveTo(13, 2);
        arrow.lineTo(19, 2);
        arrow.lineTo(19, 12);
        arrow.lineTo(24, 12);
        arrow.lineTo(16, 21);
        arrow.lineTo(8, 12);
        arrow.lineTo(13, 12);
        arrow.closeSubpath();
        painter.setPen(QPen(QColor(20, 90, 20), 1));
        painter.setBrush(QColor(60, 180, 60));
        painter.drawPath(arrow);
    });
}

QPixmap UnOrvexIconPicture() {
    return BoxIcon(QColor(150, 150, 160), [](QPainter& painter) {
        painter.setPen(QPen(QColor(200, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
        // The two strokes cross at (16, 11), just above the box's top edge.
        painter.drawLine(QPointF(9, 4), QPointF(23, 18));
        painter.drawLine(QPointF(23, 4), QPointF(9, 18));
    });
}
