#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

namespace {
constexpr int Step = 32; // about one title bar

qint64 Area(const QRect& rect) {
    return rect.isValid() ? qint64(rect.width()) * rect.height() : 0;
}

QRect ScreenAreaFor(const QRect& rect) {
    QRect best;
    qint64 bestArea = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
        const qint64 area = Area(screen->availableGeometry().intersected(rect));
        if (area > bestArea) {
            bestArea = area;
            best = screen->availableGeometry();
        }
    }
    if (best.isNull() && QGuiApplication::primaryScreen())
        best = QGuiApplication::primaryScreen()->availableGeometry();
    return best;
}

// The frame around the client area that the window system adds; before the
// window is first shown it is not known, so a title bar's worth is assumed.
QMargins FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                     frame.right() - inner.right(), frame.bottom() - inner.bottom());
    if (!window.testAttribute(Qt::WA_WState_Created) || margins.isNull())
        margins = QMargins(4, 28, 4, 4);
    return margins;
}

QRect LastGraphFrame;
} // namespace

bool OnAScreen(const QRect& rect) {
    if (!rect.isValid())
        return false;
    for (QScreen* screen : QGuiApplication::screens())
        if (2 * Area(screen->availableGeometry().intersected(rect)) >= Area(rect))
            return true;
    return false;
}

QRect Within(const QRect& rect, const QRect& area) {
    QRect result = rect;
    result.setWidth(std::min(rect.width(), area.width()));
    result.setHeight(std::min(rect.height(), area.height()));
    result.moveLeft(std::clamp(result.left(), area.left(), area.right() - result.width() + 1));
    result.moveTop(std::clamp(result.top(), area.top(), area.bottom() - result.height() + 1));
    return result;
}

void KeepOnScreen(QWidget& window) {
    const QMargins margins = FrameMargins(window);
    const QRect frame = window.geometry().marginsAdded(margins);
    const QRect placed = Within(frame, ScreenAreaFor(frame));
    if (placed != frame)
        window.setGeometry(placed.marginsRemoved(margins));
}

void PlaceNewGraphWindow(QWidget& window) {
    const QMargins margins = FrameMargins(window);
    QRect frame = window.geometry().marginsAdded(margins);
    const QRect area = ScreenAreaFor(LastGraphFrame.isValid() ? LastGraphFrame : frame);
    const QPoint last = LastGraphFrame.isValid() ? LastGraphFrame.topLeft() : area.topLeft();
    frame.moveTopLeft(last + QPoint(Step, Step));
    frame = Within(frame, area);
    // Stuck against the screen's edges: the cascade starts again at the top left.
    if (LastGraphFrame.isValid() && frame.topLeft() == last)
        frame = Within(QRect(area.topLeft(), frame.size()), area);
    LastGraphFrame = frame;
    window.setGeometry(frame.marginsRemoved(margins));
}

void PlaceBeside(QWidget& window, const QWidget& anchor) {
    const QMargins margins = FrameMargins(window);
    const QRect anchorFrame = anchor.geometry().marginsAdded(FrameMargins(anchor));
    const QRect area = ScreenAreaFor(anchorFrame);
    const QRect frame = window.geometry().marginsAdded(margins);
    // Nudged onto the screen, the window may still not cover the anchor.
    QRect placed;
    for (const QPoint corner : {QPoint(anchorFrame.right() + 1, anchorFrame.top()),
                                QPoint(anchorFrame.left(), anchorFrame.bottom() + 1)}) {
        placed = Within(QRect(corner, frame.size()), area);
        if (!placed.intersects(anchorFrame))
            break;
    }
    if (placed.intersects(anchorFrame))
        placed = Within(QRect(anchorFrame.topLeft() + QPoint(Step, Step), frame.size()), area);
    window.setGeometry(placed.marginsRemoved(margins));
}

} // namespace WindowPlacement
