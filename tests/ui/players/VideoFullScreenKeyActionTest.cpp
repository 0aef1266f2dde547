/*
 * Runs a table of key and modifier pairs through videoFullScreenKeyAction and compares the whole
 * returned action, so both the kind and the amount have to match.
 */
#include "ui/players/VideoFullScreenKeyAction.h"

#include <gtest/gtest.h>

TEST(VideoFullScreenKeyAction, keysOfTheFullScreenPlayer) {
    using Kind = VideoFullScreenKeyAction::Kind;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        VideoFullScreenKeyAction action;
    };
    // Shift lengthens the skip, from -5 to -15 and from 15 to 30. An arrow with Control, Alt or
    // Meta gives the empty action, and adding Shift to Control does not change that, while the
    // keypad flag alone is ignored.
    const Case cases[] = {
        {Qt::Key_Space, Qt::NoModifier, {Kind::togglePlayPause, 0}},
        {Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier, {Kind::togglePlayPause, 0}},
        {Qt::Key_Left, Qt::NoModifier, {Kind::skip, -5}},
        {Qt::Key_Left, Qt::ShiftModifier, {Kind::skip, -15}},
        {Qt::Key_Right, Qt::NoModifier, {Kind::skip, 15}},
        {Qt::Key_Right, Qt::ShiftModifier, {Kind::skip, 30}},
        {Qt::Key_Right, Qt::KeypadModifier, {Kind::skip, 15}},
        {Qt::Key_Right, Qt::ControlModifier, {}},
        {Qt::Key_Left, Qt::AltModifier, {}},
        {Qt::Key_Right, Qt::MetaModifier, {}},
        {Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier, {}},
        {Qt::Key_Escape, Qt::NoModifier, {Kind::exit, 0}},
        {Qt::Key_Up, Qt::NoModifier, {}},
        {Qt::Key_Return, Qt::NoModifier, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key << " " << c.modifiers.toInt());
        const VideoFullScreenKeyAction action = videoFullScreenKeyAction(c.key, c.modifiers);
        EXPECT_EQ(action, c.action);
        // handled() has to be false for the {} rows and true for the rest.
        EXPECT_EQ(action.handled(), c.action.kind != Kind::none);
    }
}
