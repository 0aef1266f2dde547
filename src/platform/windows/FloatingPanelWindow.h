#pragma once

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
