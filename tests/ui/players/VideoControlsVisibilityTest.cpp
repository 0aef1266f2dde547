#include "ui/players/VideoControlsVisibility.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeAnnouncer.h"

#include <QObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct ControlsRig {
    ControlsRig() { announcer.running = false; }

    FakeClock clock;
    FakeAnnouncer announcer;
    QObject context;
    bool playing = true;
    int changes = 0;
    VideoControlsVisibility controls{clock, &context, &announcer, [this] { return playing; }, [this] { ++changes; }};
};

} // namespace

// Once playback runs the controls hide 2.5 s after the last reveal, or
// 0.6 s after the pointer leaves; each reveal starts the wait again.
TEST(VideoControlsVisibility, hidesAfterTheLastTriggerWhilePlaying) {
    struct Case {
        const char* name;
        std::function<void(VideoControlsVisibility&)> trigger;
        std::chrono::milliseconds delay;
    };
    const Case cases[] = {
        {"reveal", [](VideoControlsVisibility& c) { c.revealControls(); }, 2500ms},
        {"pointer moved", [](VideoControlsVisibility& c) { c.pointerMovedInside(); }, 2500ms},
        {"pointer left", [](VideoControlsVisibility& c) { c.pointerLeft(); }, 600ms},
        {"pointer left the bar",
         [](VideoControlsVisibility& c) {
             c.pointerOverControlsChanged(true);
             c.pointerOverControlsChanged(false);
         },
         2500ms},
        {"menu closed",
         [](VideoControlsVisibility& c) {
             c.menuTrackingBegan();
             c.menuTrackingEnded();
         },
         2500ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlsRig rig;
        rig.controls.revealControls();
        rig.clock.advance(2000ms);
        c.trigger(rig.controls);
        rig.clock.advance(c.delay - 1ms);
        EXPECT_TRUE(rig.controls.areControlsVisible());
        rig.clock.advance(1ms);
        EXPECT_FALSE(rig.controls.areControlsVisible());
        EXPECT_EQ(rig.changes, 1);
        EXPECT_FALSE(rig.controls.hasPendingHide());

        rig.controls.pointerMovedInside();
        EXPECT_TRUE(rig.controls.areControlsVisible());
        EXPECT_EQ(rig.changes, 2);
    }
}

// Paused, with the pointer on the bar, with a menu open or with a screen
// reader running, the controls never hide.
TEST(VideoControlsVisibility, staysWhilePausedPointedAtInAMenuOrRead) {
    struct Case {
        const char* name;
        std::function<void(ControlsRig&)> hold;
    };
    const Case cases[] = {
        {"paused", [](ControlsRig& rig) { rig.playing = false; }},
        {"pointer on the bar", [](ControlsRig& rig) { rig.controls.pointerOverControlsChanged(true); }},
        {"menu open", [](ControlsRig& rig) { rig.controls.menuTrackingBegan(); }},
        {"screen reader", [](ControlsRig& rig) { rig.announcer.running = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlsRig rig;
        c.hold(rig);
        rig.controls.revealControls();
        rig.controls.pointerLeft();
        rig.clock.advance(60s);
        EXPECT_TRUE(rig.controls.areControlsVisible());
        EXPECT_EQ(rig.changes, 0);
    }
}

// A screen reader holds the controls up even when it starts after they hid,
// from the next trigger on; no wait is left pending then.
TEST(VideoControlsVisibility, screenReaderLeavesNoPendingHide) {
    ControlsRig rig;
    rig.controls.revealControls();
    rig.clock.advance(3s);
    ASSERT_FALSE(rig.controls.areControlsVisible());
    rig.announcer.running = true;
    rig.controls.pointerMovedInside();
    EXPECT_TRUE(rig.controls.areControlsVisible());
    EXPECT_FALSE(rig.controls.hasPendingHide());
    EXPECT_EQ(rig.clock.pendingTimerCount(), 0);
}

// Leaving drops the pending hide: nothing fires after the player has gone.
TEST(VideoControlsVisibility, disappearingCancelsTheHide) {
    ControlsRig rig;
    rig.controls.revealControls();
    rig.controls.disappeared();
    EXPECT_EQ(rig.clock.pendingTimerCount(), 0);
    rig.clock.advance(10s);
    EXPECT_TRUE(rig.controls.areControlsVisible());
}

// A hide that comes due while the video is paused leaves the controls up
// until the next trigger, even when playback resumes meanwhile.
TEST(VideoControlsVisibility, hideDueWhilePausedWaitsForTheNextTrigger) {
    ControlsRig rig;
    rig.playing = false;
    rig.controls.revealControls();
    rig.clock.advance(3s);
    rig.playing = true;
    rig.clock.advance(30s);
    EXPECT_TRUE(rig.controls.areControlsVisible());
    rig.controls.revealControls();
    rig.clock.advance(2500ms);
    EXPECT_FALSE(rig.controls.areControlsVisible());
}
