// Where windows open: new graph windows one step down and right of the last
// (back to the top left when the next step would leave the screen), a window
// beside another, and any window kept wholly on its screen.
#pragma once
#include <QRect>

class QWidget;

namespace WindowPlacement {

// True when at least half of the rectangle lies on one of the screens.
bool OnAScreen(const QRect& rect);

// The rectangle moved (and, if larger, shrunk) to lie wholly inside area.
QRect Within(const QRect& rect, const QRect& area);

// Moves the window wholly onto the screen that holds most of it.
void KeepOnScreen(QWidget& window);

// Places a new graph window offset from the one placed before it.
void PlaceNewGraphWindow(QWidget& window);

// Places the window right of the anchor window, else below it, where it fits
// wholly on the anchor's screen; otherwise one step down and right of it.
void PlaceBeside(QWidget& window, const QWidget& anchor);

} // namespace WindowPlacement
