#pragma once

#include <QRegion>
#include <QSize>

class QQuickWindow;

// Makes the recording indicator's window, and the permission hint's, what a
// floating meeting window is before it is first shown: a frameless floating
// panel with a see-through layer, on top, on every desktop, off the taskbar
// and the pager, mapped without taking the focus (_NET_WM_USER_TIME 0). It
// may take the focus later, when its background is clicked, so its buttons
// have a keyboard path: the panel's "does not accept focus" flag is dropped.
void prepareMeetingFloatingWindow(QQuickWindow& window);

// The window's outline as a region: a rounded rectangle of `radius`, or a
// capsule (the shorter side's half) when `radius` is below 0.
QRegion floatingWindowOutline(QSize size, int radius);

// Without a compositing manager an X11 window's see-through corners show
// black: there the window is cut to its outline. Elsewhere the mask is
// cleared. Call again whenever the size or the outline changes.
void shapeFloatingWindow(QQuickWindow& window, int radius);
