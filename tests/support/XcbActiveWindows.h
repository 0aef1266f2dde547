#pragma once

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

// Windows of "another application" on a test's X server: Xvfb has no window
// manager, so the test sets the root window's _NET_ACTIVE_WINDOW as one
// would.
class XcbActiveWindows {
public:
    explicit XcbActiveWindows(const QString& display) {
        const QByteArray name = display.toLatin1();
        m_connection = xcb_connect(name.constData(), nullptr);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            throw std::runtime_error("cannot connect to the test's X server");
        }
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_activeWindow = atom("_NET_ACTIVE_WINDOW");
        m_pid = atom("_NET_WM_PID");
    }
    ~XcbActiveWindows() { xcb_disconnect(m_connection); }
    XcbActiveWindows(const XcbActiveWindows&) = delete;
    XcbActiveWindows& operator=(const XcbActiveWindows&) = delete;

    // A window whose _NET_WM_PID is `processId`, or that has none.
    xcb_window_t create(std::optional<quint32> processId) {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        if (processId)
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_pid, XCB_ATOM_CARDINAL, 32, 1,
                                &*processId);
        return window;
    }
    void activate(xcb_window_t window) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_screen->root, m_activeWindow, XCB_ATOM_WINDOW, 32,
                            1, &window);
        // A round trip: the server has applied everything once it answers.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // Keyboard focus on no window: with no window manager the server's
    // default hands it to whatever window lies under the pointer, which
    // would make that application the active one.
    void focusNothing() {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // The window holding the keyboard focus; XCB_NONE for none.
    xcb_window_t focusedWindow() {
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
        std::free(reply);
        return focus;
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
    xcb_atom_t m_pid = XCB_ATOM_NONE;
};
