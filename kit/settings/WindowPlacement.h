// Where windows open: a new graph window one step down and right of the graph
// window shown last (back at the top left when the next step would leave the
// screen), a window beside another, none over the main window's menu bar, and
// any window kept wholly on its screen.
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

// Windows placed from now on stay off this widget (the main window's menu bar)
// while it is shown.
void KeepClearOf(QWidget* widget);

// Notes a graph window being shown: the next new one steps from it.
void GraphWindowShown(QWidget& window);

// Places a new graph window one step from the graph window shown last that is
// still shown, or at the screen's top left when there is none.
void PlaceNewGraphWindow(QWidget& window);

// Places the window right of the anchor window, else below it, where it fits
// wholly on the anchor's screen; otherwise one step down and right of it.
void PlaceBeside(QWidget& window, const QWidget& anchor);

} // namespace WindowPlacement
