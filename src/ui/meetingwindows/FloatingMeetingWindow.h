#pragma once

#include <QRegion>
#include <QSize>

class QQuickItem;
class QQuickWindow;
class QWindow;

// Makes a floating meeting window (the prompt, the recording indicator, the
// permission hint) what it is before it is first shown: a frameless floating
// panel with a see-through layer, on top, on every desktop, off the taskbar
// and the pager, mapped without taking the focus (_NET_WM_USER_TIME 0). It
// may take the focus later, when its background is clicked, so its buttons
// have a keyboard path: the panel's "does not accept focus" flag is dropped.
void prepareMeetingFloatingWindow(QQuickWindow& window);

// The size a floating window's content asks for, in whole pixels. Its width
// stacks lay out when polished, and the window is fitted before its first
// frame: the content's items are brought up to date first.
QSize floatingContentSize(QQuickItem& content);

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
