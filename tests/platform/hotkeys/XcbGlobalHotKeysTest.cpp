/*
 * Drives XcbGlobalHotKeys on a private Xvfb server with synthetic key presses and counts how often
 * the registered callbacks run. The fixture starts the server, connects the hot key layer and then
 * the keyboard, and registers Ctrl+9 as a marker. That a callback did not run cannot be waited
 * for, so tests send their keys, call drainWithMarker and only then read the counter.
 * Registrations take Carbon key codes and modifier flags, while presses use the X11 codes of
 * X11Key; mixing the two would hit other keys.
 */
#include "platform/hotkeys/XcbGlobalHotKeys.h"

#include "platform/hotkeys/CarbonKeyCodes.h"
#include "platform/xcb/XcbReply.h"
#include "support/PrivateXvfb.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/XTestKeyboard.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <initializer_list>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint32 kKeyCode0 = 29;
constexpr quint32 kKeyCode9 = 25;
// Command is pressed as Ctrl on the X11 side, which is why the tests answer this flag with
// controlL.
constexpr quint32 kCommand = CarbonModifier::command;

// Presses the keys in order and lets them go in reverse.
void chord(XTestKeyboard& keyboard, std::initializer_list<quint8> keys) {
    // A key grab is matched against the modifiers that are down at the moment of the press, so
    // callers list the modifiers first and the main key last.
    for (quint8 key : keys)
        keyboard.press(key);
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
        keyboard.release(*key);
}

class XcbGlobalHotKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"Xvfb"_s);
        startServer();
    }

    // Also called in the middle of a test that needs a server with no lock turned on.
    void startServer() {
        // Both clients go before the server they are connected to is replaced.
        keyboard.reset();
        hotKeys.reset();
        server = std::make_unique<PrivateXvfb>();
        hotKeys = std::make_unique<XcbGlobalHotKeys>(server->display());
        keyboard = std::make_unique<XTestKeyboard>(server->display());
        // The count is not reset by a restart, so drainWithMarker works with a difference and not
        // with a fixed number.
        const GlobalHotKeys::Registration marker =
            hotKeys->registerHotKey(kKeyCode9, kCommand, [this] { ++markerPresses; });
        ASSERT_TRUE(marker.succeeded());
    }

    // Every press posted before it has been read and delivered once the
    // marker combination (Ctrl+9) has fired: the server sends events in
    // order and the layer delivers them in order.
    void drainWithMarker() {
        // Relative to the presses so far, so a test can drain repeatedly: after one marker press
        // it waits for the second.
        const int expected = markerPresses + 1;
        chord(*keyboard, {X11Key::controlL, X11Key::digit9});
        ASSERT_TRUE(spinUntil([&] { return markerPresses == expected; }));
    }

    // The callback keeps a reference to presses, so the counter must live as long as the
    // registration can still fire.
    GlobalHotKeys::Registration registerCounting(quint32 keyCode, quint32 flags, int& presses) {
        return hotKeys->registerHotKey(keyCode, flags, [&presses] { ++presses; });
    }

    // Members are destroyed in reverse order, so keyboard and hotKeys are gone before the server
    // ends.
    std::unique_ptr<PrivateXvfb> server;
    std::unique_ptr<XcbGlobalHotKeys> hotKeys;
    std::unique_ptr<XTestKeyboard> keyboard;
    int markerPresses = 0;
};

TEST_F(XcbGlobalHotKeysTest, defaultShortcutFiresOncePerPressNotOnReleaseOrRepeat) {
    EXPECT_TRUE(hotKeys->hasServer());
    int presses = 0;
    ASSERT_TRUE(registerCounting(kKeyCode0, kCommand, presses).succeeded());

    // Pressed one by one instead of with chord, which would let go at once and leave nothing to
    // repeat.
    keyboard->press(X11Key::controlL);
    keyboard->press(X11Key::digit0);
    ASSERT_TRUE(spinUntil([&] { return presses == 1; }));
    // The server repeats a held key on its own (after 660 ms, 25 times a
    // second); no client sees those repeats but the grab's owner, so the key
    // is held for a stretch rather than until a count. However slow the
    // machine, one press must stay one press.
    spinFor(std::chrono::milliseconds(1500));
    keyboard->release(X11Key::digit0);
    keyboard->release(X11Key::controlL);
    // An extra call caused by a repeat or by the release would come before the marker's, so the
    // count is final here.
    drainWithMarker();
    EXPECT_EQ(presses, 1);

    // A new press after the release must count again: ignoring repeats must not leave the key
    // dead.
    chord(*keyboard, {X11Key::controlL, X11Key::digit0});
    drainWithMarker();
    EXPECT_EQ(presses, 2);
}

TEST_F(XcbGlobalHotKeysTest, firesWithCapsLockAndNumLockOn) {
    struct Case {
        const char* name;
        std::vector<quint8> locks;
    };
    const Case cases[] = {
        {"Caps Lock", {X11Key::capsLock}},
        {"Num Lock", {X11Key::numLock}},
        {"both", {X11Key::capsLock, X11Key::numLock}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lock state lives in the server. On a shared one, the taps of the third case would turn
        // off the locks that the first two had turned on.
        startServer();
        int presses = 0;
        ASSERT_TRUE(registerCounting(kKeyCode0, kCommand, presses).succeeded());
        for (quint8 lock : c.locks)
            keyboard->tap(lock);
        chord(*keyboard, {X11Key::controlL, X11Key::digit0});
        EXPECT_TRUE(spinUntil([&] { return presses == 1; }));
    }
}

TEST_F(XcbGlobalHotKeysTest, otherModifierCombinationsDoNotFire) {
    int presses = 0;
    ASSERT_TRUE(registerCounting(kKeyCode0, kCommand, presses).succeeded());
    // Zero alone, then with Ctrl+Shift, Alt, Super and Ctrl+Alt: each differs from Ctrl+0 by a
    // missing, added or replaced modifier. One drain covers all five.
    keyboard->tap(X11Key::digit0);
    chord(*keyboard, {X11Key::controlL, X11Key::shiftL, X11Key::digit0});
    chord(*keyboard, {X11Key::altL, X11Key::digit0});
    chord(*keyboard, {X11Key::superL, X11Key::digit0});
    chord(*keyboard, {X11Key::controlL, X11Key::altL, X11Key::digit0});
    drainWithMarker();
    EXPECT_EQ(presses, 0);

    // Shift and Option are their own modifiers when asked for.
    int shifted = 0;
    ASSERT_TRUE(registerCounting(kKeyCode0, kCommand | CarbonModifier::shift | CarbonModifier::option, shifted)
                    .succeeded());
    chord(*keyboard, {X11Key::controlL, X11Key::shiftL, X11Key::altL, X11Key::digit0});
    drainWithMarker();
    EXPECT_EQ(shifted, 1);
    // Ctrl+0 is still registered, and its keys are part of the longer chord, yet only the exact
    // combination may fire.
    EXPECT_EQ(presses, 0);
}

// The virtual key codes reach the server's keys through their keysyms.
TEST_F(XcbGlobalHotKeysTest, registersKeysOfTheTableOnTheServersKeyboard) {
    struct Case {
        quint32 keyCode;
        quint8 x11KeyCode;
    };
    // Pairs a Carbon code with the X11 key that must trigger it: code 0 has the keysym 'a', so the
    // press goes to X11Key::a.
    const Case cases[] = {
        {0, X11Key::a}, {49, X11Key::space}, {36, X11Key::returnKey}, {122, X11Key::f1}, {123, X11Key::left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyCode);
        int presses = 0;
        const GlobalHotKeys::Registration registration = registerCounting(c.keyCode, CarbonModifier::control, presses);
        ASSERT_TRUE(registration.succeeded());
        chord(*keyboard, {X11Key::controlL, c.x11KeyCode});
        EXPECT_TRUE(spinUntil([&] { return presses == 1; }));
        // The callback refers to this round's counter, which ends with the loop body. The id may
        // be read because success was asserted above.
        hotKeys->unregisterHotKey(*registration.id);
    }
}

TEST_F(XcbGlobalHotKeysTest, unregisterStopsThePressesAndFreesTheKeys) {
    int presses = 0;
    const GlobalHotKeys::Registration registration = registerCounting(kKeyCode0, kCommand, presses);
    ASSERT_TRUE(registration.succeeded());
    chord(*keyboard, {X11Key::controlL, X11Key::digit0});
    ASSERT_TRUE(spinUntil([&] { return presses == 1; }));

    hotKeys->unregisterHotKey(*registration.id);
    // The second call passes an id that is already gone; it must do no harm.
    hotKeys->unregisterHotKey(*registration.id);
    chord(*keyboard, {X11Key::controlL, X11Key::digit0});
    drainWithMarker();
    EXPECT_EQ(presses, 1);

    // Every lock variant was let go: another application can take each.
    XcbGlobalHotKeys other(server->display());
    // The X server refuses a grab of a combination that another client holds, so success on a
    // second connection shows that the first let go.
    EXPECT_TRUE(other.registerHotKey(kKeyCode0, kCommand, [] {}).succeeded());
}

TEST_F(XcbGlobalHotKeysTest, reportsCombinationsItCannotTake) {
    // Another application holds Ctrl+Num Lock+0 only.
    xcb_connection_t* other = xcb_connect(server->display().toLatin1().constData(), nullptr);
    // xcb_connect does not return null on failure; the error has to be asked for.
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    // The checked request waits for the server's answer, so the grab is in place before hotKeys
    // tries. No error means it was granted.
    const XcbReply<xcb_generic_error_t> grabError {xcb_request_check(
        other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_2, X11Key::digit0,
                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC))};
    ASSERT_FALSE(grabError);

    int presses = 0;
    // The plain Ctrl+0 is free, but one refused lock variant must fail the whole registration.
    const GlobalHotKeys::Registration held = registerCounting(kKeyCode0, kCommand, presses);
    EXPECT_FALSE(held.succeeded());
    EXPECT_EQ(held.failure, GlobalHotKeys::Failure::heldByAnotherClient);
    // None of its variants stayed grabbed by us.
    chord(*keyboard, {X11Key::controlL, X11Key::digit0});
    // The other client does not hold plain Ctrl+0, so a grab left behind by the failed attempt
    // would show up as a press.
    drainWithMarker();
    EXPECT_EQ(presses, 0);

    xcb_disconnect(other);
    // The server drops a client's grabs when it disconnects. This registration stays in place, and
    // the first two cases below rely on it to be duplicates.
    EXPECT_TRUE(registerCounting(kKeyCode0, kCommand, presses).succeeded());

    struct Case {
        const char* name;
        quint32 keyCode;
        quint32 flags;
        GlobalHotKeys::Failure failure;
    };
    // Command and Control both end up as Ctrl, so the second case collides with the first
    // registration. Codes 200 and 56 have no keysym in the Carbon table, so they fail before any
    // question of who holds the key.
    const Case cases[] = {
        {"the same combination again", kKeyCode0, kCommand, GlobalHotKeys::Failure::alreadyRegistered},
        {"Command and Control are one modifier", kKeyCode0, CarbonModifier::control,
         GlobalHotKeys::Failure::alreadyRegistered},
        {"a code without a key", 200, kCommand, GlobalHotKeys::Failure::unknownKey},
        {"a modifier key", 56, kCommand, GlobalHotKeys::Failure::unknownKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GlobalHotKeys::Registration registration = hotKeys->registerHotKey(c.keyCode, c.flags, [] {});
        EXPECT_FALSE(registration.succeeded());
        EXPECT_EQ(registration.failure, c.failure);
    }
}

// Uses no fixture, as it needs no Xvfb: the display name is one where no server is expected to
// answer. Construction must still succeed, and the failure must be told apart from a combination
// that is taken.
TEST(XcbGlobalHotKeys, failsEveryRegistrationWithoutAServer) {
    XcbGlobalHotKeys hotKeys(u":65000"_s);
    EXPECT_FALSE(hotKeys.hasServer());
    const GlobalHotKeys::Registration registration = hotKeys.registerHotKey(kKeyCode0, kCommand, [] {});
    EXPECT_FALSE(registration.succeeded());
    EXPECT_EQ(registration.failure, GlobalHotKeys::Failure::noServer);
}

} // namespace
