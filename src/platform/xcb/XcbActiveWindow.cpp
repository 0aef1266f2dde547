/*
 * Looks up two atoms once, then reads the active window from the root and the process id from that
 * window. The reads are two round trips in a row, as the second needs the first one's answer.
 */
#include "platform/xcb/XcbActiveWindow.h"

#include <cstdint>

XcbActiveWindow::XcbActiveWindow(const XcbConnection& x) : m_x(x) {
    // Without a connection both atoms stay XCB_ATOM_NONE, so isUsable() is false and read() sends
    // no request.
    if (!m_x.isConnected())
        return;
    m_activeWindow = m_x.atom("_NET_ACTIVE_WINDOW");
    m_processID = m_x.atom("_NET_WM_PID");
}

bool XcbActiveWindow::isUsable() const {
    return m_activeWindow != XCB_ATOM_NONE && m_processID != XCB_ATOM_NONE;
}

std::optional<XcbActiveWindow::Active> XcbActiveWindow::read() const {
    if (!isUsable())
        return std::nullopt;
    const std::optional<quint32> window = m_x.cardinal(m_x.root(), m_activeWindow, XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE)
        return std::nullopt;
    // A window without a usable process id is still reported, with processID empty.
    return Active {*window, xcbProcessIDFromCardinal(m_x.cardinal(*window, m_processID, XCB_ATOM_CARDINAL))};
}

std::optional<qint32> xcbProcessIDFromCardinal(std::optional<quint32> value) {
    // The limit keeps the cast from turning negative: 2147483647 passes, 2147483648 gives none.
    if (!value || *value == 0 || *value > quint32(INT32_MAX))
        return std::nullopt;
    return static_cast<qint32>(*value);
}
