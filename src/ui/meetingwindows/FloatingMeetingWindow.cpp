#include "ui/meetingwindows/FloatingMeetingWindow.h"

#include "platform/windows/FloatingPanelWindow.h"
#include "platform/xcb/XcbConnection.h"
#include "platform/xcb/XcbReply.h"
#include "ui/qml/design/WindowAppearance.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtMath>

#include <xcb/xcb.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

void prepareMeetingFloatingWindow(QQuickWindow& window) {
    makeFloatingPanel(window);
    makeWindowLayerTransparent(window);
    window.setFlag(Qt::WindowDoesNotAcceptFocus, false);
    // Qt's X11 backend maps a window that carries this with a user time of
    // 0, which tells the window manager not to give it the focus.
    window.setProperty("_q_showWithoutActivating", true);
}

QSize floatingContentSize(QQuickItem& content) {
    content.ensurePolished();
    for (QQuickItem* item : content.findChildren<QQuickItem*>())
        item->ensurePolished();
    return QSize(qCeil(content.implicitWidth()), qCeil(content.implicitHeight())).expandedTo(QSize(1, 1));
}

bool hasCompositingManager() {
    if (QGuiApplication::platformName() != u"xcb"_s)
        return true;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    // The compositing manager of screen 0 owns this selection while it runs.
    const xcb_atom_t selection = xcbInternAtom(connection, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

QRegion floatingWindowOutline(QSize size, int radius) {
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0)
        return {};
    const int r = std::clamp(radius < 0 ? std::min(w, h) / 2 : radius, 0, std::min(w, h) / 2);
    if (r == 0)
        return QRegion(0, 0, w, h);
    const int d = 2 * r;
    QRegion outline(r, 0, w - d, h);
    outline += QRegion(0, r, w, h - d);
    outline += QRegion(0, 0, d, d, QRegion::Ellipse);
    outline += QRegion(w - d, 0, d, d, QRegion::Ellipse);
    outline += QRegion(0, h - d, d, d, QRegion::Ellipse);
    outline += QRegion(w - d, h - d, d, d, QRegion::Ellipse);
    return outline;
}

void shapeFloatingWindow(QWindow& window, QSize size, int radius) {
    if (hasCompositingManager() || size.isEmpty()) {
        window.setMask(QRegion());
        return;
    }
    window.setMask(floatingWindowOutline(size, radius));
}

void shapeFloatingWindow(QWindow& window, int radius) {
    shapeFloatingWindow(window, window.size(), radius);
}
