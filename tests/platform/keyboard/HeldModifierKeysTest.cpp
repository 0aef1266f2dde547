#include "platform/keyboard/HeldModifierKeys.h"

#include "KeyTapEventPrintTo.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

std::optional<KeyTapEvent> flagsChanged(quint16 keyCode, quint64 flags) {
    return KeyTapEvent {KeyTapEvent::Type::flagsChanged, keyCode, flags};
}

} // namespace

// One session of raw events, each with what the tap must hand on: the
// families of every held key after it, by physical key, and nothing for
// repeats, second presses, releases of keys that are up and keys that
// are not modifiers.
TEST(HeldModifierKeys, turnsRawEventsIntoFlagsChangedEvents) {
    using namespace KeyEventFlags;
    struct Step {
        const char* what;
        quint8 x11KeyCode;
        bool pressed;
        bool repeat;
        bool capsLockOn;
        std::optional<KeyTapEvent> expected;
    };
    const Step steps[] = {
        {"right control down", 105, true, false, false, flagsChanged(62, control)},
        {"its repeat", 105, true, true, false, std::nullopt},
        {"a second press while held", 105, true, false, false, std::nullopt},
        {"a letter", 38, true, false, false, std::nullopt},
        {"the letter up", 38, false, false, false, std::nullopt},
        {"left shift down", 50, true, false, false, flagsChanged(56, control | shift)},
        {"left control down: same family", 37, true, false, false, flagsChanged(59, control | shift)},
        {"right control up: left still holds control", 105, false, false, false, flagsChanged(62, control | shift)},
        {"left control up", 37, false, false, false, flagsChanged(59, shift)},
        {"right alt down", 108, true, false, false, flagsChanged(61, shift | alternate)},
        {"left super down", 133, true, false, false, flagsChanged(55, shift | alternate | command)},
        {"caps lock down turns Lock on", 66, true, false, true, flagsChanged(57, shift | alternate | command | alphaShift)},
        {"caps lock up, Lock stays", 66, false, false, true, flagsChanged(57, shift | alternate | command | alphaShift)},
        {"right super down", 134, true, false, true, flagsChanged(54, shift | alternate | command | alphaShift)},
        {"right shift down", 62, true, false, true, flagsChanged(60, shift | alternate | command | alphaShift)},
        {"left alt down", 64, true, false, true, flagsChanged(58, shift | alternate | command | alphaShift)},
        {"release of a key that is up", 105, false, false, true, std::nullopt},
    };
    HeldModifierKeys keys;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(keys.apply(step.x11KeyCode, step.pressed, step.repeat, step.capsLockOn), step.expected);
    }
    EXPECT_EQ(keys.keys(), (std::vector<quint8> {50, 108, 133, 134, 62, 64}));
}

TEST(HeldModifierKeys, resetKeepsOnlyModifierKeys) {
    HeldModifierKeys keys;
    keys.reset({38, 105, 24, 50, 105});
    EXPECT_EQ(keys.keys(), (std::vector<quint8> {105, 50}));
    EXPECT_EQ(keys.flags(false), KeyEventFlags::control | KeyEventFlags::shift);
    // Held from the start, so its release is an event and its press again a new one.
    EXPECT_EQ(keys.apply(105, false, false, false), flagsChanged(62, KeyEventFlags::shift));
    EXPECT_EQ(keys.apply(105, true, false, false), flagsChanged(62, KeyEventFlags::control | KeyEventFlags::shift));
}
