// A recording start that could not happen, the failure state of the
// floating recorder, and the notice that explains a silent microphone.
#include "StateHarness.h"
#include "LivePreviewProbe.h"

#include "audio/recorder/SilenceAlertMessage.h"
#include "core/TaskHandle.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "state/recording/RecordingState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

// Named, so that the batched test build keeps these apart from other files' helpers.
namespace start_failures_test {

using Kind = FloatingRecorderState::Kind;

// Compared as the whole log of a rejected report, so a changed word or a second line fails the
// test.
const QString kExpiredLine =
    u"Voice Typing start failure belongs to an expired session; preserving the current session"_s;
// This line and the next differ only in voice_detected: true when speech had already been heard,
// false when the same microphone was reported within the last four hours.
const QString kSuppressedAfterVoice =
    u"[VoiceTypingSilence] cause=low_level toast=suppressed voice_detected=true"_s;
const QString kSuppressedRecently =
    u"[VoiceTypingSilence] cause=low_level toast=suppressed voice_detected=false"_s;
const QString kUSBKey = u"uid:uid-usb-7"_s;
// In seconds, the unit of the fake clock: 4 × 3600 = 14,400.
constexpr double kFourHours = 14'400;

// A state whose trigger-key or shortcut dictation is recording.
struct DictationScene {
    enum class Trigger { fn, shortcut };

    // Writes the fields of a running dictation directly instead of pressing a key. Only the chosen
    // trigger's fields are filled, while the session also becomes the current recording's, so
    // failure reports and silence alerts can be matched against it.
    explicit DictationScene(Trigger trigger = Trigger::fn) {
        if (trigger == Trigger::fn) {
            state->voiceTyping().fnSessionID = session;
            state->voiceTyping().fnKeyRecordingStarted = true;
            state->voiceTyping().fnKeyPressTime = 12.5;
            state->voiceTyping().fnMuteDelayTask = muteDelay;
        } else {
            state->voiceTyping().shortcutVoiceTypingSessionID = session;
            state->voiceTyping().shortcutRecordingInProgress = true;
            state->voiceTyping().shortcutMuteDelayTask = muteDelay;
        }
        state->recording().currentRecordingVoiceTypingSessionID = session;
        state->setRecording(true);
    }

    std::optional<QUuid> fn() const { return state->voiceTyping().fnSessionID; }
    std::optional<QUuid> shortcut() const { return state->voiceTyping().shortcutVoiceTypingSessionID; }
    int hides() const { return harness.floatingRecorder.calls().count(u"recorder.hide"_s); }
    // Takes seconds. Posted work is run after the clock has moved, so whatever fell due has taken
    // effect when this returns.
    void advance(double seconds) {
        harness.clock.advance(seconds);
        runPostedWork();
    }
    // Speaks for the scene's own session and, unless told otherwise, for device 7, the USB
    // microphone. Alerts without a session or from an ended one have to call
    // handleSilenceDetected() themselves.
    void alert(AUHALSilenceCause cause, bool voiceDetected = false, AudioDeviceId device = 7) {
        state->recording().handleSilenceDetected(cause, device, voiceDetected, session);
    }
    // Expected texts come from silenceAlertMessage(), so these tests check which message appears
    // and when; the wording is pinned once, in
    // theSilenceMessageNamesTheMicrophoneAndWhereItWasChosen.
    QString usbMessage(AUHALSilenceCause cause) const { return silenceAlertMessage(cause, u"USB Microphone"_s, false); }

    // Declared before the state so that it is destroyed after it: the state works on the harness's
    // fakes and must not outlive them.
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    const QUuid session = QUuid::createUuid();
    const std::shared_ptr<TaskHandle> muteDelay = std::make_shared<TaskHandle>();
};


TEST(VirevidStateStartFailures, theOutcomeDecidesTheFailureState) {
    struct Case {
        QString outcome;
        FloatingRecorderState expected;
    };
    // Outcomes match whole and by case: a capital P or a trailing space falls through to
    // recordingStartFailed, just as an empty outcome does.
    const Case cases[] = {
        {u"model_switching"_s, {Kind::modelLoading, ModelLoadDiagnosticPhase::firstOptimization}},
        {u"model_unavailable"_s, {Kind::modelLoading, ModelLoadDiagnosticPhase::firstOptimization}},
        {u"permission_denied"_s, Kind::microphoneRequired},
        {u"recording_failed"_s, Kind::recordingStartFailed},
        {u"Permission_denied"_s, Kind::recordingStartFailed},
        {u"model_switching "_s, Kind::recordingStartFailed},
        {QString(), Kind::recordingStartFailed},
    };
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    // Set on the state, not passed in the outcome: the two model outcomes must pick the phase up
    // from here, while the others carry none.
    state->setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::firstOptimization);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome.toStdString());
        EXPECT_EQ(state->voiceTyping().startFailureHUDState(c.outcome), c.expected);
    }
}

TEST(VirevidStateStartFailures, aFailedPressClosesItsSessionAndEndsTheRecording) {
    for (const DictationScene::Trigger trigger : {DictationScene::Trigger::fn, DictationScene::Trigger::shortcut}) {
        const bool fn = trigger == DictationScene::Trigger::fn;
        SCOPED_TRACE(fn ? "trigger key" : "shortcut");
        DictationScene scene(trigger);
        // The pause flags, the timeline and the quiet explanation are filled by hand, so that the
        // checks below see them being cleared and not merely never set.
        scene.state->setRecordingPaused(true);
        scene.state->setRecordingPauseTransitionInProgress(true);
        scene.state->recording().recordingActiveTimeline.start(true, 100);
        scene.state->voiceTyping().quietInputExplanationBySession.insert(scene.session, {kUSBKey, u"quiet"_s});
        const quint64 generation = scene.state->recording().recordingPauseGeneration;

        // Exactly one of the two IDs is given, the one of the trigger that failed; it decides
        // whose fields are closed.
        scene.state->voiceTyping().reportVoiceTypingStartFailure(fn ? std::optional(scene.session) : std::nullopt,
                                                   fn ? std::nullopt : std::optional(scene.session),
                                                   u"permission_denied"_s, u"microphone_permission"_s);

        // One event both names the failure and finishes the session, so no second closing event
        // may follow.
        ASSERT_EQ(scene.harness.voiceTypingDiagnostics.events.size(), 1);
        EXPECT_EQ(scene.harness.voiceTypingDiagnostics.events.front(),
                  (FakeVoiceTypingDiagnostics::Event{scene.session, VoiceTypingStage::failed, u"permission_denied"_s,
                                                     u"microphone_permission"_s, std::nullopt, true}));
        EXPECT_FALSE(scene.state->voiceTyping().quietInputExplanationBySession.contains(scene.session));
        EXPECT_EQ(scene.state->recording().currentRecordingVoiceTypingSessionID, std::nullopt);
        EXPECT_EQ(scene.fn(), std::nullopt);
        EXPECT_EQ(scene.shortcut(), std::nullopt);
        EXPECT_FALSE(scene.state->voiceTyping().fnKeyRecordingStarted);
        EXPECT_FALSE(scene.state->voiceTyping().shortcutRecordingInProgress);
        EXPECT_EQ(scene.state->voiceTyping().fnKeyPressTime, std::nullopt);
        // The pending mute has to be cancelled, not just forgotten. Were it to fire later, it
        // would mute the output after the restore had already been made.
        EXPECT_TRUE(scene.muteDelay->isCancelled());
        EXPECT_EQ(scene.state->voiceTyping().fnMuteDelayTask, nullptr);
        EXPECT_EQ(scene.state->voiceTyping().shortcutMuteDelayTask, nullptr);
        // The generation was read before the report and must have moved on by exactly one, even
        // though the paused flag and the transition flag are both reset.
        EXPECT_EQ(scene.state->recording().recordingPauseGeneration, generation + 1);
        EXPECT_FALSE(scene.state->isRecordingPaused());
        EXPECT_FALSE(scene.state->isRecordingPauseTransitionInProgress());
        EXPECT_EQ(scene.state->recording().recordingActiveTimeline, RecordingActiveTimeline{});
        EXPECT_FALSE(scene.state->isRecording());
        EXPECT_EQ(scene.harness.recording.count(u"recording.restoreOutputAfterRecording"_s), 1);

        // The capture is cancelled on a later turn, and with it the
        // session's live preview.
        LivePreviewProbe preview(scene.harness, *scene.state);
        // Started after the report but before posted work runs. That the run still ends as
        // cancelled shows that the capture is cancelled on the later turn and not inside the
        // report.
        preview.startRun(scene.session);
        runPostedWork();
        EXPECT_EQ(preview.endReasons(scene.session), QStringList{u"cancelled"_s});
    }
}

// Only the session the report names is closed: a shortcut dictation that
// runs beside a failed trigger-key press keeps its own state.
TEST(VirevidStateStartFailures, aFailureLeavesTheOtherTriggersSessionAlone) {
    DictationScene scene(DictationScene::Trigger::fn);
    const QUuid shortcut = QUuid::createUuid();
    // The shortcut gets its own handle, as the scene's belongs to the trigger key. With a shared
    // one, the cancellation of the failed press could not be told from a cancellation of this one.
    const auto shortcutMute = std::make_shared<TaskHandle>();
    scene.state->voiceTyping().shortcutVoiceTypingSessionID = shortcut;
    scene.state->voiceTyping().shortcutRecordingInProgress = true;
    scene.state->voiceTyping().shortcutMuteDelayTask = shortcutMute;

    scene.state->voiceTyping().reportVoiceTypingStartFailure(scene.session, std::nullopt, u"recording_failed"_s, u"x"_s);

    EXPECT_EQ(scene.fn(), std::nullopt);
    EXPECT_EQ(scene.shortcut(), shortcut);
    EXPECT_TRUE(scene.state->voiceTyping().shortcutRecordingInProgress);
    EXPECT_EQ(scene.state->voiceTyping().shortcutMuteDelayTask, shortcutMute);
    EXPECT_FALSE(shortcutMute->isCancelled());
}

// A trigger-key press may still turn out to be part of a chord. Until its feedback has been
// presented, the failure is therefore kept back and the panel stays untouched.
TEST(VirevidStateStartFailures, aPresentedPressShowsTheFailureAtOnceElseTheChordCheckDecides) {
    for (const bool presented : {true, false}) {
        SCOPED_TRACE(presented ? "HUD presented" : "HUD not yet presented");
        DictationScene scene;
        // The press counts as presented when this ID equals the failing session; leaving it unset
        // gives the deferred case.
        if (presented)
            scene.state->voiceTyping().fnFeedbackPresentedSessionID = scene.session;
        LogCapture log;

        scene.state->voiceTyping().reportVoiceTypingStartFailure(scene.session, std::nullopt, u"permission_denied"_s,
                                                   u"microphone_permission"_s);

        const QString deferred = u"Voice Typing start failure outcome=permission_denied — HUD deferred to Fn chord check"_s;
        if (presented) {
            EXPECT_EQ(scene.harness.floatingRecorder.states, QList<FloatingRecorderState>{Kind::microphoneRequired});
            EXPECT_TRUE(scene.state->voiceTyping().pendingFnStartFailureHUD.isEmpty());
            // The end of the display is a point on the fake clock, 1.5 s after the report. The
            // deferred case leaves it empty, because nothing is visible yet.
            EXPECT_EQ(scene.state->voiceTyping().startFailureHUDVisibleUntil, scene.harness.clock.nowSeconds() + 1.5);
            EXPECT_FALSE(log.contains(deferred));
        } else {
            EXPECT_TRUE(scene.harness.floatingRecorder.states.isEmpty());
            // The state to show is parked under its session, so the chord check can find the
            // failure that belongs to its own press.
            ASSERT_TRUE(scene.state->voiceTyping().pendingFnStartFailureHUD.contains(scene.session));
            EXPECT_EQ(*scene.state->voiceTyping().pendingFnStartFailureHUD.value(scene.session),
                      FloatingRecorderState(Kind::microphoneRequired));
            EXPECT_EQ(scene.state->voiceTyping().startFailureHUDVisibleUntil, std::nullopt);
            EXPECT_TRUE(log.contains(deferred));
        }
        EXPECT_EQ(scene.hides(), 0);
    }
}

TEST(VirevidStateStartFailures, aShortcutFailureShowsAtOnceAndHidesAfterOneAndAHalfSeconds) {
    DictationScene scene(DictationScene::Trigger::shortcut);

    scene.state->voiceTyping().reportVoiceTypingStartFailure(std::nullopt, scene.session, u"recording_failed"_s,
                                               u"audio_unit_start_failed"_s);

    // A shortcut has no chord check to wait for, so the state is on the panel as soon as the
    // report returns.
    EXPECT_EQ(scene.harness.floatingRecorder.states, QList<FloatingRecorderState>{Kind::recordingStartFailed});
    // 1.4 s leaves the panel up, and the further 0.1 s reaches the 1.5 s limit, where exactly one
    // hide must come.
    scene.advance(1.4);
    EXPECT_EQ(scene.hides(), 0);
    scene.advance(0.1);
    EXPECT_EQ(scene.hides(), 1);
}

TEST(VirevidStateStartFailures, aModelUnavailableFailureShowsTheLoadInItsPhase) {
    DictationScene scene(DictationScene::Trigger::shortcut);
    scene.state->setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::firstOptimization);

    scene.state->voiceTyping().reportVoiceTypingStartFailure(std::nullopt, scene.session, u"model_unavailable"_s,
                                               u"model_not_loaded"_s);

    // The phase goes all the way from the state through the report to the panel;
    // theOutcomeDecidesTheFailureState checks only the mapping.
    EXPECT_EQ(scene.harness.floatingRecorder.states,
              (QList<FloatingRecorderState>{{Kind::modelLoading, ModelLoadDiagnosticPhase::firstOptimization}}));
}

// The panel belongs to whoever started since: the failure state stays.
TEST(VirevidStateStartFailures, theFailureStateStaysWhenANewerSessionOrRecordingOwnsThePanel) {
    enum class Newer { triggerKey, shortcut, ordinaryRecording };
    for (const Newer newer : {Newer::triggerKey, Newer::shortcut, Newer::ordinaryRecording}) {
        SCOPED_TRACE(static_cast<int>(newer));
        StateHarness harness;
        std::unique_ptr<VirevidState> state = harness.makeState();

        // Shown while no session or recording exists, so the owner that appears one second later
        // is certainly newer than the failure.
        state->voiceTyping().showStartFailureHUD(Kind::recordingStartFailed);
        harness.clock.advance(1.0);
        if (newer == Newer::triggerKey)
            state->voiceTyping().fnSessionID = QUuid::createUuid();
        if (newer == Newer::shortcut)
            state->voiceTyping().shortcutVoiceTypingSessionID = QUuid::createUuid();
        if (newer == Newer::ordinaryRecording)
            state->setRecording(true);
        // 1.0 + 0.5 s brings the hide check due. It has to look at who owns the panel at that
        // moment, not at who owned it when the failure was shown.
        harness.clock.advance(0.5);
        runPostedWork();

        // The complete call list holds the one show, so neither a hide nor a second show slipped
        // in.
        EXPECT_EQ(harness.floatingRecorder.calls(), QStringList{u"recorder.show"_s});
    }
}

TEST(VirevidStateStartFailures, theHideCheckOutlivedByNoStateDoesNothing) {
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    state->voiceTyping().showStartFailureHUD(Kind::microphoneRequired);
    // The hide check is still pending when the state goes. It comes due at 1.5 s below and must
    // notice that its state is gone before using it.
    state.reset();

    harness.clock.advance(1.5);
    runPostedWork();

    EXPECT_EQ(harness.floatingRecorder.calls().count(u"recorder.hide"_s), 0);
}

TEST(VirevidStateStartFailures, anOrdinaryStartFailureEndsTheRecordingAndHidesThePanel) {
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    state->setRecording(true);
    state->setRecordingPaused(true);
    const quint64 generation = state->recording().recordingPauseGeneration;

    // With neither ID the report concerns an ordinary recording: the recording is still ended and
    // the output restored, but the panel is hidden instead of showing a failure, and no
    // diagnostics event is written.
    state->voiceTyping().reportVoiceTypingStartFailure(std::nullopt, std::nullopt, u"recording_failed"_s, u"folder"_s);
    runPostedWork();

    EXPECT_FALSE(state->isRecording());
    EXPECT_FALSE(state->isRecordingPaused());
    EXPECT_EQ(state->recording().recordingPauseGeneration, generation + 1);
    EXPECT_EQ(harness.recording.count(u"recording.restoreOutputAfterRecording"_s), 1);
    EXPECT_EQ(harness.floatingRecorder.calls(), QStringList{u"recorder.hide"_s});
    EXPECT_TRUE(harness.voiceTypingDiagnostics.events.isEmpty());
    // There is no dictation session here, so no call that ends one as cancelled may appear either.
    EXPECT_FALSE(harness.calls().join(u'\n').contains(u",cancelled)"_s));
}

// A late failure of an old press must not tear down the newer recording.
TEST(VirevidStateStartFailures, aFailureOfAnExpiredSessionChangesNothing) {
    struct Case {
        const char* name;
        bool staleFn;
        bool staleShortcut;
        bool currentFn;
    };
    // The last row pairs the current press with a stale shortcut: one expired ID is enough to
    // reject the whole report, even though the other one is valid.
    const Case cases[] = {
        {"stale trigger-key press", true, false, false},
        {"stale shortcut", false, true, false},
        {"current press with a stale shortcut", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictationScene scene;
        const std::optional<QUuid> stale = QUuid::createUuid();
        const quint64 generation = scene.state->recording().recordingPauseGeneration;
        // Setting up the scene may already have made calls, so the list is compared with this copy
        // and not with an empty one.
        const QStringList callsBefore = scene.harness.calls();
        LogCapture log;

        scene.state->voiceTyping().reportVoiceTypingStartFailure(c.staleFn ? stale : (c.currentFn ? scene.fn() : std::nullopt),
                                                   c.staleShortcut ? stale : std::nullopt, u"recording_failed"_s,
                                                   u"x"_s);
        runPostedWork();

        EXPECT_EQ(log.lines(), QStringList{kExpiredLine});
        EXPECT_TRUE(scene.state->isRecording());
        EXPECT_EQ(scene.fn(), scene.session);
        EXPECT_EQ(scene.state->recording().currentRecordingVoiceTypingSessionID, scene.session);
        EXPECT_TRUE(scene.state->voiceTyping().fnKeyRecordingStarted);
        // A rejected report must leave the pending mute alive, because it belongs to the recording
        // that goes on.
        EXPECT_FALSE(scene.muteDelay->isCancelled());
        EXPECT_EQ(scene.state->recording().recordingPauseGeneration, generation);
        EXPECT_EQ(scene.harness.calls(), callsBefore);
        EXPECT_TRUE(scene.harness.voiceTypingDiagnostics.events.isEmpty());
    }
}

TEST(VirevidStateStartFailures, theDeviceKeyPrefersAKnownUID) {
    struct Case {
        std::optional<QString> uid;
        quint32 device;
        QString expected;
    };
    // An empty UID counts as unknown and falls back to the device number. That number is written
    // unsigned, so the largest one gives 4294967295 and not -1, and 0 is still a usable key.
    const Case cases[] = {
        {u"uid-usb-7"_s, 7, u"uid:uid-usb-7"_s},
        {u""_s, 7, u"id:7"_s},
        {std::nullopt, 0, u"id:0"_s},
        {std::nullopt, 4'294'967'295u, u"id:4294967295"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(RecordingState::audioDeviceKey(c.uid, c.device), c.expected);
    }
}

// The label tells the user when the silent microphone is the one they chose
// in the application rather than the automatic one.
TEST(VirevidStateStartFailures, theSilenceMessageNamesTheMicrophoneAndWhereItWasChosen) {
    const QString plain = u"USB Microphone is very quiet. Move closer or raise its input volume."_s;
    const QString chosen = u"USB Microphone (chosen in Murmurscribe's microphone setting) is very quiet. "
                           u"Move closer or raise its input volume."_s;
    const QString generic = u"No audio detected — check microphone"_s;
    struct Case {
        const char* name;
        AudioDeviceId device;
        QString selected;
        bool uidKnown;
        QString expected;
    };
    // The choice is recognised by UID alone: with the UID unknown, a setting of "7" does not match
    // device 7. Device 0, and device 8 with no name, cannot be named and get the general text.
    const Case cases[] = {
        {"automatic", 7, u"automatic"_s, true, plain},
        {"chosen in the app", 7, u"uid-usb-7"_s, true, chosen},
        {"another one chosen", 7, u"uid-other"_s, true, plain},
        {"chosen, UID unknown", 7, u"7"_s, false, plain},
        {"unknown device", 0, u"automatic"_s, true, generic},
        {"device without a name", 8, u"automatic"_s, true, generic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        std::unique_ptr<VirevidState> state = harness.makeState();
        state->setRecording(true);
        harness.floatingRecorder.visible = true;
        harness.recording.selectedMicrophone = c.selected;
        if (!c.uidKnown)
            harness.recording.deviceUIDs.remove(7);

        // Without a session the quiet notice is neither suppressed nor remembered, so each case
        // gets its toast.
        state->recording().handleSilenceDetected(AUHALSilenceCause::lowLevel, c.device, false, std::nullopt);

        EXPECT_EQ(harness.floatingRecorder.deviceToasts, QStringList{c.expected});
    }
}

TEST(VirevidStateStartFailures, aQuietMicrophoneIsToldOncePerFourHours) {
    DictationScene scene;
    scene.harness.floatingRecorder.visible = true;
    // A second microphone with its own UID and name, used below to show that the four hours are
    // counted per device.
    scene.harness.recording.deviceUIDs.insert(8, u"uid-desk-8"_s);
    scene.harness.recording.deviceNames.insert(8, u"Desk Mic"_s);
    const QString quiet = scene.usbMessage(AUHALSilenceCause::lowLevel);
    const double firstShown = scene.harness.clock.nowSeconds();
    LogCapture log;

    scene.alert(AUHALSilenceCause::lowLevel);
    EXPECT_EQ(scene.harness.floatingRecorder.deviceToasts, QStringList{quiet});
    // The window is stored under the device key with the time of the toast, while the explanation
    // is stored under the session: one outlasts the dictation, the other belongs to it.
    EXPECT_EQ(scene.state->recording().quietInputNoticeLastShown.value(kUSBKey), firstShown);
    EXPECT_EQ(scene.state->voiceTyping().quietInputExplanationBySession.value(scene.session),
              (QuietInputExplanation{kUSBKey, quiet}));

    // 14,399 s after the first toast, one second short of the window, so this alert is only
    // logged.
    scene.harness.clock.advance(kFourHours - 1);
    scene.alert(AUHALSilenceCause::lowLevel);
    EXPECT_EQ(log.lines(), QStringList{kSuppressedRecently});
    EXPECT_EQ(scene.harness.floatingRecorder.deviceToasts, QStringList{quiet});
    // A suppressed alert must not renew the time. If it did, a microphone that stays quiet would
    // keep pushing the window ahead and never be mentioned again.
    EXPECT_EQ(scene.state->recording().quietInputNoticeLastShown.value(kUSBKey), firstShown);
    EXPECT_TRUE(scene.state->voiceTyping().quietInputExplanationBySession.contains(scene.session)) << "still explains the dictation";

    scene.alert(AUHALSilenceCause::lowLevel, false, 8);
    EXPECT_EQ(scene.harness.floatingRecorder.deviceToasts.size(), 2) << "another microphone has its own window";
    // A session holds one explanation, and the latest quiet microphone replaces the one before it.
    EXPECT_EQ(scene.state->voiceTyping().quietInputExplanationBySession.value(scene.session).deviceKey, u"uid:uid-desk-8"_s);

    // Brings the total to exactly 14,400 s: the limit itself already allows the next toast, and
    // the window starts anew from there.
    scene.harness.clock.advance(1);
    scene.alert(AUHALSilenceCause::lowLevel);
    EXPECT_EQ(scene.harness.floatingRecorder.deviceToasts.size(), 3);
    EXPECT_EQ(scene.state->recording().quietInputNoticeLastShown.value(kUSBKey), firstShown + kFourHours);
    // Still one suppression, so neither the second microphone nor the alert at the limit was held
    // back.
    EXPECT_EQ(log.count(kSuppressedRecently), 1);
}

TEST(VirevidStateStartFailures, aQuietMicrophoneAfterSpeechIsNotToldButStillExplainsTheDictation) {
    DictationScene scene(DictationScene::Trigger::shortcut);
    scene.harness.floatingRecorder.visible = true;
    LogCapture log;

    scene.alert(AUHALSilenceCause::lowLevel, true);

    EXPECT_EQ(log.lines(), QStringList{kSuppressedAfterVoice});
    EXPECT_TRUE(scene.harness.floatingRecorder.calls().isEmpty());
    // The explanation is kept although the user saw nothing, so it is still there if the dictation
    // needs one.
    EXPECT_EQ(scene.state->voiceTyping().quietInputExplanationBySession.value(scene.session),
              (QuietInputExplanation{kUSBKey, scene.usbMessage(AUHALSilenceCause::lowLevel)}));
    // Only a toast that was shown starts the four hours, so the next quiet alert without speech
    // may still be told.
    EXPECT_TRUE(scene.state->recording().quietInputNoticeLastShown.isEmpty());
}

TEST(VirevidStateStartFailures, anotherCauseTakesTheQuietExplanationBackAndIsToldEveryTime) {
    DictationScene scene;
    scene.harness.floatingRecorder.visible = true;
    // Speech was detected, so this leaves an explanation but no toast; both toasts counted below
    // therefore come from the other cause.
    scene.alert(AUHALSilenceCause::lowLevel, true);
    ASSERT_TRUE(scene.state->voiceTyping().quietInputExplanationBySession.contains(scene.session));

    scene.alert(AUHALSilenceCause::exactZero);
    // The session's explanation is about a quiet input and no longer fits once the samples are
    // exactly zero, so it is removed and not replaced.
    EXPECT_FALSE(scene.state->voiceTyping().quietInputExplanationBySession.contains(scene.session));
    scene.alert(AUHALSilenceCause::exactZero);

    const QString zero = scene.usbMessage(AUHALSilenceCause::exactZero);
    // Two alerts without any time between them give two toasts: the four-hour limit applies to the
    // low-level cause alone, and this cause leaves no entry in it.
    EXPECT_EQ(scene.harness.floatingRecorder.deviceToasts, (QStringList{zero, zero}));
    EXPECT_TRUE(scene.state->recording().quietInputNoticeLastShown.isEmpty());
}

// A toast the panel did not show does not start the four hours.
TEST(VirevidStateStartFailures, aQuietToastThePanelRefusedIsToldAgain) {
    DictationScene scene;
    scene.harness.floatingRecorder.visible = true;
    // The panel is visible but not showing a recording, and in that condition it turns the toast
    // down.
    scene.harness.floatingRecorder.showsRecording = false;

    scene.alert(AUHALSilenceCause::lowLevel);
    EXPECT_TRUE(scene.state->recording().quietInputNoticeLastShown.isEmpty());

    scene.harness.floatingRecorder.showsRecording = true;
    // The clock has not moved since the refused toast, so this one can appear only because the
    // refusal left no time behind.
    scene.alert(AUHALSilenceCause::lowLevel);
    EXPECT_EQ(scene.harness.floatingRecorder.deviceToasts, QStringList{scene.usbMessage(AUHALSilenceCause::lowLevel)});
    EXPECT_TRUE(scene.state->recording().quietInputNoticeLastShown.contains(kUSBKey));
}

// No session of its own: the toast alone, without suppression or bookkeeping.
TEST(VirevidStateStartFailures, anAlertOutsideTheCurrentDictationIsToldAndNotRemembered) {
    for (const bool expiredSession : {false, true}) {
        SCOPED_TRACE(expiredSession ? "an ended dictation's alert" : "ordinary recording");
        StateHarness harness;
        std::unique_ptr<VirevidState> state = harness.makeState();
        state->setRecording(true);
        harness.floatingRecorder.visible = true;
        // A fresh ID matches no dictation of this state, and so stands for one that has already
        // ended.
        const std::optional<QUuid> session = expiredSession ? std::optional(QUuid::createUuid()) : std::nullopt;
        LogCapture log;

        // Within the current dictation both alerts would be silenced, the first for the detected
        // speech and the second only if a toast had just gone out. Here both must be shown.
        state->recording().handleSilenceDetected(AUHALSilenceCause::lowLevel, 7, true, session);
        state->recording().handleSilenceDetected(AUHALSilenceCause::lowLevel, 7, false, session);

        const QString quiet = silenceAlertMessage(AUHALSilenceCause::lowLevel, u"USB Microphone"_s, false);
        EXPECT_EQ(harness.floatingRecorder.deviceToasts, (QStringList{quiet, quiet}));
        EXPECT_TRUE(state->voiceTyping().quietInputExplanationBySession.isEmpty());
        EXPECT_TRUE(state->recording().quietInputNoticeLastShown.isEmpty());
        EXPECT_EQ(log.countStartingWith(u"[VoiceTypingSilence]"_s), 0);
    }
}

TEST(VirevidStateStartFailures, anAlertAfterTheRecordingEndedIsDropped) {
    DictationScene scene;
    scene.harness.floatingRecorder.visible = true;
    // Only the recording flag is lowered; the session IDs stay in place. The alerts therefore have
    // to be dropped because nothing records, not because their session is unknown.
    scene.state->setRecording(false);

    scene.alert(AUHALSilenceCause::lowLevel);
    scene.alert(AUHALSilenceCause::exactZero);

    // Neither cause may leave a trace: no toast, no explanation and no started window that would
    // silence the next recording's first notice.
    EXPECT_TRUE(scene.harness.floatingRecorder.calls().isEmpty());
    EXPECT_TRUE(scene.state->voiceTyping().quietInputExplanationBySession.isEmpty());
    EXPECT_TRUE(scene.state->recording().quietInputNoticeLastShown.isEmpty());
}

} // namespace start_failures_test
