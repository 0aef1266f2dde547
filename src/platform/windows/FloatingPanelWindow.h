#pragma once

#include <QRect>
#include <QRegion>
#include <QSize>

class QWindow;

// Makes a window a floating panel before it is first shown: frameless, on
// top of other windows, never taking the keyboard focus from the app the user
// works in (a tool window that does not accept focus), out of the taskbar and
// the pager, with a see-through background, and on every desktop (sticky) on
// X11. The view moves it by dragging through QWindow::startSystemMove().
void makeFloatingPanel(QWindow& window);

// Makes a window a framed floating panel before it is first shown: it keeps
// the window manager's title bar, close button and resize border (no
// minimise), stays on top of other windows, is on every desktop and out of
// the taskbar and the pager. It is shown without taking the keyboard focus
// (a user time of 0) yet may take it when clicked, so its controls keep a
// keyboard path.
void makeFramedFloatingPanel(QWindow& window);

// Whether a compositing manager owns the screen's selection, as the EWMH
// says one does; true off X11, where nothing needs cutting.
bool hasCompositingManager();

// The window's outline as a region: a rounded rectangle of `radius`, or a
// capsule (the shorter side's half) when `radius` is below 0.
QRegion floatingWindowOutline(QSize size, int radius);

// Without a compositing manager an X11 window's see-through corners show
// black: there the window is cut to its outline at `size`. Elsewhere the
// mask is cleared (the transparency does the work and keeps the edge
// antialiased). Call again whenever the size or the outline changes.
void shapeFloatingWindow(QWindow& window, QSize size, int radius);
// The same at the window's own size.
void shapeFloatingWindow(QWindow& window, int radius);
// A capsule (or rounded rectangle of `radius`) at a place in the window, for
// a window cut to the union of its parts.
QRegion floatingWindowOutline(const QRect& rect, int radius);
