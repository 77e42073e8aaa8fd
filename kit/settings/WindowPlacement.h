// Where windows open: a new graph window one step down and right of the graph
// window shown last (back at the top left when the next step would leave the
// screen), other windows beside the main window or where they hide the least
// of it, none over the main window's menu bar, and any window kept wholly on
// its screen.
#pragma once
#include <QRect>

class QWidget;

namespace WindowPlacement {

// How far each new graph window lies down and right of the last: about one title bar.
constexpr int CascadeStep = 32;

// True when at least half of the rectangle lies on one of the screens.
bool OnAScreen(const QRect& rect);
// True when all of it lies on one of them.
bool WhollyOnAScreen(const QRect& rect);

// The rectangle moved (and, if larger, shrunk) to lie wholly inside area.
QRect Within(const QRect& rect, const QRect& area);

// Moves the window wholly onto the screen that holds most of it.
void KeepOnScreen(QWidget& window);
// From now on also whenever it grows (a layout that needs more room than it
// had when it was placed): grown past an edge, it comes back onto the screen.
void KeepOnScreenWhenGrown(QWidget& window);

// Windows placed from now on stay off this widget (the main window's menu bar)
// while it is shown.
void KeepClearOf(QWidget* widget);

// Notes a graph window being shown: the next new one steps from it.
void GraphWindowShown(QWidget& window);

// Places a new graph window one step from the graph window shown last that is
// still shown, or at the screen's top left when there is none.
void PlaceNewGraphWindow(QWidget& window);

// Where a frame of the size lies wholly in area and covers the least of the
// anchor frame: right of it, else below, left or above it, else in a corner of
// the area; the first of these that covers none.
QRect LeastCovering(const QSize& size, const QRect& anchor, const QRect& area);

// Places the window beside the anchor window, as LeastCovering says, on the
// anchor's screen.
void PlaceBeside(QWidget& window, const QWidget& anchor);

// The same beside the main window (the window of the widget kept clear of),
// or only onto the screen when there is none.
void PlaceBesideMainWindow(QWidget& window);
// True when the window lies partly over the main window.
bool CoversMainWindow(const QWidget& window);

} // namespace WindowPlacement
