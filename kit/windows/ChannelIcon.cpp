/*
 * Draws two small pixmaps for a channel and joins them into one checkable icon. Both start from
 * NewPicture and share DrawNumber, and ChannelIcon files them under the on and off states, so a
 * button changes its picture by its checked state alone. The colour is painted into the pixmaps,
 * so a new colour needs a new icon.
 */
#include "ChannelIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace {
constexpr int Side = 20;
const QColor Stroke(0x37, 0x47, 0x4f); // the stroke colour of the other pictures

QPixmap NewPicture() {
    // The pixmap has real device pixels but is drawn in units of 20 by 20: at a ratio of 1.5 it is
    // 30 pixels wide, and the drawing code needs no scaling.
    const qreal ratio = qGuiApp->devicePixelRatio();
    QPixmap picture(int(Side * ratio), int(Side * ratio));
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    return picture;
}

void DrawNumber(QPainter& painter, int channel, const QColor& color) {
    painter.setPen(color);
    QFont font = painter.font();
    // A size in pixels keeps the number within the fixed square whatever the user's font size.
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, 0, Side, Side), Qt::AlignCenter, QString::number(channel));
}

// Shown: the number on a filled swatch of the channel's colour.
QPixmap ShownPicture(int channel, const QColor& color) {
    QPixmap picture = NewPicture();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Stroke, 1.5));
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(1.5, 1.5, Side - 3, Side - 3), 3, 3);
    // Weighted brightness from 0 to 255 picks a readable number: pure yellow gives 225 and a black
    // number, pure blue gives 29 and a white one.
    const int brightness = (299 * color.red() + 587 * color.green() + 114 * color.blue()) / 1000;
    DrawNumber(painter, channel, brightness > 140 ? Qt::black : Qt::white);
    return picture;
}

// Hidden: a dashed frame in the colour, the number in grey, struck through.
QPixmap HiddenPicture(int channel, const QColor& color) {
    QPixmap picture = NewPicture();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(1.5, 1.5, Side - 3, Side - 3), 3, 3);
    DrawNumber(painter, channel, QColor(0x90, 0x90, 0x90));
    painter.setPen(QPen(QColor(0x90, 0x90, 0x90), 1.5));
    painter.drawLine(QPointF(4, Side - 4), QPointF(Side - 4, 4));
    return picture;
}
} // namespace

QIcon ChannelIcon(int channel, const QColor& color) {
    QIcon icon;
    const QPixmap shown = ShownPicture(channel, color);
    const QPixmap hidden = HiddenPicture(channel, color);
    // Active is given its own entries so that the picture stays the same under the mouse pointer.
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active}) {
        icon.addPixmap(shown, mode, QIcon::On);
        icon.addPixmap(hidden, mode, QIcon::Off);
    }
    return icon;
}
