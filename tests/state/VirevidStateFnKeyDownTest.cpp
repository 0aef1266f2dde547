// The trigger key's press: the refusals in their order, the chord deferral
// of an Fn press's feedback and the delayed output mute.
#include "FnKeySessionScene.h"

#include "state/hud/FloatingRecorderControl.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using PanelKind = FloatingRecorderState::Kind;

// The reason code of the one blocked start the diagnostics were given; none
// when there was none.
std::optional<QString> fnKeyDownBlockedReason(const FakeVoiceTypingDiagnostics& diagnostics) {
    std::optional<QString> reason;
    for (const FakeVoiceTypingDiagnostics::Event& event : diagnostics.events) {
        if (event.finished && event.outcome == u"blocked")
            reason = event.errorCode;
    }
    return reason;
}

using FnKeyDownArrangement = std::function<void(VirevidState&, StateHarness&)>;

// A state of its own for each case, with the model loaded unless the case
// says otherwise, pressed once with a trigger other than Fn.
std::unique_ptr<VirevidState> pressedFnKeyDownState(StateHarness& h, const FnKeyDownArrangement& arrange) {
    std::unique_ptr<VirevidState> s = h.makeState();
    s->setModelLoaded(true);
    arrange(*s, h);
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
    runTask(s->voiceTyping().handleFnKeyDown(1, false, 0));
    return s;
}

} // namespace

class FnKeyDown : public FnKeySessionScene {};

// The first check that applies decides; only the first three leave a
// blocked-start record; a non-Fn trigger shows its panel at once.
TEST_F(FnKeyDown, refusesInOrderWithItsRecordLineAndPanel) {
    struct Case {
        const char* name;
        FnKeyDownArrangement arrange;
        std::optional<QString> reason;
        QString line;
        QList<PanelKind> panels;
    };
    const QUuid older = QUuid::createUuid();
    const Case cases[] = {
        {"no accessibility, no model, transcribing",
         [](VirevidState& s, StateHarness& h) {
             h.accessibilityTrust.trusted = false;
             h.accessibility.refreshPermission();
             s.setModelLoaded(false);
             s.setTranscribing(true);
         },
         u"accessibility_denied_at_key_down"_s, u"FnKeyMonitor: Accessibility permission not granted"_s,
         {PanelKind::accessibilityRequired}},
        {"no model while transcribing", [](VirevidState& s, StateHarness&) {
             s.setModelLoaded(false);
             s.setTranscribing(true);
         },
         u"model_not_ready_at_key_down"_s, u"FnKeyMonitor: Model not loaded yet, showing loading message"_s,
         {PanelKind::modelLoading}},
        {"transcribing while the shortcut records", [](VirevidState& s, StateHarness&) {
             s.setTranscribing(true);
             s.voiceTyping().shortcutRecordingInProgress = true;
         },
         u"transcription_busy_at_key_down"_s, u"FnKeyMonitor: Transcription in progress, Fn key blocked"_s,
         {PanelKind::busy}},
        {"shortcut records", [](VirevidState& s, StateHarness&) { s.voiceTyping().shortcutRecordingInProgress = true; },
         std::nullopt, u"FnKeyMonitor: Ignoring Fn press — global shortcut recording in progress"_s, {}},
        {"a note recording runs", [](VirevidState& s, StateHarness&) { s.setRecording(true); }, std::nullopt,
         u"FnKeyMonitor: Ignoring Fn press — another recorder owns the microphone"_s, {PanelKind::busy}},
        {"an older session finishes",
         [older](VirevidState& s, StateHarness&) {
             s.voiceTyping().fnSessionID = older;
             s.voiceTyping().fnKeyRecordingStarted = true;
             s.voiceTyping().fnPressOpenedSession = true;
         },
         std::nullopt, u"FnKeyMonitor: Fn press produced no recording — isRecording=false, fnKeyRecordingStarted=true"_s,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness h;
        LogCapture lines;
        std::unique_ptr<VirevidState> s = pressedFnKeyDownState(h, c.arrange);

        EXPECT_EQ(fnKeyDownBlockedReason(h.voiceTypingDiagnostics), c.reason);
        EXPECT_TRUE(lines.contains(c.line));
        EXPECT_EQ(h.floatingRecorder.shownStates, c.panels);
        EXPECT_FALSE(s->voiceTyping().fnPressOpenedSession);
        EXPECT_EQ(h.auhal->calls().count(u"auhal.startRecording"_s), 0);
        const std::optional<QUuid> expectedSession =
            s->voiceTyping().fnKeyRecordingStarted ? std::optional<QUuid>(older) : std::nullopt;
        EXPECT_EQ(s->voiceTyping().fnSessionID, expectedSession);
    }
}

TEST_F(FnKeyDown, refusalPanelsHideAfterTheirOwnTimes) {
    struct Case {
        const char* name;
        FnKeyDownArrangement arrange;
        double hideAfter;
    };
    const Case cases[] = {
        {"accessibility", [](VirevidState&, StateHarness& h) {
             h.accessibilityTrust.trusted = false;
             h.accessibility.refreshPermission();
         }, 1.5},
        {"busy", [](VirevidState& s, StateHarness&) { s.setTranscribing(true); }, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness h;
        std::unique_ptr<VirevidState> s = pressedFnKeyDownState(h, c.arrange);
        h.clock.advance(c.hideAfter - 0.01);
        settle();
        EXPECT_FALSE(h.floatingRecorder.calls().contains(u"recorder.hide"_s));
        h.clock.advance(0.02);
        settle();
        EXPECT_TRUE(h.floatingRecorder.calls().contains(u"recorder.hide"_s));
    }
}

// The recording starts at once; its panel waits for the chord grace, and
// a chord within it keeps the panel away.
TEST_F(FnKeyDown, anFnPressShowsItsRecordingPanelOnlyAfterTheChordGrace) {
    useFnTrigger();
    pressTrigger();
    ASSERT_TRUE(fnSessionOpen());
    EXPECT_EQ(harness.auhal->calls().count(u"auhal.startRecording"_s), 1);
    EXPECT_TRUE(harness.floatingRecorder.shownStates.isEmpty());
    advance(0.16);
    EXPECT_EQ(harness.floatingRecorder.shownStates, QList<PanelKind>{PanelKind::recording});
    EXPECT_EQ(state->voiceTyping().fnFeedbackPresentedSessionID, state->voiceTyping().fnSessionID);
}

TEST_F(FnKeyDown, aChordWithinTheGraceSuppressesTheRecordingPanel) {
    useFnTrigger();
    pressTrigger();
    ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
    advance(0.05);
    typeLetterWithFn();
    advance(0.2);
    EXPECT_TRUE(log.contains(u"FnKeyMonitor: recording feedback suppressed — Fn chord within 150ms"_s));
    EXPECT_FALSE(harness.floatingRecorder.shownStates.contains(PanelKind::recording));
    EXPECT_FALSE(fnSessionOpen());
}

// The output is muted 0.65 s after the start, unless the key went up
// first or the recording is being stopped by then: nothing would restore a
// mute made after the release's or the stop's unmute.
class FnKeyDownMute : public FnKeySessionScene {
protected:
    int mutesOfPress(double releaseAfter, bool stoppedElsewhereAtOnce) {
        state->setUseAUHALRecorder(true);
        pressTrigger();
        EXPECT_TRUE(spinUntil([&] { return state->isRecording(); }));
        // The stop waits, so the session stays open past the mute delay.
        harness.auhal->stopHold.arm();
        if (stoppedElsewhereAtOnce)
            RecordingState::toggleRecordDetached(state.get(), false, std::nullopt, std::nullopt, false, false);
        if (releaseAfter > 0) {
            advance(releaseAfter);
            releaseTrigger();
        }
        advance(1.0);
        const int mutes = recordingCalls(u"recording.muteOutputForRecording"_s);
        harness.auhal->stopHold.release();
        advance(2.0);
        return mutes;
    }
};

TEST_F(FnKeyDownMute, mutesWhileTheKeyIsHeldPastTheDelay) { EXPECT_EQ(mutesOfPress(0, false), 1); }

TEST_F(FnKeyDownMute, doesNotMuteAfterAnEarlyRelease) { EXPECT_EQ(mutesOfPress(0.3, false), 0); }

TEST_F(FnKeyDownMute, doesNotMuteWhileAStopIsUnderWay) { EXPECT_EQ(mutesOfPress(0, true), 0); }

// A start that fails while the recording feedback still waits holds its
// failure panel back: shown once the press proves no chord, dropped when it
// was one.
TEST_F(FnKeyDown, aStartFailureDuringTheChordGraceWaitsForTheChordCheck) {
    struct Case {
        const char* name;
        bool chord;
        QString line;
        bool failurePanel;
    };
    const Case cases[] = {
        {"no chord", false, u"FnKeyMonitor: recording feedback skipped — session ended during chord deferral"_s, true},
        {"chord", true, u"FnKeyMonitor: start failure HUD suppressed — press was an Fn chord / superseded"_s, false},
    };
    useFnTrigger();
    state->setUseAUHALRecorder(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness.floatingRecorder.shownStates.clear();
        log.clear();
        harness.auhal->startError = std::make_exception_ptr(std::runtime_error("no device"));
        pressTrigger();
        ASSERT_FALSE(fnSessionOpen());
        EXPECT_TRUE(harness.floatingRecorder.shownStates.isEmpty());
        if (c.chord)
            typeLetterWithFn();
        advance(0.2);
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_FALSE(harness.floatingRecorder.shownStates.contains(PanelKind::recording));
        EXPECT_EQ(harness.floatingRecorder.shownStates.contains(PanelKind::recordingStartFailed), c.failurePanel);
        EXPECT_TRUE(state->voiceTyping().pendingFnStartFailureHUD.isEmpty());
        releaseTrigger();
        advance(2.0);
    }
}

// One latency trace runs from the tap's press to the recording's start: the
// key handler's and recording control's lines appear in order, and nothing
// is traced once the recording runs.
TEST_F(FnKeyDown, aPressTracesItsLatencyUntilTheRecordingRuns) {
    pressTrigger();
    ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
    settle();
    QStringList labels;
    for (const QString& line : log.lines()) {
        if (line.startsWith(u"[FnLatency]"_s))
            labels.append(line.section(u"ms  "_s, 1));
    }
    const QStringList expectedInOrder{u"onFnKeyDown callback entered"_s, u"toggleRecord entered (start branch)"_s,
                                      u"inner Task started"_s, u"isRecording = true (END)"_s};
    qsizetype from = 0;
    for (const QString& expected : expectedInOrder) {
        const qsizetype at = labels.indexOf(expected, from);
        EXPECT_GE(at, from) << expected.toStdString() << " in " << labels.join(u" | "_s).toStdString();
        from = std::max(at, from);
    }
    EXPECT_EQ(labels.last(), u"isRecording = true (END)"_s);
    EXPECT_TRUE(harness.latencyTrace.isFinished());
}
