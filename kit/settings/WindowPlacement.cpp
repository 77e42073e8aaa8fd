#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace WindowPlacement {

namespace {
constexpr int Step = CascadeStep;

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

QRect FrameOf(const QWidget& window) {
    return window.geometry().marginsAdded(FrameMargins(window));
}

QPointer<QWidget> KeptClear;
// Graph windows in the order they were last shown, the latest last.
std::vector<QPointer<QWidget>> ShownGraphs;

// A frame over the kept-clear widget moves down below it, and is made shorter
// where the screen ends: a menu bar hidden by a window cannot be reached.
QRect ClearOfMenuBar(QRect frame, const QRect& area) {
    if (!KeptClear || !KeptClear->isVisible())
        return frame;
    const QRect kept(KeptClear->mapToGlobal(QPoint(0, 0)), KeptClear->size());
    if (!frame.intersects(kept))
        return frame;
    frame.moveTop(kept.bottom() + 1);
    if (frame.bottom() > area.bottom())
        frame.setBottom(std::max(frame.top(), area.bottom()));
    return frame;
}

// Where a cascade of new windows begins.
QRect StartFrame(const QSize& size, const QRect& area) {
    return ClearOfMenuBar(Within(QRect(area.topLeft(), size), area), area);
}

const QWidget* LastShownGraph(const QWidget& except) {
    for (auto shown = ShownGraphs.rbegin(); shown != ShownGraphs.rend(); ++shown)
        if (*shown && *shown != &except && (*shown)->isVisible())
            return *shown;
    return nullptr;
}
} // namespace

bool OnAScreen(const QRect& rect) {
    if (!rect.isValid())
        return false;
    for (QScreen* screen : QGuiApplication::screens())
        if (2 * Area(screen->availableGeometry().intersected(rect)) >= Area(rect))
            return true;
    return false;
}

bool WhollyOnAScreen(const QRect& rect) {
    const auto screens = QGuiApplication::screens();
    return std::ranges::any_of(
        screens, [&rect](QScreen* screen) { return screen->availableGeometry().contains(rect); });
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

namespace {
class GrowthWatch : public QObject {
public:
    explicit GrowthWatch(QWidget& window) : QObject(&window), FWindow(window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &FWindow && event->type() == QEvent::Resize) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            // Once the window system has finished this change, not inside it.
            if (resize->size().width() > resize->oldSize().width() ||
                resize->size().height() > resize->oldSize().height())
                QTimer::singleShot(0, this, [this] { KeepOnScreen(FWindow); });
        }
        return false;
    }

private:
    QWidget& FWindow;
};
} // namespace

void KeepOnScreenWhenGrown(QWidget& window) {
    new GrowthWatch(window); // owned by the window
}

void KeepClearOf(QWidget* widget) {
    KeptClear = widget;
}

void GraphWindowShown(QWidget& window) {
    std::erase_if(ShownGraphs,
                  [&window](const QPointer<QWidget>& shown) { return !shown || shown == &window; });
    ShownGraphs.emplace_back(&window);
}

void PlaceNewGraphWindow(QWidget& window) {
    const QMargins margins = FrameMargins(window);
    const QSize size = window.geometry().marginsAdded(margins).size();
    QRect placed;
    if (const QWidget* last = LastShownGraph(window)) {
        const QRect lastFrame = FrameOf(*last);
        const QRect area = ScreenAreaFor(lastFrame);
        placed = ClearOfMenuBar(Within(QRect(lastFrame.topLeft() + QPoint(Step, Step), size), area),
                                area);
        // At the screen's bottom edge the cascade starts again at the top.
        if (placed.top() < lastFrame.top() + Step)
            placed = StartFrame(size, area);
    } else {
        placed = StartFrame(size, ScreenAreaFor(window.geometry().marginsAdded(margins)));
    }
    window.setGeometry(placed.marginsRemoved(margins));
}

QRect LeastCovering(const QSize& size, const QRect& anchor, const QRect& area) {
    // Beside the anchor in the order a reader looks, then the screen's corners;
    // each nudged wholly onto the screen, which may bring it over the anchor.
    const QPoint tryAt[] = {
        {anchor.right() + 1, anchor.top()},
        {anchor.left(), anchor.bottom() + 1},
        {anchor.left() - size.width(), anchor.top()},
        {anchor.left(), anchor.top() - size.height()},
        // Right first: the main window's readings are on its left.
        {area.right() + 1 - size.width(), area.top()},
        {area.right() + 1 - size.width(), area.bottom() + 1 - size.height()},
        {area.left(), area.bottom() + 1 - size.height()},
        area.topLeft(),
    };
    QRect best;
    qint64 least = -1;
    for (const QPoint corner : tryAt) {
        const QRect placed = ClearOfMenuBar(Within(QRect(corner, size), area), area);
        const qint64 covered = Area(placed.intersected(anchor));
        if (least < 0 || covered < least) {
            least = covered;
            best = placed;
        }
    }
    return best;
}

void PlaceBeside(QWidget& window, const QWidget& anchor) {
    const QMargins margins = FrameMargins(window);
    const QRect anchorFrame = FrameOf(anchor);
    const QRect placed = LeastCovering(window.geometry().marginsAdded(margins).size(), anchorFrame,
                                       ScreenAreaFor(anchorFrame));
    window.setGeometry(placed.marginsRemoved(margins));
}

void PlaceBesideMainWindow(QWidget& window) {
    if (KeptClear && KeptClear->window()->isVisible())
        PlaceBeside(window, *KeptClear->window());
    else
        KeepOnScreen(window);
}

bool CoversMainWindow(const QWidget& window) {
    return KeptClear && KeptClear->window() != &window && KeptClear->window()->isVisible() &&
           FrameOf(window).intersects(FrameOf(*KeptClear->window()));
}

} // namespace WindowPlacement
