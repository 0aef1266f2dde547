#include "voicetyping/FnKeyMonitor.h"

#include "KeyMonitorRig.h"
#include "support/PrintTo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint64 kShift = KeyEventFlags::shift;
constexpr quint64 kControl = KeyEventFlags::control;
constexpr quint64 kOption = KeyEventFlags::alternate;
constexpr quint64 kCommand = KeyEventFlags::command;
constexpr quint64 kCapsLock = KeyEventFlags::alphaShift;
constexpr quint64 kFn = KeyEventFlags::secondaryFn;
// Fn has no key code of its own on the rules' keyboard.
constexpr quint16 kFnKeyCode = 63;

} // namespace

// The side of a modifier is told by the key code alone, and any other
// modifier's event during the hold ends the press; Fn and Caps Lock go by
// their flag.
TEST(FnKeyMonitor, turnsFlagsChangedEventsIntoOnePressPerHold) {
    struct Case {
        const char* name;
        ModifierTriggerKey key;
        std::vector<KeyTapEvent> events;
        QStringList callbacks;
    };
    const QStringList downUp{u"down"_s, u"up@1000"_s};
    const Case cases[] = {
        {"right control down and up", ModifierTriggerKey::rightControl,
         {flagsChanged(62, kControl), flagsChanged(62, 0)}, downUp},
        {"left control is not the right one", ModifierTriggerKey::rightControl,
         {flagsChanged(59, kControl), flagsChanged(59, 0)}, {}},
        {"a repeated held event is one press", ModifierTriggerKey::rightControl,
         {flagsChanged(62, kControl), flagsChanged(62, kControl), flagsChanged(62, 0)}, downUp},
        {"right shift during a left shift hold ends it", ModifierTriggerKey::leftShift,
         {flagsChanged(56, kShift), flagsChanged(60, kShift)}, downUp},
        {"option during a left command hold ends it", ModifierTriggerKey::leftCommand,
         {flagsChanged(55, kCommand), flagsChanged(58, kCommand | kOption)}, downUp},
        {"right option down and up", ModifierTriggerKey::rightOption,
         {flagsChanged(61, kOption), flagsChanged(61, 0)}, downUp},
        {"shift during an fn hold keeps it", ModifierTriggerKey::fn,
         {flagsChanged(kFnKeyCode, kFn), flagsChanged(56, kFn | kShift), flagsChanged(56, kFn)}, {u"down"_s}},
        {"fn released", ModifierTriggerKey::fn, {flagsChanged(kFnKeyCode, kFn), flagsChanged(kFnKeyCode, 0)}, downUp},
        {"caps lock on and off", ModifierTriggerKey::capsLock,
         {flagsChanged(57, kCapsLock), flagsChanged(56, kCapsLock | kShift), flagsChanged(56, 0),
          flagsChanged(57, 0)},
         downUp},
        {"other keys never press caps lock", ModifierTriggerKey::capsLock,
         {flagsChanged(56, kCapsLock | kShift)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyMonitorRig rig(c.key);
        rig.startMonitor();
        for (const KeyTapEvent& event : c.events)
            ASSERT_TRUE(rig.send(event));
        EXPECT_EQ(rig.callbacks, c.callbacks);
        EXPECT_EQ(rig.monitor->isFnKeyPressed(), c.callbacks.size() == 1);
    }
}

TEST(FnKeyMonitor, logsThePressWithItsHeldTimeAndHandsOnTheReleaseUptime) {
    KeyMonitorRig rig;
    rig.startMonitor();
    QSignalSpy pressed(rig.monitor.get(), &FnKeyMonitor::isFnKeyPressedChanged);
    rig.send(flagsChanged(62, kControl));
    rig.advance(0.5);
    rig.send(flagsChanged(62, 0));
    EXPECT_EQ(rig.log.lines(), (QStringList{u"[FnLatency] +   0.0ms  main queue arrived (CGEvent→main hop)"_s,
                                            u"FnKeyMonitor: Right Control (⌃) DOWN"_s,
                                            u"FnKeyMonitor: Right Control (⌃) UP (held for 0.5s)"_s}));
    EXPECT_EQ(rig.callbacks, (QStringList{u"down"_s, u"up@1000.5"_s}));
    EXPECT_EQ(pressed.count(), 2);
}

// A key pressed with Fn within 0.35 s of the press cancels it, once; before
// 0.15 s it comes before any feedback.
TEST(FnKeyMonitor, reportsOneChordPerFnPressWithinTheChordWindow) {
    struct Case {
        const char* name;
        double after;
        KeyTapEvent event;
        QString chord;
    };
    const Case cases[] = {
        {"letter at 0.10 s", 0.10, keyDown(0, kFn), u"chord:0:before_feedback"_s},
        {"letter at 0.20 s", 0.20, keyDown(0, kFn), u"chord:0:after_feedback"_s},
        {"letter at 0.40 s", 0.40, keyDown(0, kFn), QString()},
        {"letter without the fn flag", 0.10, keyDown(0, 0), QString()},
        {"volume up pressed", 0.20, mediaKey(0, 0x0A), u"chord:media_0:after_feedback"_s},
        {"volume up released", 0.20, mediaKey(0, 0x0B), QString()},
        {"another subtype", 0.10, mediaKey(0, 0x0A, 7), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyMonitorRig rig(ModifierTriggerKey::fn);
        rig.startMonitor();
        rig.send(flagsChanged(kFnKeyCode, kFn));
        rig.advance(c.after);
        rig.send(c.event);
        const QStringList expected = c.chord.isEmpty() ? QStringList{u"down"_s} : QStringList{u"down"_s, c.chord};
        EXPECT_EQ(rig.callbacks, expected);
        EXPECT_EQ(rig.monitor->chordState().chordDetected, !c.chord.isEmpty());
    }
}

TEST(FnKeyMonitor, aChordedPressEndsWithoutAKeyUp) {
    KeyMonitorRig rig(ModifierTriggerKey::fn);
    rig.startMonitor();
    rig.send(flagsChanged(kFnKeyCode, kFn));
    rig.advance(0.10);
    rig.send(keyDown(0, kFn));
    rig.advance(0.05);
    rig.send(keyDown(11, kFn));
    rig.send(flagsChanged(kFnKeyCode, 0));
    EXPECT_EQ(rig.callbacks, (QStringList{u"down"_s, u"chord:0:before_feedback"_s}));
    EXPECT_TRUE(rig.log.contains(
        u"FnKeyMonitor: Fn+key chord detected (key=0, phase=before_feedback); cancelling voice typing trigger"_s));
    EXPECT_EQ(rig.log.countStartingWith(u"FnKeyMonitor: Fn UP (held for "_s), 1);
    EXPECT_FALSE(rig.monitor->isFnKeyPressed());
    EXPECT_EQ(rig.monitor->chordState().pressStartedAt, std::nullopt);
}

TEST(FnKeyMonitor, keyPressesNeverChordAnotherTriggerKey) {
    KeyMonitorRig rig(ModifierTriggerKey::rightShift);
    rig.startMonitor();
    rig.send(flagsChanged(60, kShift));
    rig.advance(0.05);
    rig.send(keyDown(0, kShift | kFn));
    rig.send(mediaKey(0, 0x0A));
    EXPECT_EQ(rig.callbacks, QStringList{u"down"_s});
    const FnKeyMonitor::ChordSnapshot snapshot = rig.monitor->chordSnapshot();
    EXPECT_FALSE(snapshot.triggerIsFn);
    EXPECT_EQ(snapshot.remainingGrace, 0.0);
    EXPECT_EQ(snapshot.pressSerial, 0u);
}

TEST(FnKeyMonitor, chordSnapshotGivesTheGraceLeftOfTheCurrentFnPress) {
    KeyMonitorRig rig(ModifierTriggerKey::fn);
    rig.startMonitor();
    rig.send(flagsChanged(kFnKeyCode, kFn));
    rig.advance(0.05);
    FnKeyMonitor::ChordSnapshot snapshot = rig.monitor->chordSnapshot();
    EXPECT_TRUE(snapshot.triggerIsFn);
    EXPECT_EQ(snapshot.pressSerial, 1u);
    EXPECT_NEAR(snapshot.remainingGrace, 0.10, 1e-9);
    rig.advance(0.15);
    EXPECT_EQ(rig.monitor->chordSnapshot().remainingGrace, 0.0);
    rig.send(flagsChanged(kFnKeyCode, 0));
    rig.send(flagsChanged(kFnKeyCode, kFn));
    snapshot = rig.monitor->chordSnapshot();
    EXPECT_EQ(snapshot.pressSerial, 2u);
    EXPECT_NEAR(snapshot.remainingGrace, 0.15, 1e-9);
}

TEST(FnKeyMonitor, aKeyChangeDuringAHoldRestartsOnceAfterTheRelease) {
    KeyMonitorRig rig;
    rig.startMonitor();
    rig.send(flagsChanged(62, kControl));
    rig.monitor->setTriggerKey(ModifierTriggerKey::leftOption);
    EXPECT_EQ(rig.log.lines(), (QStringList{u"[FnLatency] +   0.0ms  main queue arrived (CGEvent→main hop)"_s,
                                            u"FnKeyMonitor: Right Control (⌃) DOWN"_s,
                                            u"FnKeyMonitor: Trigger key changed to Left Option (⌥)"_s,
                                            u"FnKeyMonitor: Deferring restart until key is released"_s}));
    rig.advance(1.0);
    EXPECT_EQ(rig.tap.createdCount, 1);
    // The tap already goes by the new key: the right control release is
    // another key's event and ends the press.
    rig.send(flagsChanged(62, 0));
    EXPECT_EQ(rig.callbacks, (QStringList{u"down"_s, u"up@1001"_s}));
    EXPECT_EQ(rig.log.count(u"FnKeyMonitor: Performing deferred restart after key release"_s), 1);
    EXPECT_FALSE(rig.monitor->isEnabled());
    rig.advance(0.1);
    EXPECT_TRUE(rig.monitor->isEnabled());
    EXPECT_EQ(rig.tap.createdCount, 2);
    EXPECT_EQ(rig.monitor->lastDeferredRestartOutcome(), FnDeferredRestartOutcome::started);
    rig.send(flagsChanged(58, kOption));
    EXPECT_EQ(rig.callbacks.last(), u"down"_s);
    rig.advance(1.0);
    EXPECT_EQ(rig.tap.createdCount, 2);
}

TEST(FnKeyMonitor, aKeyChangeRestartsAtOnceWhenNotHeldAndOnlyStoresWhenStopped) {
    KeyMonitorRig rig;
    QSignalSpy keyChanges(rig.monitor.get(), &FnKeyMonitor::triggerKeyChanged);
    rig.monitor->setTriggerKey(ModifierTriggerKey::capsLock);
    rig.advance(1.0);
    EXPECT_EQ(rig.tap.createdCount, 0);
    EXPECT_EQ(rig.monitor->triggerKey(), ModifierTriggerKey::capsLock);
    EXPECT_EQ(rig.settings.values().value(u"holdToRecordTriggerKey"_s).toString(), u"capsLock"_s);
    EXPECT_EQ(keyChanges.count(), 1);

    rig.startMonitor();
    rig.monitor->setTriggerKey(ModifierTriggerKey::rightCommand);
    EXPECT_TRUE(rig.log.contains(u"FnKeyMonitor: restart() called"_s));
    EXPECT_FALSE(rig.monitor->isEnabled());
    rig.advance(0.1);
    EXPECT_TRUE(rig.monitor->isEnabled());
    EXPECT_EQ(rig.tap.createdCount, 2);
    rig.send(flagsChanged(54, kCommand));
    EXPECT_EQ(rig.callbacks, QStringList{u"down"_s});
}

TEST(FnKeyMonitor, aStartOrStopAfterARestartSupersedesItsDelayedStart) {
    KeyMonitorRig rig;
    rig.startMonitor();
    rig.monitor->restart();
    rig.advance(0.05);
    rig.monitor->start();
    rig.advance(0.05);
    EXPECT_EQ(rig.monitor->lastDeferredRestartOutcome(), FnDeferredRestartOutcome::skippedSuperseded);
    EXPECT_TRUE(rig.log.contains(u"FnKeyMonitor: restart's deferred start skipped — stop()/start() ran in between"_s));
    EXPECT_TRUE(rig.monitor->isEnabled());
    EXPECT_EQ(rig.tap.createdCount, 2);

    rig.monitor->restart();
    rig.monitor->stop();
    rig.advance(0.1);
    EXPECT_EQ(rig.monitor->lastDeferredRestartOutcome(), FnDeferredRestartOutcome::skippedSuperseded);
    EXPECT_FALSE(rig.monitor->isEnabled());
}

TEST(FnKeyMonitor, startLogsWhyItDidNotStart) {
    {
        KeyMonitorRig rig(std::nullopt, false);
        rig.log.clear();
        rig.monitor->start();
        EXPECT_EQ(rig.log.lines(),
                  (QStringList{u"FnKeyMonitor: start() called, isEnabled = false, triggerKey = Right Control (⌃)"_s,
                               u"FnKeyMonitor: Accessibility permission = false"_s,
                               u"FnKeyMonitor: No accessibility permission"_s}));
        EXPECT_FALSE(rig.monitor->isEnabled());
        EXPECT_EQ(rig.tap.createdCount, 0);
    }
    {
        KeyMonitorRig rig;
        rig.tap.failCreation = true;
        rig.monitor->start();
        EXPECT_TRUE(rig.log.contains(u"FnKeyMonitor: Failed to create event tap"_s));
        EXPECT_FALSE(rig.monitor->isEnabled());
        rig.tap.failCreation = false;
        rig.log.clear();
        rig.monitor->start();
        rig.monitor->start();
        EXPECT_EQ(rig.log.lines(),
                  (QStringList{u"FnKeyMonitor: start() called, isEnabled = false, triggerKey = Right Control (⌃)"_s,
                               u"FnKeyMonitor: Accessibility permission = true"_s,
                               u"FnKeyMonitor: Started successfully, monitoring Right Control (⌃) key events"_s,
                               u"FnKeyMonitor: start() called, isEnabled = true, triggerKey = Right Control (⌃)"_s,
                               u"FnKeyMonitor: Already enabled, returning"_s}));
    }
}

// The timer, the wake and the activation run the same check: a disabled tap
// is switched on again, an invalid one rebuilt, a withdrawn grant stops the
// monitor, and a healthy tap resets the attempt count.
TEST(FnKeyMonitor, selfCheckRepairsTheTapByItsState) {
    {
        KeyMonitorRig rig;
        rig.startMonitor();
        rig.tap.current()->enabled = false;
        rig.advance(5.0);
        EXPECT_EQ(rig.log.lines(),
                  QStringList{u"FnKeyMonitor: timer check repairing event tap; action=reenable attempt=1"_s});
        EXPECT_TRUE(rig.tap.current()->enabled);
        rig.advance(5.0);
        EXPECT_EQ(rig.monitor->consecutiveRepairAttempts(), 0);
    }
    {
        KeyMonitorRig rig;
        rig.startMonitor();
        rig.tap.current()->valid = false;
        rig.sleepEvents.announce(SystemSleepEvents::Event::didWake);
        EXPECT_TRUE(rig.log.contains(u"FnKeyMonitor: wake check repairing event tap; action=rebuild attempt=1"_s));
        rig.advance(0.1);
        EXPECT_EQ(rig.tap.createdCount, 2);
        EXPECT_TRUE(rig.monitor->isEnabled());
        EXPECT_TRUE(rig.tap.current()->valid);
    }
    {
        KeyMonitorRig rig;
        rig.startMonitor();
        rig.trust.trusted = false;
        rig.tap.current()->enabled = false;
        rig.monitor->handleAppActivation();
        EXPECT_EQ(rig.log.lines(),
                  (QStringList{u"FnKeyMonitor: activation check repairing event tap; action=stop attempt=1"_s,
                               u"FnKeyMonitor: Accessibility not granted (live check); stopping"_s,
                               u"FnKeyMonitor: Stopped"_s}));
        EXPECT_FALSE(rig.monitor->isEnabled());
        EXPECT_EQ(rig.tap.current(), nullptr);
        EXPECT_EQ(rig.sleepEvents.listeners(), 0);
    }
}

TEST(FnKeyMonitor, repeatedRepairsLogOnlyAtPowersOfTwo) {
    KeyMonitorRig rig;
    rig.startMonitor();
    for (int check = 0; check < 5; ++check) {
        rig.tap.current()->enabled = false;
        rig.monitor->selfCheck(u"timer"_s);
    }
    EXPECT_EQ(rig.log.lines(),
              (QStringList{u"FnKeyMonitor: timer check repairing event tap; action=reenable attempt=1"_s,
                           u"FnKeyMonitor: timer check repairing event tap; action=reenable attempt=2"_s,
                           u"FnKeyMonitor: timer check repairing event tap; action=reenable attempt=4"_s}));
    EXPECT_EQ(rig.monitor->consecutiveRepairAttempts(), 5);
}

TEST(FnKeyMonitor, activationStartsAStoppedMonitorOnceTheGrantIsPublished) {
    KeyMonitorRig rig;
    rig.monitor->handleAppActivation();
    EXPECT_TRUE(rig.monitor->isEnabled());
    rig.monitor->handleAppActivation();
    EXPECT_EQ(rig.tap.createdCount, 1);
}

TEST(FnKeyMonitor, aTapDisabledDuringAHoldDeliversTheOwedKeyUpOnce) {
    KeyMonitorRig rig;
    rig.startMonitor();
    rig.send(flagsChanged(62, kControl));
    rig.advance(0.3);
    rig.tap.disable(KeyEventTap::DisabledReason::timeout);
    EXPECT_TRUE(rig.tap.current()->enabled);
    KeyMonitorRig::drain();
    EXPECT_EQ(rig.callbacks, (QStringList{u"down"_s, u"up@1000.3"_s}));
    EXPECT_TRUE(rig.log.contains(u"FnKeyMonitor: Event tap disabled (tapDisabledByTimeout); re-enabling"_s));
    EXPECT_TRUE(rig.log.contains(u"FnKeyMonitor: Finishing press whose key-up may have been lost"_s));
    EXPECT_FALSE(rig.monitor->isFnKeyPressed());
    rig.send(flagsChanged(62, 0));
    EXPECT_EQ(rig.callbacks.size(), 2);
}

