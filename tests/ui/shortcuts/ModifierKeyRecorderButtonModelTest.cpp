/*
 * Drives the modifier-key recorder by hand: a click starts it listening, flag changes feed it X11
 * key codes, and a second click or the recorder's destruction ends the recording. Each test builds
 * its own fixture, whose callbacks stand for the owner and for a monitor that can be stopped and
 * started. The fixture's counters and stored keys show in which order the recorder stops the
 * monitor, reports the chosen key and starts the monitor again. A table runs one press per
 * modifier key, and the single tests cover cancelling, idle input and a monitor that was not
 * running.
 */
#include "FakeKeyboardKeymap.h"
#include "support/PrintTo.h"
#include "ui/shortcuts/ModifierKeyRecorderButtonModel.h"
#include "ui/shortcuts/ShortcutRecorderTexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using K = FakeKeyboardKeymap;

namespace {

// The recorder over a trigger-key monitor that counts its stops and starts.
struct ModifierFixture {
    explicit ModifierFixture(bool monitorRunning = true) : running(monitorRunning) {
        // The callbacks hold this, so the fixture must stay where it was built for as long as the
        // recorder lives.
        recorder = std::make_unique<ModifierKeyRecorderButtonModel>(
            ModifierKeyRecorderButtonModel::Monitor{[this] { return running; },
                                                    [this] {
                                                        running = true;
                                                        ++starts;
                                                        // Copies the selection as it stands at the moment of
                                                        // the start. Had the recorder started the monitor
                                                        // before reporting the key, this would stay empty
                                                        // while selected gets its value.
                                                        startedWith = selected;
                                                    },
                                                    [this] {
                                                        running = false;
                                                        ++stops;
                                                    }},
            ModifierTriggerKey::rightControl, [this](ModifierTriggerKey key) { selected = key; });
    }
    bool running;
    int starts = 0;
    int stops = 0;
    std::optional<ModifierTriggerKey> selected;
    std::optional<ModifierTriggerKey> startedWith;
    // Declared last so that it is destroyed first: a recorder that goes while listening calls the
    // start callback, which writes to the members above.
    std::unique_ptr<ModifierKeyRecorderButtonModel> recorder;
};

struct ModifierCase {
    const char* name;
    quint32 x11KeyCode;
    ModifierTriggerKey expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to share the namespace of
// ModifierCase. Failures then name the case.
void PrintTo(const ModifierCase& c, std::ostream* out) { *out << c.name; }

class ModifierPress : public testing::TestWithParam<ModifierCase> {};

} // namespace

TEST_P(ModifierPress, namesTheKeyLeftFromRight) {
    ModifierFixture f;
    f.recorder->buttonClicked();
    EXPECT_TRUE(f.recorder->handleFlagsChanged(GetParam().x11KeyCode, true, false));
    // The selection starts empty, so even the RightControl row, which picks the key the recorder
    // already has, passes only if the callback ran.
    EXPECT_EQ(f.selected, GetParam().expected);
    EXPECT_FALSE(f.recorder->isRecording());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ModifierPress,
    testing::Values(ModifierCase{"LeftControl", K::kLeftControl, ModifierTriggerKey::leftControl},
                    ModifierCase{"RightControl", K::kRightControl, ModifierTriggerKey::rightControl},
                    ModifierCase{"LeftShift", K::kLeftShift, ModifierTriggerKey::leftShift},
                    ModifierCase{"RightShift", K::kRightShift, ModifierTriggerKey::rightShift},
                    ModifierCase{"LeftAlt", K::kLeftAlt, ModifierTriggerKey::leftOption},
                    ModifierCase{"RightAlt", K::kRightAlt, ModifierTriggerKey::rightOption},
                    ModifierCase{"CapsLock", K::kCapsLock, ModifierTriggerKey::capsLock}),
    [](const testing::TestParamInfo<ModifierCase>& info) { return std::string(info.param.name); });

TEST(ModifierKeyRecorderButtonModel, theRunningMonitorStopsForTheRecordingAndRestartsWithTheNewKey) {
    ModifierFixture f;
    f.recorder->buttonClicked();
    EXPECT_EQ(f.stops, 1);
    EXPECT_FALSE(f.running);
    EXPECT_EQ(f.recorder->title(), ShortcutRecorderTexts::kPressModifierKey.text());
    f.recorder->handleFlagsChanged(K::kRightAlt, true, false);
    EXPECT_EQ(f.starts, 1);
    EXPECT_EQ(f.startedWith, ModifierTriggerKey::rightOption) << "the key is chosen before the monitor starts";
    // Choosing a key only reports it; the title still shows the key given at construction until
    // the owner calls setCurrentKey.
    EXPECT_EQ(f.recorder->title(), u"Right Control"_s)
        << "the owner sets the new key";
    f.recorder->setCurrentKey(ModifierTriggerKey::rightOption);
    EXPECT_EQ(f.recorder->title(), u"Right Alt"_s);
}

TEST(ModifierKeyRecorderButtonModel, aStoppedMonitorIsNotStarted) {
    ModifierFixture f(false);
    f.recorder->buttonClicked();
    f.recorder->handleFlagsChanged(K::kLeftShift, true, false);
    // The recorder restarts only what it stopped itself. With the monitor off from the outset, a
    // finished recording must leave it off.
    EXPECT_EQ(f.starts, 0);
    EXPECT_EQ(f.stops, 0);
    EXPECT_FALSE(f.running);
}

TEST(ModifierKeyRecorderButtonModel, lettersAndRepeatsLeaveItListeningAndACancelSelectsNothing) {
    ModifierFixture f;
    f.recorder->buttonClicked();
    EXPECT_FALSE(f.recorder->handleFlagsChanged(K::kS, true, false)) << "a letter is no modifier";
    EXPECT_FALSE(f.recorder->handleFlagsChanged(K::kS, false, false));
    // Only a press can choose a key. The release of a Shift held since before the click must not
    // end the recording.
    EXPECT_FALSE(f.recorder->handleFlagsChanged(K::kLeftShift, false, false)) << "a release of a key not held";
    EXPECT_TRUE(f.recorder->isRecording());
    f.recorder->buttonClicked();
    EXPECT_FALSE(f.recorder->isRecording());
    // The cancel goes the same way back to a running monitor as a choice does, but without calling
    // the selection callback.
    EXPECT_EQ(f.selected, std::nullopt);
    EXPECT_EQ(f.starts, 1) << "restarted after the cancel";
    EXPECT_FALSE(f.recorder->handleFlagsChanged(K::kLeftShift, true, false)) << "idle";
    EXPECT_EQ(f.selected, std::nullopt);
}

TEST(ModifierKeyRecorderButtonModel, anAbandonedRecordingRestartsTheMonitor) {
    ModifierFixture f;
    f.recorder->buttonClicked();
    // Destroyed in the middle of a recording, with the monitor stopped by the click. The
    // destructor has to start it again, or the trigger key would stay dead after the button is
    // gone.
    f.recorder.reset();
    EXPECT_TRUE(f.running);
    EXPECT_EQ(f.starts, 1);
    EXPECT_EQ(f.selected, std::nullopt);
}
