#include "platform/keyboard/XcbKeyboardLayer.h"

#include "KeyTapEventPrintTo.h"

#include "support/HangBound.h"
#include "support/RequiredTools.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PrivateXvfb.h"
#include "support/QtTextField.h"
#include "support/SpinUntil.h"
#include "support/XTestKeyboard.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace KeyEventFlags;

namespace {

KeyTapEvent flagsChanged(quint16 keyCode, quint64 flags) {
    return KeyTapEvent {KeyTapEvent::Type::flagsChanged, keyCode, flags};
}

// Whether the server has the key down, asked over a connection of the test's own.
bool serverHoldsKey(const QString& display, quint8 x11KeyCode) {
    const QByteArray name = display.toLatin1();
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    xcb_query_keymap_reply_t* keymap =
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    const bool down = keymap && (keymap->keys[x11KeyCode / 8] & (1 << (x11KeyCode % 8)));
    std::free(keymap);
    xcb_disconnect(connection);
    return down;
}


} // namespace

class XcbKeyboardLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"Xvfb"_s, u"xdotool"_s);
        m_server = std::make_unique<PrivateXvfb>();
        m_keyboard = std::make_unique<XTestKeyboard>(m_server->display());
    }

    // Runs xdotool's commands against the test's server, as the user's keyboard.
    void xdotool(const QStringList& commands) {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, m_server->display());
        tool.setProcessEnvironment(environment);
        tool.start(u"xdotool"_s, commands);
        ASSERT_TRUE(tool.waitForFinished(kHangBoundMs));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    // A tap that records what it is handed, by default into m_events.
    std::unique_ptr<KeyEventTap::Tap> recordingTap(XcbKeyboardLayer& layer, std::vector<KeyTapEvent>* into = nullptr) {
        std::vector<KeyTapEvent>* events = into ? into : &m_events;
        return layer.createListenOnlyTap({[events](const KeyTapEvent& event) { events->push_back(event); },
                                          [this](KeyEventTap::DisabledReason) { ++m_disabledCount; }});
    }

    // Waits for the events so far to be `expected`: a fence key (Left Super,
    // pressed and released) closes the steps, so an event that should not
    // have come is in the list before the fence's two.
    void expectEvents(std::vector<KeyTapEvent> expected) {
        m_keyboard->tap(X11Key::superL);
        const quint64 before = expected.empty() ? 0 : expected.back().flags;
        expected.push_back(flagsChanged(VirtualKeyCode::leftCommand, before | command));
        expected.push_back(flagsChanged(VirtualKeyCode::leftCommand, before));
        spinUntil([&] { return m_events.size() >= expected.size(); });
        EXPECT_EQ(m_events, expected);
        m_events.clear();
    }

    std::unique_ptr<PrivateXvfb> m_server;
    std::unique_ptr<XTestKeyboard> m_keyboard;
    std::vector<KeyTapEvent> m_events;
    int m_disabledCount = 0;
};

TEST_F(XcbKeyboardLayerTest, modifierKeysBecomeFlagsChangedEventsAndOtherKeysNothing) {
    XcbKeyboardLayer layer(m_server->display());
    const std::unique_ptr<KeyEventTap::Tap> tap = recordingTap(layer);
    ASSERT_TRUE(tap && tap->isValid() && tap->isEnabled());

    m_keyboard->press(X11Key::controlR);
    m_keyboard->press(X11Key::shiftL);
    m_keyboard->tap(X11Key::a);
    m_keyboard->tap(X11Key::returnKey);
    m_keyboard->release(X11Key::shiftL);
    m_keyboard->release(X11Key::controlR);
    expectEvents({flagsChanged(62, control), flagsChanged(56, control | shift), flagsChanged(56, control),
                  flagsChanged(62, 0)});
}

// xdotool posts through XTEST as the layer does, and is seen all the same.
// It presses Left Control with Right Control (the family's first key).
TEST_F(XcbKeyboardLayerTest, xdotoolKeysAreSeen) {
    XcbKeyboardLayer layer(m_server->display());
    const std::unique_ptr<KeyEventTap::Tap> tap = recordingTap(layer);
    ASSERT_TRUE(tap);
    xdotool({u"keydown"_s, u"Control_R"_s});
    ASSERT_TRUE(spinUntil([&] {
        return std::find(m_events.begin(), m_events.end(), flagsChanged(62, control)) != m_events.end();
    }));
    xdotool({u"keyup"_s, u"Control_R"_s});
    ASSERT_TRUE(spinUntil([&] { return !m_events.empty() && m_events.back().flags == 0; }));
}

TEST_F(XcbKeyboardLayerTest, capsLockFlagFollowsTheLockState) {
    XcbKeyboardLayer layer(m_server->display());
    const std::unique_ptr<KeyEventTap::Tap> tap = recordingTap(layer);
    ASSERT_TRUE(tap);
    // The server locks on the first press and unlocks on the second release.
    for (int i = 0; i < 2; ++i) {
        m_keyboard->press(X11Key::capsLock);
        ASSERT_TRUE(spinUntil([&] { return m_events.size() == std::size_t(2 * i + 1); }));
        m_keyboard->release(X11Key::capsLock);
        ASSERT_TRUE(spinUntil([&] { return m_events.size() == std::size_t(2 * i + 2); }));
    }
    expectEvents({flagsChanged(57, alphaShift), flagsChanged(57, alphaShift), flagsChanged(57, alphaShift),
                  flagsChanged(57, 0)});
}

// Pressed again and again for three seconds (xdotool's own pauses), as a
// key repeat would press it: one press and one release.
TEST_F(XcbKeyboardLayerTest, aLongHoldIsOnePress) {
    XcbKeyboardLayer layer(m_server->display());
    const std::unique_ptr<KeyEventTap::Tap> tap = recordingTap(layer);
    ASSERT_TRUE(tap);
    m_keyboard->press(X11Key::controlR);
    QStringList hold;
    for (int i = 0; i < 30; ++i)
        hold << u"sleep"_s << u"0.1"_s << u"keydown"_s << u"Control_R"_s;
    xdotool(hold);
    for (int i = 0; i < 30; ++i)
        m_keyboard->press(X11Key::controlR);
    m_keyboard->release(X11Key::controlR);
    // xdotool's Left Control went down with its first press.
    expectEvents({flagsChanged(62, control), flagsChanged(59, control), flagsChanged(62, control)});
}

TEST_F(XcbKeyboardLayerTest, disabledTapDeliversNothingAndInvalidatedTapEnds) {
    XcbKeyboardLayer layer(m_server->display());
    std::vector<KeyTapEvent> observed;
    const std::unique_ptr<KeyEventTap::Tap> observer = recordingTap(layer, &observed);
    const std::unique_ptr<KeyEventTap::Tap> tap = recordingTap(layer);
    ASSERT_TRUE(tap && observer);
    tap->setEnabled(false);
    EXPECT_FALSE(tap->isEnabled());
    m_keyboard->press(X11Key::controlR);
    ASSERT_TRUE(spinUntil([&] { return observed.size() == 1; }));
    tap->setEnabled(true);
    // The held keys were followed while disabled: the release is one.
    m_keyboard->release(X11Key::controlR);
    expectEvents({flagsChanged(62, 0)});

    tap->invalidate();
    EXPECT_FALSE(tap->isValid());
    m_keyboard->tap(X11Key::controlR);
    const std::unique_ptr<KeyEventTap::Tap> second = recordingTap(layer);
    ASSERT_TRUE(second && second->isValid());
    expectEvents({});
}

// The layer's own strokes, made while the user holds the trigger, never
// reach the tap, and the trigger is down again after each.
TEST_F(XcbKeyboardLayerTest, ownPostsLeaveTheTapSilentAndTheHeldKeyHeld) {
    XcbKeyboardLayer layer(m_server->display());
    const std::unique_ptr<KeyEventTap::Tap> tap = recordingTap(layer);
    ASSERT_TRUE(tap);
    ASSERT_TRUE(layer.canPost());
    m_keyboard->press(X11Key::controlR);
    ASSERT_TRUE(spinUntil([&] { return m_events.size() == 1; }));

    EXPECT_TRUE(layer.postCharacter(u"x"_s));
    EXPECT_TRUE(layer.postKeyStroke(VirtualKeyCode::returnKey, 0));
    EXPECT_TRUE(layer.postKeyStroke(VirtualKeyCode::returnKey, command));
    EXPECT_TRUE(layer.postKeyStroke(VirtualKeyCode::deleteKey, shift | alternate));
    EXPECT_TRUE(layer.postKeyStroke(VirtualKeyCode::rightControl, 0));
    EXPECT_TRUE(layer.postPasteChord(PasteChord::controlV));
    EXPECT_TRUE(layer.postPasteChord(PasteChord::controlShiftV));
    EXPECT_TRUE(layer.postPasteChord(PasteChord::shiftInsert));
    EXPECT_FALSE(layer.postKeyStroke(0, 0)) << "no key of ours";
    EXPECT_TRUE(serverHoldsKey(m_server->display(), 105));

    m_keyboard->release(X11Key::controlR);
    expectEvents({flagsChanged(62, control), flagsChanged(62, 0)});
    EXPECT_FALSE(serverHoldsKey(m_server->display(), 105));
    EXPECT_FALSE(serverHoldsKey(m_server->display(), X11Key::controlL));
}

// What a Qt application receives: every character as given, none of them
// with the modifier the user holds (Control would make "a" select all).
TEST_F(XcbKeyboardLayerTest, typedCharactersReachAQtTextFieldUnmodified) {
    XcbKeyboardLayer layer(m_server->display());
    QtTextField field(QCoreApplication::applicationFilePath(), m_server->display());
    ASSERT_TRUE(field.waitUntilReady());
    m_keyboard->press(X11Key::controlR);

    const QStringList characters {u"a"_s, u"Z"_s, u"é"_s, u"Ж"_s, u"日"_s, u"😀"_s, u"🇫🇷"_s, u"e\u0301"_s,
                                  u"a"_s, u" "_s, u"ß"_s};
    QString expected;
    for (const QString& character : characters) {
        EXPECT_TRUE(layer.postCharacter(character)) << character.toStdString();
        expected += character;
    }
    EXPECT_TRUE(spinUntil([&] { return field.text() == expected; })) << field.text().toStdString();
    // Delete is BackSpace, and it too comes without the held Control.
    EXPECT_TRUE(layer.postKeyStroke(VirtualKeyCode::deleteKey, 0));
    expected.chop(1);
    EXPECT_TRUE(spinUntil([&] { return field.text() == expected; })) << field.text().toStdString();
    m_keyboard->release(X11Key::controlR);
}

TEST_F(XcbKeyboardLayerTest, trustNeedsTheTestExtension) {
    XcbKeyboardLayer full(m_server->display());
    EXPECT_TRUE(full.isProcessTrusted(false));

    PrivateXvfb withoutXTest({u"-extension"_s, u"XTEST"_s});
    LogCapture log;
    XcbKeyboardLayer layer(withoutXTest.display());
    EXPECT_FALSE(layer.isProcessTrusted(true));
    EXPECT_FALSE(layer.canPost());
    EXPECT_FALSE(layer.postCharacter(u"a"_s));
    EXPECT_FALSE(layer.postPasteChord(PasteChord::controlV));
    EXPECT_EQ(log.count(u"AccessibilityTrust: prompt not applicable on X11"_s), 1);
    EXPECT_EQ(log.count(u"[KeyboardLayer] the X server offers xinput22=true xtest=false; keys are not watched or "
                        u"posted"_s),
              1);
}

// The trust question waits for the server's answer on the tap's own
// connection; a key that arrives meanwhile is read with the answer and
// leaves nothing on the socket to wake the event loop, so it must be handed
// on all the same and not wait for the next key.
TEST_F(XcbKeyboardLayerTest, aKeyThatArrivesWhileTrustIsAskedIsDelivered) {
    XcbKeyboardLayer layer(m_server->display());
    const std::unique_ptr<KeyEventTap::Tap> tap = recordingTap(layer);
    ASSERT_TRUE(tap);
    // Applied by the server, and its raw event sent, before the question.
    m_keyboard->press(X11Key::controlR);
    EXPECT_TRUE(layer.isProcessTrusted(false));
    EXPECT_TRUE(spinUntil([&] { return !m_events.empty(); }));
    EXPECT_EQ(m_events, std::vector<KeyTapEvent>{flagsChanged(62, control)});
    m_keyboard->release(X11Key::controlR);
}

TEST_F(XcbKeyboardLayerTest, tapOfAConnectionThatEndsIsDisabledAndInvalid) {
    XcbKeyboardLayer layer(m_server->display());
    const std::unique_ptr<KeyEventTap::Tap> tap = recordingTap(layer);
    ASSERT_TRUE(tap);
    m_server.reset();
    // Asking notices the lost server at once. The answers of the layer are
    // not checked: it connects anew by the display's name, and a test running
    // beside this one may already have a server of its own under the freed
    // number.
    layer.isProcessTrusted(false);
    EXPECT_TRUE(spinUntil([&] { return m_disabledCount == 1; }));
    EXPECT_FALSE(tap->isValid());
    EXPECT_FALSE(tap->isEnabled());
}

// Offscreen or Wayland-only, and a display that does not answer.
TEST(XcbKeyboardLayer, withoutADisplayNothingIsGrantedWatchedOrPosted) {
    LogCapture log;
    for (const std::optional<QString>& display : {std::optional<QString>(), std::optional<QString>(u":65001"_s)}) {
        XcbKeyboardLayer layer(display);
        EXPECT_FALSE(layer.isProcessTrusted(false));
        EXPECT_FALSE(layer.isProcessTrusted(true));
        EXPECT_EQ(layer.createListenOnlyTap({}), nullptr);
        EXPECT_FALSE(layer.canPost());
        EXPECT_FALSE(layer.postCharacter(u"a"_s));
        EXPECT_FALSE(layer.postKeyStroke(VirtualKeyCode::v, command));
        EXPECT_FALSE(layer.postPasteChord(PasteChord::shiftInsert));
    }
    EXPECT_EQ(log.count(u"[KeyboardLayer] cannot connect to the X server; keys are neither watched nor posted"_s), 1);
}

// Caps Lock is the trigger for some: held, it is on all through the live
// typing, and the text must come out as given.
TEST_F(XcbKeyboardLayerTest, typedCharactersIgnoreCapsLock) {
    XcbKeyboardLayer layer(m_server->display());
    const std::unique_ptr<KeyEventTap::Tap> tap = recordingTap(layer);
    QtTextField field(QCoreApplication::applicationFilePath(), m_server->display());
    ASSERT_TRUE(field.waitUntilReady());
    m_keyboard->press(X11Key::capsLock);
    const QString text = u"aB é ж"_s;
    for (const QChar character : text)
        EXPECT_TRUE(layer.postCharacter(character));
    EXPECT_TRUE(spinUntil([&] { return field.text() == text; })) << field.text().toStdString();
    m_keyboard->release(X11Key::capsLock);
    // Still locked after the user's key went up, as before the typing.
    EXPECT_TRUE(layer.postKeyStroke(VirtualKeyCode::v, 0));
    EXPECT_TRUE(spinUntil([&] { return field.text() == text + u"V"_s; })) << field.text().toStdString();
    // Lock went off and on again for each character, unseen by the tap. The
    // Lock state is read when an event is, so the test waits in between.
    m_keyboard->press(X11Key::capsLock);
    ASSERT_TRUE(spinUntil([&] { return m_events.size() == 3; }));
    m_keyboard->release(X11Key::capsLock);
    expectEvents({flagsChanged(57, alphaShift), flagsChanged(57, alphaShift), flagsChanged(57, alphaShift),
                  flagsChanged(57, 0)});
}
