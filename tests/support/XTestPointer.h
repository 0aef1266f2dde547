#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

// The user's mouse: another client that moves the pointer and presses its
// buttons through XTEST, so that the events reach a window from the X server
// as a real mouse's do (with the server's own enter, leave and grab rules).
// Each call returns once the server has applied it; when the window has seen
// it is for the caller to wait for.
class XTestPointer {
public:
    // X button numbers.
    static constexpr quint8 kLeftButton = 1;

    explicit XTestPointer(const QString& display) {
        const QByteArray name = display.toLatin1();
        m_connection = xcb_connect(name.constData(), nullptr);
        if (xcb_connection_has_error(m_connection) == 0)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XTestPointer() { xcb_disconnect(m_connection); }
    XTestPointer(const XTestPointer&) = delete;
    XTestPointer& operator=(const XTestPointer&) = delete;

    bool isConnected() const { return m_root != XCB_WINDOW_NONE; }

    // To a point of the screen, in the root window's pixels.
    void moveTo(QPoint screen) {
        // Detail 0: the point is absolute, on the root window given.
        fake(XCB_MOTION_NOTIFY, 0, m_root, screen);
    }
    void press(quint8 button = kLeftButton) { fake(XCB_BUTTON_PRESS, button, XCB_WINDOW_NONE, {}); }
    void release(quint8 button = kLeftButton) { fake(XCB_BUTTON_RELEASE, button, XCB_WINDOW_NONE, {}); }

private:
    void fake(quint8 type, quint8 detail, xcb_window_t root, QPoint at) {
        xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, root, static_cast<qint16>(at.x()),
                            static_cast<qint16>(at.y()), 0);
        // Applied by the server once it answers.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};
