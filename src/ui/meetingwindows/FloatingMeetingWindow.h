#pragma once

#include "platform/windows/FloatingPanelWindow.h"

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
// Design notes: docs/design/meeting-floating-windows.md.
void prepareMeetingFloatingWindow(QQuickWindow& window);

// The size a floating window's content asks for, in whole pixels. Its width
// stacks lay out when polished, and the window is fitted before its first
// frame: the content's items are brought up to date first.
QSize floatingContentSize(QQuickItem& content);
