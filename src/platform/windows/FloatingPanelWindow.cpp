#include "platform/windows/FloatingPanelWindow.h"

#include "platform/xcb/XcbConnection.h"
#include "platform/xcb/XcbReply.h"

#include <QColor>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QRegion>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The window manager reads these from a withdrawn window when it maps it;
// Qt adds its own states (above) to the property on map and keeps ours.
xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != u"xcb"_s)
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

void markStickyBeforeMapping(QWindow& window) {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t netWmState = xcbInternAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t netWmDesktop = xcbInternAtom(connection, "_NET_WM_DESKTOP");
    std::vector<xcb_atom_t> states;
    for (const char* name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t atom = xcbInternAtom(connection, name);
        if (atom != XCB_ATOM_NONE)
            states.push_back(atom);
    }
    if (netWmState != XCB_ATOM_NONE && !states.empty())
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, netWmState, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(states.size()), states.data());
    // Every desktop, for the window managers that read the desktop rather
    // than the sticky state.
    if (netWmDesktop != XCB_ATOM_NONE) {
        const uint32_t allDesktops = 0xFFFFFFFF;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmDesktop, XCB_ATOM_CARDINAL, 32, 1,
                            &allDesktops);
    }
    xcb_flush(connection);
}

// A mapped window's state belongs to the window manager: ask it.
void requestSticky(QWindow& window) {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    const xcb_atom_t netWmState = xcbInternAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = xcbInternAtom(connection, "_NET_WM_STATE_STICKY");
    if (netWmState == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE)
        return;
    constexpr uint32_t kAdd = 1;
    constexpr uint32_t kSourceApplication = 1;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window.winId());
    event.type = netWmState;
    event.data.data32[0] = kAdd;
    event.data.data32[1] = sticky;
    event.data.data32[3] = kSourceApplication;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

void requestStickyAtFirstFrame(QWindow& window) {
    if (auto* quick = qobject_cast<QQuickWindow*>(&window)) {
        // Qt 6.4 writes its own _NET_WM_STATE when it maps the window and
        // drops the sticky state set before; by the first frame the window
        // is mapped and the window manager takes the request.
        auto firstFrame = std::make_shared<QMetaObject::Connection>();
        *firstFrame = QObject::connect(
            quick, &QQuickWindow::frameSwapped, quick,
            [quick, firstFrame] {
                QObject::disconnect(*firstFrame);
                requestSticky(*quick);
            },
            Qt::QueuedConnection);
    }
}

} // namespace

void makeFramedFloatingPanel(QWindow& window) {
    window.setFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                    Qt::WindowStaysOnTopHint);
    // Qt's xcb plugin maps a window with this property under a user time of
    // 0, which tells the window manager not to give it the focus.
    window.setProperty("_q_showWithoutActivating", true);
    markStickyBeforeMapping(window);
    requestStickyAtFirstFrame(window);
}

void makeFloatingPanel(QWindow& window) {
    window.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                    Qt::NoDropShadowWindowHint);
    QSurfaceFormat format = window.format();
    format.setAlphaBufferSize(8);
    window.setFormat(format);
    markStickyBeforeMapping(window);
    if (auto* quick = qobject_cast<QQuickWindow*>(&window)) {
        quick->setColor(Qt::transparent);
        // Qt 6.4 writes its own _NET_WM_STATE when it maps the window and
        // drops the sticky state set before; by the first frame the window
        // is mapped and the window manager takes the request.
        auto firstFrame = std::make_shared<QMetaObject::Connection>();
        *firstFrame = QObject::connect(
            quick, &QQuickWindow::frameSwapped, quick,
            [quick, firstFrame] {
                QObject::disconnect(*firstFrame);
                requestSticky(*quick);
            },
            Qt::QueuedConnection);
    }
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

QRegion floatingWindowOutline(const QRect& rect, int radius) {
    return floatingWindowOutline(rect.size(), radius).translated(rect.topLeft());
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
