// The close of a dictation that recording control cut short: what is pasted,
// the outcome logged, the dwell before the panel hides, and a newer
// session's state left alone.
#include "StateHarness.h"

#include "library/record/Message.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "voicetyping/VoiceTypingStreamingTextInserter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace interruption_outcome_test {

using Disposition = VoiceTypingLiveInsertionDisposition;
using Status = VoiceTypingInsertionResult::Status;

// One live session under test, held in the slot the constructor chooses. The default member
// initializers run before the constructor body, so the body can already use state and session.
struct InterruptedScene {
    // A true argument puts the session in the shortcut slot and leaves the fn fields as makeState
    // left them. Otherwise the session takes the fn slot, with a press time of 3.0 that the tests
    // later expect cleared or kept.
    explicit InterruptedScene(bool shortcut = false) {
        if (shortcut) {
            state->voiceTyping().shortcutVoiceTypingSessionID = session;
            state->voiceTyping().shortcutRecordingInProgress = true;
        } else {
            state->voiceTyping().fnSessionID = session;
            state->voiceTyping().fnKeyRecordingStarted = true;
            state->voiceTyping().fnKeyPressTime = 3.0;
        }
        // 4242 is the target that the paste request must carry as its dictationStartPID, which
        // shows that finishing reads this entry before removing it.
        state->voiceTyping().voiceTypingTargetPIDBySession.insert(session, 4242);
    }
    std::shared_ptr<Message> noteWith(const QString& text) const {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::fnQuick, std::nullopt);
        note->setText(text);
        return note;
    }
    int hides() const { return harness.floatingRecorder.calls().count(u"recorder.hide"_s); }
    int restores() const { return harness.recording.count(u"recording.restoreOutputAfterRecording"_s); }
    // Filtered to this scene's session, so a stage logged for another session does not show up
    // here.
    QStringList stages() const { return harness.voiceTypingDiagnostics.stages(session); }

    // Declared before state so that it is destroyed after it. The state is made by this harness
    // and the tests observe it through the harness's fakes.
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    const QUuid session = QUuid::createUuid();
};

TEST(VirevidStateInterruptionOutcome, theDispositionAndTheNoteDecideTheOutcome) {
    struct Case {
        const char* name;
        // An empty disposition means that no entry is put in that map, which stands for a session
        // without live typing from that engine.
        std::optional<Disposition> qwen;
        std::optional<Disposition> apple;
        // An empty optional passes a null note. That is a different case from a note whose text is
        // only blanks, though both end with the same stages and dwell.
        std::optional<QString> noteText;
        Status pasteResult;
        bool failed;
        QStringList stages;
        bool pasted;
        int dwellMs;
    };
    // The surrounding blanks are deliberate: the paste request must hold "hello there", so the
    // text has to be trimmed on the way.
    const QString usable = u"  hello there  "_s;
    const QStringList kPastedStages = {u"cleanup:started"_s, u"paste:started"_s, u"paste_issued:started"_s,
                                       u"input_completed:started"_s, u"completed:inserted_after_interruption"_s};
    // The dwell is 300 ms when the full text reached the target and 1200 ms when it was partial,
    // only copied, absent or from a failed session. A failed session logs no stages and pastes
    // nothing, even with usable text, but a completed live insertion still gives it the short
    // dwell.
    const Case cases[] = {
        {"live typing completed", std::nullopt, Disposition::completed, usable, Status::inserted, false,
         {u"cleanup:started"_s, u"completed:inserted_live_after_interruption"_s}, false, 300},
        {"partial text kept", std::nullopt, Disposition::partialTextPreserved, usable, Status::inserted, false,
         {u"cleanup:started"_s, u"completed:partial_text_preserved_after_interruption"_s}, false, 1200},
        {"atomic paste needed", std::nullopt, Disposition::fallbackToAtomicPaste, usable, Status::inserted, false,
         kPastedStages, true, 300},
        {"no live typing, pasted", std::nullopt, std::nullopt, usable, Status::inserted, false,
         kPastedStages, true, 300},
        {"no live typing, clipboard only", std::nullopt, std::nullopt, usable, Status::copiedButCouldNotPaste, false,
         {u"cleanup:started"_s, u"paste:started"_s, u"paste_fallback:copy_only:"_s,
          u"completed:copied_or_no_speech_after_interruption"_s},
         true, 1200},
        {"no note", std::nullopt, std::nullopt, std::nullopt, Status::inserted, false,
         {u"cleanup:started"_s, u"completed:copied_or_no_speech_after_interruption"_s}, false, 1200},
        {"unusable text", std::nullopt, std::nullopt, u"   "_s, Status::inserted, false,
         {u"cleanup:started"_s, u"completed:copied_or_no_speech_after_interruption"_s}, false, 1200},
        {"the Qwen3-ASR disposition decides", Disposition::partialTextPreserved, Disposition::completed, usable,
         Status::inserted, false,
         {u"cleanup:started"_s, u"completed:partial_text_preserved_after_interruption"_s}, false, 1200},
        {"failed session, live typing completed", std::nullopt, Disposition::completed, usable, Status::inserted,
         true, {}, false, 300},
        {"failed session with text", std::nullopt, std::nullopt, usable, Status::inserted, true, {}, false, 1200},
    };
    // Each case builds its own scene, so map entries, recorded calls and clock time cannot leak
    // from one row to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterruptedScene scene;
        VoiceTypingState& voice = scene.state->voiceTyping();
        if (c.qwen)
            voice.qwen3ASR17BLiveInsertionDispositionBySession.insert(scene.session, *c.qwen);
        if (c.apple)
            voice.appleSpeechLiveInsertionDispositionBySession.insert(scene.session, *c.apple);
        if (c.failed)
            voice.failedVoiceTypingSessionIDs.insert(scene.session);
        scene.harness.textInserter.result = {c.pasteResult, std::nullopt, u""_s};

        // The task is kept rather than awaited. A QCoro task starts running at the call, so the
        // stages, the paste and the cleanup can be checked straight away while it is suspended in
        // the dwell.
        QCoro::Task<void> finishing = voice.finishVoiceTypingAfterInterruption(
            scene.session, c.noteText ? scene.noteWith(*c.noteText) : nullptr);

        EXPECT_EQ(scene.stages(), c.stages);
        // Fatal on mismatch because front() below needs a non-empty list. A failure here leaves
        // the whole test, so later rows do not run.
        ASSERT_EQ(scene.harness.textInserter.requests.size(), c.pasted ? 1 : 0);
        if (c.pasted) {
            EXPECT_EQ(scene.harness.textInserter.requests.front().text, u"hello there"_s);
            EXPECT_EQ(scene.harness.textInserter.requests.front().dictationStartPID, 4242);
        }
        // The session's records must be gone whichever way the case ended, including those for a
        // disposition that was present but not the deciding one.
        EXPECT_FALSE(voice.qwen3ASR17BLiveInsertionDispositionBySession.contains(scene.session));
        EXPECT_FALSE(voice.appleSpeechLiveInsertionDispositionBySession.contains(scene.session));
        EXPECT_FALSE(voice.voiceTypingTargetPIDBySession.contains(scene.session));
        EXPECT_FALSE(voice.failedVoiceTypingSessionIDs.contains(scene.session));
        EXPECT_EQ(voice.fnSessionID, std::nullopt);
        EXPECT_FALSE(voice.fnKeyRecordingStarted);
        EXPECT_EQ(voice.fnKeyPressTime, std::nullopt);
        // Output is restored exactly once, and before the clock moves, so it does not wait for the
        // panel to hide.
        EXPECT_EQ(scene.restores(), 1);

        // Stops one millisecond short of the dwell, for example 299 of 300, where the panel must
        // still show and the task must be pending. The last millisecond then triggers both, which
        // pins the exact length.
        scene.harness.clock.advance(std::chrono::milliseconds(c.dwellMs - 1));
        runPostedWork();
        EXPECT_EQ(scene.hides(), 0);
        EXPECT_FALSE(finishing.isReady());
        scene.harness.clock.advance(std::chrono::milliseconds(1));
        runPostedWork();
        EXPECT_EQ(scene.hides(), 1);
        EXPECT_TRUE(finishing.isReady());
    }
}

// Recording control may hand back a session that a newer press or shortcut
// has already replaced: only its records go.
TEST(VirevidStateInterruptionOutcome, aSessionNoLongerCurrentIsOnlyCleanedUp) {
    InterruptedScene scene;
    VoiceTypingState& voice = scene.state->voiceTyping();
    // The scene's own session stays current in the fn slot, while this one exists only as a target
    // entry and a failed mark.
    const QUuid old = QUuid::createUuid();
    voice.voiceTypingTargetPIDBySession.insert(old, 7);
    voice.failedVoiceTypingSessionIDs.insert(old);

    runTask(voice.finishVoiceTypingAfterInterruption(old, scene.noteWith(u"hello"_s)));

    EXPECT_FALSE(voice.voiceTypingTargetPIDBySession.contains(old));
    // Checks the events of every session, since stages() would look only at the scene's session
    // and miss anything logged for the old one.
    EXPECT_TRUE(scene.harness.voiceTypingDiagnostics.events.isEmpty());
    EXPECT_TRUE(scene.harness.textInserter.requests.isEmpty());
    EXPECT_EQ(voice.fnSessionID, scene.session);
    EXPECT_TRUE(voice.fnKeyRecordingStarted);
    EXPECT_EQ(voice.fnKeyPressTime, 3.0);
    EXPECT_EQ(scene.restores(), 0);
    // Moves time on so that a hide wrongly left waiting for the old session would show up here.
    scene.harness.clock.advance(2.0);
    runPostedWork();
    EXPECT_EQ(scene.hides(), 0);
}

// A shortcut opened while the paste ran keeps its slots, its output mute
// and its panel.
TEST(VirevidStateInterruptionOutcome, aSessionOpenedDuringThePasteKeepsItsState) {
    // The interrupted session uses the shortcut slot because the newer one will take the fn slot,
    // so clearing one can be told apart from clearing the other.
    InterruptedScene scene(true);
    VoiceTypingState& voice = scene.state->voiceTyping();
    const QUuid newer = QUuid::createUuid();
    // Runs from inside the fake insertion, after the session was accepted as current but before
    // its final cleanup. Ownership therefore has to be judged again after the paste.
    scene.harness.textInserter.onInsert = [&] {
        voice.fnSessionID = newer;
        voice.fnKeyRecordingStarted = true;
        voice.fnKeyPressTime = 9.0;
    };

    QCoro::Task<void> finishing = voice.finishVoiceTypingAfterInterruption(scene.session, scene.noteWith(u"hi"_s));

    // The interrupted session still logs its own outcome, although a newer one has started
    // meanwhile.
    EXPECT_EQ(scene.stages().constLast(), u"completed:inserted_after_interruption"_s);
    EXPECT_EQ(voice.shortcutVoiceTypingSessionID, std::nullopt);
    EXPECT_EQ(voice.fnSessionID, newer);
    EXPECT_TRUE(voice.fnKeyRecordingStarted);
    EXPECT_EQ(voice.fnKeyPressTime, 9.0);
    EXPECT_EQ(scene.restores(), 0);
    // The task still finishes once the dwell has passed; only the hide is skipped, because the
    // panel now belongs to the newer session.
    scene.harness.clock.advance(2.0);
    runPostedWork();
    EXPECT_TRUE(finishing.isReady());
    EXPECT_EQ(scene.hides(), 0);
}

} // namespace interruption_outcome_test
