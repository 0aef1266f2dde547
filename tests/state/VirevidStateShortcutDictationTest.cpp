// The toggle-recording shortcut's dictation over the fake recorders: presses
// refused by what already runs, the start with its delayed output mute, and
// the stop that closes the session.
#include "LivePreviewProbe.h"
#include "RecordingScene.h"

#include "ScriptedDictationTranscriber.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"

using namespace Qt::Literals::StringLiterals;

namespace shortcut_dictation_test {

using Kind = FloatingRecorderState::Kind;

// A press is split in two: press() launches the toggle and settles what can run at once, and
// finishPress() moves the fake clock until the toggle reports done. Between the two, a test can
// inspect a toggle that is still waiting.
class ShortcutDictation : public RecordingScene {
protected:
    void SetUp() override { makeState(); }

    VoiceTypingState& voice() { return state->voiceTyping(); }
    void press() {
        // The running toggle is kept in a member so that it outlives this call. A later press
        // starts its own toggle first and only then drops the earlier one.
        pressing = std::make_unique<Started>(voice().toggleRecordWithTyping());
        settle();
    }
    void advance(std::chrono::milliseconds step) {
        harness.clock.advance(step);
        settle();
    }
    int calls(const QString& call) const { return harness.recorder.calls().count(call); }
    int hides() const { return harness.floatingRecorder.calls().count(u"recorder.hide"_s); }
    // Moves the fake clock until the press has been handled.
    void finishPress() {
        // The done check comes before the step, so a press that has already finished leaves the
        // clock where it is; otherwise fake time moves on by 50 ms a turn. A failed assertion
        // leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(spinUntil([&] {
            if (pressing->done)
                return true;
            harness.clock.advance(0.05);
            return false;
        }));
    }

    std::unique_ptr<Started> pressing;
};

TEST_F(ShortcutDictation, aPressIsRefusedByWhatAlreadyRuns) {
    // An empty line skips the log check, while a missing blockedReason or panel demands that no
    // event or panel state appears at all. hideAfterMs counts only together with a panel.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString line;
        std::optional<QString> blockedReason;
        std::optional<Kind> panel;
        int hideAfterMs;
    };
    const Case cases[] = {
        {"a stop is under way", [this] { state->recording().recordingStopInProgress = true; },
         u"toggleRecordWithTyping: Ignoring duplicate event while stop is in progress"_s, std::nullopt, std::nullopt,
         0},
        {"a shortcut start is still under way", [this] { voice().shortcutRecordingInProgress = true; },
         QString(), std::nullopt, std::nullopt, 0},
        {"a recording of the main window runs", [this] { startOrdinary(); },
         u"toggleRecordWithTyping: Ignoring stop \u2014 recording not owned by shortcut"_s, std::nullopt,
         std::nullopt, 0},
        {"the trigger key holds a session", [this] { voice().fnKeyRecordingStarted = true; },
         u"toggleRecordWithTyping: Ignoring shortcut \u2014 Fn recording in progress"_s, std::nullopt, std::nullopt,
         0},
        {"the model is not loaded", [this] { state->setModelLoaded(false); }, QString(),
         u"model_not_ready_at_key_down"_s, Kind::modelLoading, 1500},
        {"a transcription runs", [this] { state->setTranscribing(true); }, QString(),
         u"transcription_busy_at_key_down"_s, Kind::busy, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh state, so a flag set for one case cannot refuse the press of the
        // next. The lambdas look up the state when they are called and therefore arrange the new
        // one.
        makeState();
        c.arrange();
        // Sampled after arrange(), because some cases set these values themselves. A refused press
        // has to leave them as found, which is not the same as false: with a shortcut start under
        // way, the in-progress flag stays true.
        const bool wasRecording = state->isRecording();
        const bool wasInProgress = voice().shortcutRecordingInProgress;
        harness.floatingRecorder.shownStates.clear();
        harness.voiceTypingDiagnostics.events.clear();
        harness.recorder.clear();
        log.clear();

        // The panel's call list is not cleared above, so hides are compared with this count and
        // not with zero.
        const int hidesBefore = hides();
        press();
        EXPECT_TRUE(pressing->done) << "a refused press waits for nothing";

        if (!c.line.isEmpty()) {
            EXPECT_EQ(log.countStartingWith(c.line), 1);
        }
        EXPECT_EQ(state->isRecording(), wasRecording);
        EXPECT_EQ(voice().shortcutRecordingInProgress, wasInProgress);
        EXPECT_EQ(voice().shortcutVoiceTypingSessionID, std::nullopt);
        if (c.blockedReason) {
            ASSERT_EQ(harness.voiceTypingDiagnostics.events.size(), 1);
            EXPECT_EQ(harness.voiceTypingDiagnostics.events.front().errorCode, *c.blockedReason);
            EXPECT_EQ(harness.voiceTypingDiagnostics.events.front().outcome, u"blocked"_s);
        } else {
            EXPECT_TRUE(harness.voiceTypingDiagnostics.events.isEmpty());
        }
        if (c.panel) {
            ASSERT_EQ(harness.floatingRecorder.shownStates.size(), 1);
            EXPECT_EQ(harness.floatingRecorder.shownStates.front(), *c.panel);
            // Brackets the hide to the millisecond: for 1500, nothing may be hidden at 1499, and
            // exactly one hide must follow at 1500.
            advance(std::chrono::milliseconds(c.hideAfterMs - 1));
            EXPECT_EQ(hides(), hidesBefore);
            advance(std::chrono::milliseconds(1));
            EXPECT_EQ(hides(), hidesBefore + 1);
        } else {
            EXPECT_TRUE(harness.floatingRecorder.shownStates.isEmpty());
        }
        // The main-window case is still recording here, and is stopped before the next pass
        // replaces its state.
        if (state->isRecording())
            stop();
    }
}

// The first press opens a session and records; its output is muted 0.5 s
// after the start returned, and the second press restores it, stops and
// closes the session once the dwell has passed.
TEST_F(ShortcutDictation, theFirstPressStartsAndTheSecondStopsAndClosesTheSession) {
    press();
    finishPress();
    ASSERT_TRUE(state->isRecording());
    ASSERT_TRUE(voice().shortcutVoiceTypingSessionID);
    const QUuid session = *voice().shortcutVoiceTypingSessionID;
    EXPECT_TRUE(voice().shortcutRecordingInProgress);
    EXPECT_EQ(state->recording().currentRecordingVoiceTypingSessionID, session);
    EXPECT_EQ(harness.floatingRecorder.shownStates.front(), Kind::recording);
    // The start has returned but its mute is still pending, so the count must be zero until the
    // half second below has passed.
    EXPECT_EQ(calls(u"recording.muteOutputForRecording"_s), 0);
    advance(std::chrono::milliseconds(500));
    EXPECT_EQ(calls(u"recording.muteOutputForRecording"_s), 1);
    // The preview run carries the session's ID, so the reason it ends with shows how the second
    // press closed it: a normal release gives key_up, not cancelled.
    LivePreviewProbe preview(harness, *state);
    preview.startRun(session);

    // A press while the second toggle stops is a duplicate.
    const int restoresBefore = calls(u"recording.restoreOutputAfterRecording"_s);
    press();
    // Checked before finishPress() moves the clock: the restore, both release stages and the
    // preview's end belong to the first part of the stop and must not wait for the dwell.
    EXPECT_GE(calls(u"recording.restoreOutputAfterRecording"_s), restoresBefore + 1);
    const QStringList stages = harness.voiceTypingDiagnostics.stages(session);
    EXPECT_TRUE(stages.contains(u"released:started"_s));
    EXPECT_TRUE(stages.contains(u"release_handled:started"_s));
    EXPECT_EQ(preview.endReasons(session), QStringList{u"key_up"_s});
    finishPress();

    EXPECT_FALSE(state->isRecording());
    EXPECT_EQ(voice().shortcutVoiceTypingSessionID, std::nullopt);
    EXPECT_FALSE(voice().shortcutRecordingInProgress);
    EXPECT_FALSE(voice().failedVoiceTypingSessionIDs.contains(session));
    EXPECT_GE(hides(), 1);
}

// A start that outlasts its session (a slow microphone, a stop meanwhile)
// must not mute the output afterwards: nothing would restore it.
TEST_F(ShortcutDictation, theOutputStaysUnmutedWhenTheSessionEndedBeforeTheMute) {
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
    };
    const Case cases[] = {
        {"the session was closed", [this] {
             voice().shortcutVoiceTypingSessionID.reset();
             voice().shortcutRecordingInProgress = false;
         }},
        {"a stop is under way", [this] { state->recording().recordingStopInProgress = true; }},
        {"a newer session took over", [this] {
             // The in-progress flag stays true here and only the ID changes, so a mute that looked
             // at the flag alone would wrongly go ahead.
             voice().shortcutVoiceTypingSessionID = QUuid::createUuid();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeState();
        harness.recorder.clear();
        press();
        finishPress();
        ASSERT_TRUE(state->isRecording());
        c.meanwhile();
        // The mute is due at 500 ms, so a count of zero at 600 ms means that it was dropped and is
        // not merely late.
        advance(std::chrono::milliseconds(600));
        EXPECT_EQ(calls(u"recording.muteOutputForRecording"_s), 0);
        // In the second case the flag was set by hand with no stop behind it, so it is cleared
        // before the real stop.
        state->recording().recordingStopInProgress = false;
        stop();
    }
}

TEST_F(ShortcutDictation, aMeetingRecordingKeepsTheOutputUnmuted) {
    harness.meetings.capturing = true;
    press();
    finishPress();
    advance(std::chrono::milliseconds(500));
    EXPECT_EQ(calls(u"recording.muteOutputForRecording"_s), 0);
    // The log line proves that the delayed mute came due and was skipped; a zero count alone would
    // also fit a mute that was never scheduled.
    EXPECT_EQ(log.countStartingWith(u"toggleRecordWithTyping: skipping system mute \u2014 meeting recording active"_s),
              1);
    stop();
}

// A shortcut dictation that becomes text: the second press delivers it, and
// the session closes after the dwell its outcome asks for.
class ShortcutDictationDelivery : public ShortcutDictation {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"sox"_s);
        // The base set-up has to run first, since it creates the state that the transcriber is
        // loaded into.
        ShortcutDictation::SetUp();
        ASSERT_TRUE(transcriber.load(harness, *state));
    }
    ScriptedDictationTranscriber transcriber;
};

TEST_F(ShortcutDictationDelivery, theDeliveredTextDecidesTheOutcomeAndTheDwell) {
    struct Case {
        VoiceTypingInsertionResult::Status status;
        const char* outcome;
        std::chrono::milliseconds dwell;
    };
    const Case cases[] = {{VoiceTypingInsertionResult::Status::inserted, "inserted", std::chrono::milliseconds(300)},
                          {VoiceTypingInsertionResult::Status::copiedButCouldNotPaste, "copied_or_no_speech",
                           std::chrono::milliseconds(1200)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        // Both cases share one state and inserter. A request left from the first pass would end
        // the wait below at once and be checked in place of the new one.
        harness.textInserter.requests.clear();
        harness.textInserter.result.status = c.status;
        press();
        finishPress();
        ASSERT_TRUE(voice().shortcutVoiceTypingSessionID);
        const QUuid session = *voice().shortcutVoiceTypingSessionID;
        // Three seconds of speech go into the recording's own file, and the clock then moves by
        // the same three seconds so that the recorded time matches the audio.
        ASSERT_TRUE(ScriptedDictationTranscriber::speakInto(state->recording().recordedFile->toLocalFile(), 3.0));
        advance(std::chrono::milliseconds(3000));
        press();
        // This wait leaves the fake clock alone, so the dwell cannot run out while the
        // transcription is still working.
        ASSERT_TRUE(spinUntil([&] { return !harness.textInserter.requests.isEmpty(); }, std::chrono::seconds(60)));
        settle();
        EXPECT_EQ(harness.textInserter.requests.front().text, u"Hello there."_s);
        // Looks 50 ms before and 50 ms after the dwell: for 300 ms the session is still open at
        // 250 and closed by 350; for 1200 ms the two points are 1150 and 1250.
        advance(c.dwell - std::chrono::milliseconds(50));
        EXPECT_EQ(voice().shortcutVoiceTypingSessionID, session);
        advance(std::chrono::milliseconds(100));
        finishPress();
        EXPECT_EQ(voice().shortcutVoiceTypingSessionID, std::nullopt);
        EXPECT_FALSE(voice().shortcutRecordingInProgress);
        QString closed;
        // Events of both passes pile up in the list, so the closing one is picked by session.
        for (const FakeVoiceTypingDiagnostics::Event& event : harness.voiceTypingDiagnostics.events) {
            if (event.finished && event.sessionID == session)
                closed = event.outcome;
        }
        EXPECT_EQ(closed, QString::fromLatin1(c.outcome));
    }
}

} // namespace shortcut_dictation_test
