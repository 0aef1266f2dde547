/*
 * Cuts a floating window to its rounded outline when nothing composites the screen, and otherwise
 * leaves it unmasked. Each shaping call asks for the compositor anew, so one that starts or stops
 * takes effect at the next call.
 */
#include "ui/meetingwindows/FloatingWindowShape.h"

#include "platform/xcb/XcbConnection.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

bool hasCompositingManager() {
    if (QGuiApplication::platformName() != u"xcb"_s)
        return true;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // No connection to ask counts as composited, which leaves the window uncut.
    if (!connection)
        return true;
    // The compositing manager of screen 0 owns this selection while it runs.
    const xcb_atom_t selection = xcbInternAtom(connection, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    // The caller owns an XCB reply; after a failed request it is null, which free accepts.
    std::free(reply);
    return owned;
}

void shapeFloatingWindow(QWindow& window, QSize size, int cornerRadius) {
    // For Qt an empty region removes the mask.
    if (hasCompositingManager() || size.isEmpty()) {
        window.setMask(QRegion());
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), cornerRadius, cornerRadius);
    window.setMask(QRegion(shape.toFillPolygon().toPolygon()));
}
