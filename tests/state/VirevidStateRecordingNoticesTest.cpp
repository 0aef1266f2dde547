// The status texts of a running recording, the input-device announcement,
// the hot-swap notice and the library's fallback-save notice, over the
// harness's fakes and the fake clock.
#include "StateHarness.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/recording/RecordingState.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

// Named, so that the batched test build keeps these apart from other files' helpers.
namespace recording_notices_test {

// The ellipsis is the single character U+2026, so an expectation spelled with three dots would not
// compare equal.
const QString kActive = u"Recording\u2026"_s;
const QString kPaused = u"Recording paused"_s;
const QString kWithUSB = u"Recording with USB Microphone"_s;
const QString kChangedToUSB = u"🎙️ Recording device changed → USB Microphone"_s;
const QString kSkipped = u"🎙️ Recording device toast skipped — recording already ended"_s;
const QString kFallbackNotice = u"Your history was saved with a fallback method because the library folder refused "
                                u"the normal write. Dictation keeps working."_s;

// A state with its status bar, recording unless a test says otherwise.
struct NoticeScene {
    // Both members are initialised before this body runs. The status bar comes first so that later
    // texts reach the fake, and neither call may leave a text behind: several tests expect an
    // empty list until a notice appears.
    NoticeScene() {
        state->setStatusBarController(harness.statusBar.create());
        state->setRecording(true);
    }

    // Runs the announcement task to its end, so a test can check the results on the next line. The
    // defaults ask for no AUHAL unit and no built-in preference, which makes the harness resolve
    // device 7, "USB Microphone" with UID uid-usb-7.
    void announce(bool withAUHALRecorder = false, bool preferBuiltIn = false) {
        runTask(RecordingState::announceRecordingDevice(state.get(), withAUHALRecorder, preferBuiltIn));
    }
    // The device notices' three seconds, and the work they post.
    void advance(double seconds) {
        // The clock moves first, because a timer that comes due only posts its work; without the
        // second step that work would still be queued when the expectations read the state.
        harness.clock.advance(seconds);
        runPostedWork();
    }
    // This is the whole history of texts, not just the current one. Comparing it with a full list
    // therefore also proves that nothing else was written in between.
    const QStringList& statusTexts() const { return harness.statusBar.statusTexts; }

    // Must stay declared before the state: the state's initialiser calls makeState() on it, and
    // members are destroyed in reverse order, so the state goes while the fakes it uses still
    // exist.
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
};


TEST(VirevidStateRecordingNotices, theRecordingStatusTextFollowsThePauseState) {
    NoticeScene scene;
    EXPECT_EQ(scene.state->recording().recordingStatusText(), kActive);
    scene.state->setRecordingPaused(true);
    EXPECT_EQ(scene.state->recording().recordingStatusText(), kPaused);
}

TEST(VirevidStateRecordingNotices, announcesTheDeviceOnlyWhenItIsNotTheOneAnnouncedLast) {
    struct Case {
        const char* name;
        QString lastAnnounced;
        bool announced;
    };
    // The scene resolves uid-usb-7. An empty last value and uid-built-in both differ from it, so
    // the device is announced and then stored; only the third row is equal and stays silent.
    const Case cases[] = {
        {"first recording after installation", QString(), true},
        {"another device than last time", u"uid-built-in"_s, true},
        {"the device announced last time", u"uid-usb-7"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeScene scene;
        scene.state->setLastRecordingDeviceId(c.lastAnnounced);
        // Created after the set-up, because the expectations below compare the complete list of
        // captured lines.
        LogCapture log;

        scene.announce();

        if (c.announced) {
            EXPECT_EQ(scene.statusTexts(), QStringList{kWithUSB});
            EXPECT_EQ(scene.state->recordingDeviceToast(), kWithUSB);
            EXPECT_EQ(log.lines(), QStringList{kChangedToUSB});
            EXPECT_EQ(scene.state->lastRecordingDeviceId(), u"uid-usb-7"_s);
        } else {
            EXPECT_TRUE(scene.statusTexts().isEmpty());
            EXPECT_EQ(scene.state->recordingDeviceToast(), std::nullopt);
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
            EXPECT_EQ(scene.harness.clock.pendingTimerCount(), 0) << "no notice to take down";
        }
    }
}

// The recorder's own device wins while its unit runs; otherwise the device a
// recording would use now.
TEST(VirevidStateRecordingNotices, takesTheDeviceFromTheRunningRecorderElseResolvesIt) {
    struct Case {
        const char* name;
        bool withAUHALRecorder;
        bool unitRunning;
        AudioDeviceId unitDevice;
        bool preferBuiltIn;
        // Each row sets a name, which the expectation relies on when it dereferences this value;
        // the outcome without a device has its own test below.
        std::optional<QString> announcedName;
    };
    // The unit's device 9 is used only if three things hold: the AUHAL recorder is asked for, its
    // unit runs, and its device is not 0. Each of the next three rows breaks exactly one of them
    // and falls back to the resolved device 7. The last row resolves with the built-in preference
    // and gets device 3.
    const Case cases[] = {
        {"the running unit's device", true, true, 9, false, u"Desk Mic"_s},
        {"unit not running", true, false, 9, false, u"USB Microphone"_s},
        {"unit running on device 0", true, true, 0, false, u"USB Microphone"_s},
        {"the media-framework recorder", false, true, 9, false, u"USB Microphone"_s},
        {"the built-in preference", false, false, 0, true, u"MacBook Microphone"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeScene scene;
        scene.harness.recording.deviceUIDs.insert(9, u"uid-desk-9"_s);
        scene.harness.recording.deviceNames.insert(9, u"Desk Mic"_s);
        // Device 3 has a UID and name of its own, so the built-in row cannot be mistaken for the
        // unit's device 9 or the default device 7.
        scene.harness.recording.builtInDevice = 3;
        scene.harness.recording.deviceUIDs.insert(3, u"uid-built-in-3"_s);
        scene.harness.recording.deviceNames.insert(3, u"MacBook Microphone"_s);
        scene.harness.auhal->state.isAudioUnitRunning = c.unitRunning;
        scene.harness.auhal->state.currentDeviceID = c.unitDevice;

        scene.announce(c.withAUHALRecorder, c.preferBuiltIn);

        EXPECT_EQ(scene.statusTexts(), QStringList{u"Recording with "_s + *c.announcedName});
    }
}

TEST(VirevidStateRecordingNotices, noResolvableDeviceAnnouncesNothing) {
    // A missing device and device number 0 must be treated alike.
    for (const std::optional<AudioDeviceId>& resolved : {std::optional<AudioDeviceId>(), std::optional<AudioDeviceId>(0)}) {
        // Tests whether the optional holds a value, not the value itself, so the optional holding
        // 0 is labelled "device 0".
        SCOPED_TRACE(resolved ? "device 0" : "no device");
        NoticeScene scene;
        scene.harness.recording.resolvedDevice = resolved;
        LogCapture log;

        scene.announce(true);

        EXPECT_TRUE(scene.statusTexts().isEmpty());
        EXPECT_TRUE(log.lines().isEmpty());
        // The remembered device stays empty, so the next device that can be resolved still counts
        // as new.
        EXPECT_EQ(scene.state->lastRecordingDeviceId(), QString());
    }
}

// An empty UID would otherwise equal the never-announced value.
TEST(VirevidStateRecordingNotices, aDeviceWithoutReadableUIDIsKnownByItsNumber) {
    for (const std::optional<QString>& uid : {std::optional<QString>(), std::optional<QString>(u""_s)}) {
        SCOPED_TRACE(uid ? "empty UID" : "no UID");
        NoticeScene scene;
        // Removing the entry gives the case of no UID; putting an empty string back gives the
        // other. In both, the device number 7 is remembered as the text "7".
        scene.harness.recording.deviceUIDs.remove(7);
        if (uid)
            scene.harness.recording.deviceUIDs.insert(7, *uid);

        scene.announce();
        EXPECT_EQ(scene.state->lastRecordingDeviceId(), u"7"_s);
        EXPECT_EQ(scene.statusTexts(), QStringList{kWithUSB});

        // The second announcement finds "7" already remembered. The list of texts is cumulative,
        // so still holding one entry shows that nothing was added.
        scene.announce();
        EXPECT_EQ(scene.statusTexts(), QStringList{kWithUSB}) << "the same device again is not announced";
    }
}

TEST(VirevidStateRecordingNotices, aRecordingThatEndedBeforeItsDeviceWasKnownIsAnnouncedNextTime) {
    NoticeScene scene;
    scene.state->setLastRecordingDeviceId(u"uid-old"_s);
    // The panel is visible on purpose: the empty call list below then shows that the skipped
    // notice never reached it, rather than that there was no panel to ask.
    scene.harness.floatingRecorder.visible = true;
    scene.state->setRecording(false);
    LogCapture log;

    scene.announce(true);

    EXPECT_EQ(log.lines(), QStringList{kSkipped});
    // Keeping the old device is what makes the second half work: uid-old still differs from
    // uid-usb-7, so the next recording announces it.
    EXPECT_EQ(scene.state->lastRecordingDeviceId(), u"uid-old"_s);
    EXPECT_TRUE(scene.statusTexts().isEmpty());
    EXPECT_EQ(scene.state->recordingDeviceToast(), std::nullopt);
    EXPECT_TRUE(scene.harness.floatingRecorder.calls().isEmpty());

    scene.state->setRecording(true);
    scene.announce(true);
    EXPECT_EQ(scene.statusTexts(), QStringList{kWithUSB});
    EXPECT_EQ(scene.state->lastRecordingDeviceId(), u"uid-usb-7"_s);
}

// The visible panel shows the notice and the device is remembered whatever
// the panel answers; a dictation whose panel is not up yet leaves the device
// to voice typing.
TEST(VirevidStateRecordingNotices, placesTheNoticeByPanelAndSession) {
    struct Case {
        const char* name;
        bool panelVisible;
        bool panelShowsRecording;
        bool dictation;
        bool panelShowsNotice;
        QString remembered;
        std::optional<QString> pending;
    };
    // In the third row the panel is asked but does not take the notice, and the device is
    // remembered all the same. Only the last row leaves uid-old in place and puts uid-usb-7 into
    // the pending field instead.
    const Case cases[] = {
        {"visible panel, ordinary recording", true, true, false, true, u"uid-usb-7"_s, std::nullopt},
        {"visible panel, dictation", true, true, true, true, u"uid-usb-7"_s, std::nullopt},
        {"visible panel refusing the notice", true, false, true, false, u"uid-usb-7"_s, std::nullopt},
        {"no panel, ordinary recording", false, true, false, false, u"uid-usb-7"_s, std::nullopt},
        {"no panel yet, dictation", false, true, true, false, u"uid-old"_s, u"uid-usb-7"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeScene scene;
        scene.state->setLastRecordingDeviceId(u"uid-old"_s);
        scene.harness.floatingRecorder.visible = c.panelVisible;
        scene.harness.floatingRecorder.showsRecording = c.panelShowsRecording;
        if (c.dictation)
            scene.state->recording().currentRecordingVoiceTypingSessionID = QUuid::createUuid();

        scene.announce();

        EXPECT_EQ(scene.statusTexts(), QStringList{kWithUSB});
        // The call list records that the panel was asked, the toast list below that it accepted.
        // The refusing panel tells the two apart.
        EXPECT_EQ(scene.harness.floatingRecorder.calls().contains(u"recorder.showDeviceToast(prominent)"_s),
                  c.panelVisible);
        EXPECT_EQ(scene.harness.floatingRecorder.deviceToasts,
                  c.panelShowsNotice ? QStringList{kWithUSB} : QStringList{});
        EXPECT_EQ(scene.state->lastRecordingDeviceId(), c.remembered);
        EXPECT_EQ(scene.state->recording().pendingRecordingDeviceToastUID, c.pending);
    }
}

TEST(VirevidStateRecordingNotices, theAnnouncementGivesTheStatusLineBackAfterThreeSeconds) {
    enum class During { nothing, pause, stop };
    struct Case {
        const char* name;
        During during;
        QStringList statusAfter;
    };
    // The text to restore is chosen when the time is up, not when the notice starts: a pause in
    // between gives the paused text, and a recording that has stopped keeps the "Processing..."
    // written meanwhile.
    const Case cases[] = {
        {"still recording", During::nothing, {kWithUSB, kActive}},
        {"paused meanwhile", During::pause, {kWithUSB, kPaused}},
        {"stopped meanwhile", During::stop, {kWithUSB, u"Processing..."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeScene scene;
        scene.announce();
        scene.advance(1.0);
        if (c.during == During::pause)
            scene.state->setRecordingPaused(true);
        if (c.during == During::stop) {
            scene.state->setRecording(false);
            scene.state->updateStatusText(u"Processing..."_s);
        }

        // 1.0 s have passed already, so this reaches 2.9 s, just short of the limit, and the next
        // 0.1 s completes the three seconds.
        scene.advance(1.9);
        EXPECT_EQ(scene.state->recordingDeviceToast(), kWithUSB) << "not yet";
        scene.advance(0.1);

        EXPECT_EQ(scene.state->recordingDeviceToast(), std::nullopt);
        EXPECT_EQ(scene.statusTexts(), c.statusAfter);
    }
}

TEST(VirevidStateRecordingNotices, aHotSwapHoldsTheStatusLineForThreeSeconds) {
    struct Case {
        const char* name;
        bool recording;
        bool paused;
        QStringList statusAfter;
    };
    // With the recording already ended there is no recording text to go back to, so the switch
    // text stays as the last entry.
    const Case cases[] = {
        {"recording", true, false, {u"Switched to Desk Mic"_s, kActive}},
        {"paused recording", true, true, {u"Switched to Desk Mic"_s, kPaused}},
        {"recording already ended", false, false, {u"Switched to Desk Mic"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeScene scene;
        scene.state->setRecording(c.recording);
        scene.state->setRecordingPaused(c.paused);
        scene.state->setLastRecordingDeviceId(u"uid-usb-7"_s);
        LogCapture log;

        scene.state->recording().handleRecordingDeviceSwitched(u"Desk Mic"_s);

        EXPECT_EQ(scene.statusTexts(), QStringList{u"Switched to Desk Mic"_s});
        EXPECT_EQ(log.lines(), QStringList{u"VirevidState: Device hot-swapped → Desk Mic"_s});
        scene.advance(2.9);
        EXPECT_EQ(scene.statusTexts(), QStringList{u"Switched to Desk Mic"_s});
        scene.advance(0.1);
        EXPECT_EQ(scene.statusTexts(), c.statusAfter);
        // Unlike an announcement, a hot swap sets no toast, leaves the remembered device alone and
        // does not call the panel; it uses only the status line and the log.
        EXPECT_EQ(scene.state->recordingDeviceToast(), std::nullopt);
        EXPECT_EQ(scene.state->lastRecordingDeviceId(), u"uid-usb-7"_s);
        EXPECT_TRUE(scene.harness.floatingRecorder.calls().isEmpty());
    }
}

// Each notice restores the line when its own time is up.
TEST(VirevidStateRecordingNotices, overlappingNoticesEachRestoreTheLine) {
    // The announcement starts at 0 s and ends at 3 s, the switch starts at 2 s and ends at 5 s. At
    // 3 s the first one restores the line although the switch text is only a second old, and at 5
    // s the second restores it again, hence the repeated entry.
    NoticeScene scene;
    scene.announce();
    scene.advance(2.0);
    scene.state->recording().handleRecordingDeviceSwitched(u"Desk Mic"_s);

    scene.advance(1.0);
    EXPECT_EQ(scene.statusTexts(), (QStringList{kWithUSB, u"Switched to Desk Mic"_s, kActive}));
    EXPECT_EQ(scene.state->recordingDeviceToast(), std::nullopt);
    scene.advance(2.0);
    EXPECT_EQ(scene.statusTexts(), (QStringList{kWithUSB, u"Switched to Desk Mic"_s, kActive, kActive}));
}

TEST(VirevidStateRecordingNotices, aNoticeOutlivedByNoStateDoesNothing) {
    NoticeScene scene;
    scene.announce();
    scene.state->recording().handleRecordingDeviceSwitched(u"Desk Mic"_s);
    // Both notices still have their timers running here. When these come due they must find the
    // state gone and do nothing; the texts stay readable because the harness owns them.
    scene.state.reset();

    scene.advance(3.0);

    EXPECT_EQ(scene.statusTexts(), (QStringList{kWithUSB, u"Switched to Desk Mic"_s}));
}

TEST(VirevidStateRecordingNotices, theFallbackNoticeShowsOncePerLaunchAfterASaveThatFellBack) {
    NoticeScene scene;
    LogCapture log;
    const QString shownLine = u"[MessagePersistence] event=fallback-notice-shown voiceTyping=false"_s;

    // The first argument is the number of fallback writes before the save, compared with the
    // index's present count. Here it is 0 against 0, so this save did not fall back.
    scene.state->recording().showLibrarySaveFallbackNotice(0, std::nullopt);
    EXPECT_TRUE(scene.statusTexts().isEmpty()) << "the save was durable";
    // A durable save must not use up the one notice per launch.
    EXPECT_FALSE(scene.state->recording().didShowLibraryFallbackNoticeThisLaunch);

    scene.harness.messageIndex.fallbackWrites = 1;
    scene.state->recording().showLibrarySaveFallbackNotice(0, std::nullopt);
    EXPECT_EQ(scene.statusTexts(), QStringList{kFallbackNotice});
    EXPECT_EQ(log.count(shownLine), 1);

    scene.harness.messageIndex.fallbackWrites = 2;
    // The count rose from 1 to 2, so this save did fall back; only the flag set by the first
    // notice holds this one back.
    scene.state->recording().showLibrarySaveFallbackNotice(1, std::nullopt);
    EXPECT_EQ(scene.statusTexts(), QStringList{kFallbackNotice}) << "once per launch";
    EXPECT_EQ(log.count(shownLine), 1);

    // The next launch is a new state over the same library.
    scene.state = scene.harness.makeState();
    // The new state needs a status bar attached again. The harness keeps its texts across both
    // states, so the list below holds one notice from each launch.
    scene.state->setStatusBarController(scene.harness.statusBar.create());
    scene.harness.messageIndex.fallbackWrites = 3;
    scene.state->recording().showLibrarySaveFallbackNotice(2, std::nullopt);
    EXPECT_EQ(scene.statusTexts(), (QStringList{kFallbackNotice, kFallbackNotice}));
    EXPECT_EQ(log.count(shownLine), 2);
}

TEST(VirevidStateRecordingNotices, aDurableSaveAfterAnEarlierFallbackShowsNothing) {
    NoticeScene scene;
    // Four earlier fallbacks and still four after the save: what counts is the rise, not a number
    // above zero. A session is passed to show that the panel is not asked either.
    scene.harness.messageIndex.fallbackWrites = 4;
    LogCapture log;

    scene.state->recording().showLibrarySaveFallbackNotice(4, QUuid::createUuid());

    EXPECT_TRUE(scene.statusTexts().isEmpty());
    EXPECT_TRUE(scene.harness.floatingRecorder.calls().isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_FALSE(scene.state->recording().didShowLibraryFallbackNoticeThisLaunch);
}

TEST(VirevidStateRecordingNotices, aDictationsFallbackNoticeGoesToThePanelElseToTheStatusLine) {
    struct Case {
        const char* name;
        bool dictation;
        bool panelVisible;
        bool onPanel;
    };
    const Case cases[] = {
        {"dictation, panel visible", true, true, true},
        {"dictation, panel refuses", true, false, false},
        {"ordinary recording, panel visible", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeScene scene;
        scene.harness.floatingRecorder.visible = c.panelVisible;
        scene.harness.messageIndex.fallbackWrites = 1;
        LogCapture log;

        scene.state->recording().showLibrarySaveFallbackNotice(0, c.dictation ? std::optional(QUuid::createUuid()) : std::nullopt);

        EXPECT_EQ(log.lines(), QStringList{u"[MessagePersistence] event=fallback-notice-shown voiceTyping="_s +
                                           (c.dictation ? u"true"_s : u"false"_s)});
        EXPECT_EQ(scene.harness.floatingRecorder.notices, c.onPanel ? QStringList{kFallbackNotice} : QStringList{});
        // For a dictation the panel is asked even while hidden, and its refusal sends the notice
        // to the status line. An ordinary recording does not ask it, even when it is visible.
        EXPECT_EQ(scene.harness.floatingRecorder.calls().contains(u"recorder.showNotice"_s), c.dictation);
        EXPECT_EQ(scene.statusTexts(), c.onPanel ? QStringList{} : QStringList{kFallbackNotice});
    }
}

} // namespace recording_notices_test
