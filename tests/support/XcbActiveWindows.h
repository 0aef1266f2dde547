#pragma once

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <vector>

// Windows of "another application" on a test's X server: Xvfb has no window
// manager, so the test sets the root window's _NET_ACTIVE_WINDOW as one
// would. The properties a client or a window manager sets (titles, classes,
// types, desktops, the client list) are set by name; requests to a window
// manager go to the root window as client messages.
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

    xcb_window_t root() const { return m_screen->root; }

    void map(xcb_window_t window) {
        xcb_map_window(m_connection, window);
        sync();
    }
    // A window no window manager takes on, as menus and tooltips are.
    void setOverrideRedirect(xcb_window_t window) {
        const uint32_t on = 1;
        xcb_change_window_attributes(m_connection, window, XCB_CW_OVERRIDE_REDIRECT, &on);
        sync();
    }
    void destroy(xcb_window_t window) {
        xcb_destroy_window(m_connection, window);
        sync();
    }

    // An 8-bit text property of the type named (UTF8_STRING, STRING,
    // COMPOUND_TEXT), its bytes as given.
    void setText(xcb_window_t window, const char* property, const char* type, const QByteArray& bytes) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property), atom(type), 8,
                            static_cast<uint32_t>(bytes.size()), bytes.constData());
        sync();
    }
    // WM_CLASS: "instance\0class\0".
    void setClass(xcb_window_t window, const QByteArray& instance, const QByteArray& className) {
        setText(window, "WM_CLASS", "STRING", instance + '\0' + className + '\0');
    }
    // A list of atoms, by name (_NET_WM_WINDOW_TYPE, _NET_WM_STATE).
    void setAtoms(xcb_window_t window, const char* property, std::initializer_list<const char*> names) {
        std::vector<uint32_t> values;
        for (const char* name : names)
            values.push_back(atom(name));
        setCardinals(window, property, "ATOM", values);
    }
    // 32-bit values of the type named (CARDINAL, WINDOW).
    void setCardinals(xcb_window_t window, const char* property, const char* type,
                      const std::vector<uint32_t>& values) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property), atom(type), 32,
                            static_cast<uint32_t>(values.size()), values.data());
        sync();
    }

    // A request to the window manager about `window`, as pagers and clients
    // send them (_NET_WM_DESKTOP, WM_CHANGE_STATE, _NET_CURRENT_DESKTOP).
    void sendToWindowManager(xcb_window_t window, const char* messageType, std::initializer_list<uint32_t> data) {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom(messageType);
        int i = 0;
        for (const uint32_t value : data)
            message.data.data32[i++] = value;
        xcb_send_event(m_connection, 0, m_screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        sync();
    }

    // A round trip: the server has applied everything once it answers.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
    xcb_atom_t m_pid = XCB_ATOM_NONE;
};
