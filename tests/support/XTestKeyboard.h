#pragma once

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

// The user's keyboard: another client that posts exact keys through XTEST
// (xdotool presses a modifier's first key of its family with it).
class XTestKeyboard {
public:
    explicit XTestKeyboard(const QString& display) {
        const QByteArray name = display.toLatin1();
        m_connection = xcb_connect(name.constData(), nullptr);
    }
    ~XTestKeyboard() { xcb_disconnect(m_connection); }
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    void press(quint8 x11KeyCode) { fake(XCB_KEY_PRESS, x11KeyCode); }
    void release(quint8 x11KeyCode) { fake(XCB_KEY_RELEASE, x11KeyCode); }
    void tap(quint8 x11KeyCode) {
        press(x11KeyCode);
        release(x11KeyCode);
    }

private:
    void fake(quint8 type, quint8 x11KeyCode) {
        xcb_test_fake_input(m_connection, type, x11KeyCode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        // Applied by the server once it answers.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection = nullptr;
};

// X key codes of the test's server (evdev).
namespace X11Key {
constexpr quint8 a = 38;
constexpr quint8 f = 41;
constexpr quint8 returnKey = 36;
constexpr quint8 controlL = 37;
constexpr quint8 controlR = 105;
constexpr quint8 shiftL = 50;
constexpr quint8 capsLock = 66;
constexpr quint8 superL = 133;
constexpr quint8 altL = 64;
constexpr quint8 numLock = 77;
constexpr quint8 digit9 = 18;
constexpr quint8 digit0 = 19;
constexpr quint8 space = 65;
constexpr quint8 f1 = 67;
constexpr quint8 left = 113;
constexpr quint8 right = 114;
constexpr quint8 tab = 23;
constexpr quint8 escape = 9;
constexpr quint8 end = 115;
} // namespace X11Key
