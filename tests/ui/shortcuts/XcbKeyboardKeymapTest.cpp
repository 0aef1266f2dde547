#include "platform/keyboard/KeyboardKeymap.h"
#include "support/PrivateXvfb.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Xvfb starts with the US layout: the keys by their evdev codes.
TEST(XcbKeyboardKeymap, readsTheFirstLevelOfTheServersMapping) {
    PrivateXvfb display;
    const XcbKeyboardKeymap keymap(display.display());
    EXPECT_EQ(keymap.firstLevelKeysym(38), quint32('a'));
    EXPECT_EQ(keymap.firstLevelKeysym(19), quint32('0'));
    EXPECT_EQ(keymap.firstLevelKeysym(9), 0xff1bu) << "Escape";
    EXPECT_EQ(keymap.firstLevelKeysym(105), 0xffe4u) << "Right Control";
    EXPECT_EQ(keymap.firstLevelKeysym(0), std::nullopt) << "below the server's key codes";
    EXPECT_EQ(keymap.firstLevelKeysym(4096), std::nullopt) << "beyond any key code";
}

TEST(XcbKeyboardKeymap, withoutAServerEveryLookupIsNone) {
    // A display name no server can have: the socket path would be too long.
    const XcbKeyboardKeymap keymap(u"/nonexistent/murmurscribe-no-such-display:0"_s);
    EXPECT_EQ(keymap.firstLevelKeysym(38), std::nullopt);
}
