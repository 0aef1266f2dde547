#pragma once

#include "platform/xcb/XcbConnection.h"

#include <QByteArray>
#include <QList>

// The client window whose WM_CLASS names `windowClass`, as the window manager
// stacks its clients (bottom first); 0 while there is none.
inline xcb_window_t clientOfClass(const XcbConnection& x, const QByteArray& windowClass) {
    const QList<quint32> stacking = x.cardinals(x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
    for (quint32 window : stacking) {
        const std::optional<QByteArray> names = x.bytes(window, XCB_ATOM_WM_CLASS);
        if (names && names->split('\0').contains(windowClass))
            return window;
    }
    return 0;
}
