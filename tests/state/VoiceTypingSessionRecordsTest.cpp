/*
 * Exercises the records that voice typing keeps per session, keyed by session id or, for notes, by
 * message id. A StateHarness supplies settings, running applications, a clipboard, live inserters
 * and diagnostics; a test arranges these, makes a state from them, calls the voice-typing methods
 * and then reads back both the state's own containers and what the harness collected. The tests go
 * from the check that a session is still current, through binding notes and starting a session, to
 * a press that is refused before a session exists.
 */
#include "state/voicetyping/VoiceTypingState.h"

#include "StateHarness.h"
#include "library/record/Message.h"
#include "state/recording/RecordingState.h"
#include "audio/VoiceTypingTailPolicy.h"
#include "models/VirevidModel.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "voicetyping/VoiceTypingDiagnostics.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Makes a note under a fresh id, so notes of one source type stay distinct in the map keyed by
// message id. Ownership is shared: a flag changed through the test's pointer is seen by the lookup
// in the state.
std::shared_ptr<Message> makeSessionNote(MessageSourceType source, bool deleted = false) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, source, std::nullopt);
    note->setIsDeleted(deleted);
    return note;
}

} // namespace

// Each given id is compared with its own slot only.
TEST(VoiceTypingSessionRecords, sessionIsCurrentOnlyWhileEachGivenIdHoldsItsSlot) {
    // Declared before the state and so destroyed after it, since locals go in reverse order. Keep
    // that order in new tests, because the state works with the harness's members.
    StateHarness harness;
    auto state = harness.makeState();
    VoiceTypingState& voiceTyping = state->voiceTyping();
    const QUuid fn = QUuid::createUuid();
    const QUuid shortcut = QUuid::createUuid();
    struct Case {
        const char* name;
        // Empty braces in a row mean an empty optional. A given id left empty puts no condition on
        // its slot, which is why busy slots still count as current when neither id is given.
        std::optional<QUuid> fnSlot, shortcutSlot, fnGiven, shortcutGiven;
        bool expected;
    };
    // The rows with an id in the wrong slot would catch a lookup that accepts a match in either
    // one. In the last row the trigger id matches but the shortcut slot holds a newly made id, so
    // the answer is false: both conditions must hold.
    const Case cases[] = {
        {"no ids, empty slots", {}, {}, {}, {}, true},
        {"no ids, busy slots", fn, shortcut, {}, {}, true},
        {"trigger id against an empty slot", {}, {}, fn, {}, false},
        {"trigger id in its slot", fn, {}, fn, {}, true},
        {"trigger id found only in the shortcut slot", {}, fn, fn, {}, false},
        {"shortcut id in its slot", {}, shortcut, {}, shortcut, true},
        {"shortcut id found only in the trigger slot", shortcut, {}, {}, shortcut, false},
        {"both in their slots", fn, shortcut, fn, shortcut, true},
        {"one of two replaced", fn, QUuid::createUuid(), fn, shortcut, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both slots are written for each row, empty ones included, so the shared state carries
        // nothing over from the row before.
        voiceTyping.fnSessionID = c.fnSlot;
        voiceTyping.shortcutVoiceTypingSessionID = c.shortcutSlot;
        EXPECT_EQ(voiceTyping.isVoiceTypingSessionCurrent(c.fnGiven, c.shortcutGiven), c.expected);
    }
}

// Only dictation notes are bound, to the given session or else to the one
// whose recording runs; a note in the recycle bin is no longer found.
TEST(VoiceTypingSessionRecords, bindsDictationNotesAndFindsThemUntilRecycled) {
    StateHarness harness;
    auto state = harness.makeState();
    VoiceTypingState& voiceTyping = state->voiceTyping();
    const QUuid session = QUuid::createUuid();
    const QUuid running = QUuid::createUuid();
    const auto dictation = makeSessionNote(MessageSourceType::fnQuick);
    const auto fromRecording = makeSessionNote(MessageSourceType::fnQuick);
    const auto recorded = makeSessionNote(MessageSourceType::recorded);
    const auto imported = makeSessionNote(MessageSourceType::imported);
    const auto meeting = makeSessionNote(MessageSourceType::meeting);
    // A binding maps a message id to a session id, while the lookup returns the note itself, so
    // the notes are placed in the library first.
    setLibrary(*state, {dictation, fromRecording, recorded, imported, meeting});

    voiceTyping.attachVoiceTypingSession(*fromRecording, std::nullopt); // no recording session: nothing
    EXPECT_TRUE(voiceTyping.voiceTypingSessionByMessageID.isEmpty());
    // A session is given here, so the source type alone keeps these three out of the map.
    for (const auto& other : {recorded, imported, meeting})
        voiceTyping.attachVoiceTypingSession(*other, session);
    EXPECT_TRUE(voiceTyping.voiceTypingSessionByMessageID.isEmpty());

    voiceTyping.attachVoiceTypingSession(*dictation, session);
    // The same call without a session, which did nothing above, now falls back to this id.
    state->recording().currentRecordingVoiceTypingSessionID = running;
    voiceTyping.attachVoiceTypingSession(*fromRecording, std::nullopt);
    EXPECT_EQ(voiceTyping.voiceTypingMessage(session), dictation);
    EXPECT_EQ(voiceTyping.voiceTypingMessage(running), fromRecording);
    EXPECT_EQ(voiceTyping.voiceTypingMessage(QUuid::createUuid()), nullptr);

    // Recycling hides the note from the lookup but leaves its entry in the map, as the last check
    // of the test shows.
    dictation->setIsDeleted(true);
    EXPECT_EQ(voiceTyping.voiceTypingMessage(session), nullptr);

    // Clearing removes the binding of the session it is given; the other session's entry has to
    // survive it.
    voiceTyping.clearVoiceTypingSessionState(running);
    EXPECT_EQ(voiceTyping.voiceTypingMessage(running), nullptr);
    EXPECT_EQ(voiceTyping.voiceTypingSessionByMessageID.value(dictation->id()), session);
}

// Only a key-held dictation with the system analyser and the live-sample
// recorder streams; every session records the clipboard count, the
// application in front and the tail, and opens its log session.
TEST(VoiceTypingSessionRecords, sessionStartKeepsItsRecordsAndGetsALiveInserterOnlyWhenItStreams) {
    struct Case {
        const char* name;
        QString backend;
        bool liveSamples;
        QString trigger;
        QString pasteTarget;
        bool streams;
        bool bindsAtRelease;
    };
    // The first row meets the three conditions for streaming: backend, recorder and trigger. The
    // last three rows each break one of them and keep the other two. Binding at release concerns
    // the live inserter, so it is false where nothing streams.
    const Case cases[] = {
        {"system analyser, key held", u"appleSpeechTranscriber"_s, true, u"fn_hold"_s, u"dictationStartApp"_s, true,
         false},
        {"frontmost target binds at release", u"appleSpeechTranscriber"_s, true, u"fn_hold"_s, u"frontmostApp"_s,
         true, true},
        {"shortcut never streams", u"appleSpeechTranscriber"_s, true, u"global_shortcut"_s, u"dictationStartApp"_s,
         false, false},
        {"recorder without live samples", u"appleSpeechTranscriber"_s, false, u"fn_hold"_s, u"dictationStartApp"_s,
         false, false},
        {"another backend", u"parakeet"_s, true, u"fn_hold"_s, u"dictationStartApp"_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness per row, because its lists of inserters and begun sessions grow with use
        // and the checks below expect exact sizes.
        StateHarness harness;
        harness.settings.setValue(u"activeASRBackend"_s, c.backend);
        harness.settings.setValue(u"voiceTypingPasteTarget"_s, c.pasteTarget);
        auto state = harness.makeState();
        state->setUseAUHALRecorder(c.liveSamples);
        harness.runningApplications.add(4242, u"org.kde.kate"_s);
        harness.runningApplications.frontmostPID = 4242;
        harness.pasteboard.copyByAnotherClient(u"x"_s);
        // Has to exist before the session begins, since the line searched for below is written
        // during the start.
        const LogCapture log;
        const QUuid session = QUuid::createUuid();

        state->voiceTyping().beginVoiceTypingSession(session, c.trigger);

        VoiceTypingState& voiceTyping = state->voiceTyping();
        EXPECT_EQ(voiceTyping.appleSpeechLiveInserterBySession.contains(session), c.streams);
        // Must be a fatal check: a streaming row goes on to call first(), which is not allowed on
        // an empty list.
        ASSERT_EQ(harness.liveInserters.made.size(), c.streams ? 1 : 0);
        if (c.streams) {
            EXPECT_EQ(harness.liveInserters.bindAtKeyReleaseByInserter.first(), c.bindsAtRelease);
        }
        EXPECT_EQ(log.contains(u"[VoiceTyping] paste_target=frontmost \u2014 live input target binds at key release"_s),
                  c.bindsAtRelease);
        EXPECT_EQ(voiceTyping.voiceTypingPasteboardChangeCountAtStart.value(session), harness.pasteboard.changeCount());
        // value() gives a default for a missing key, so finding 4242 also proves that the entry
        // exists.
        EXPECT_EQ(voiceTyping.voiceTypingTargetPIDBySession.value(session), 4242);
        // A session without a record yields an empty value too, so this stops the test before the
        // next line dereferences it.
        ASSERT_TRUE(voiceTyping.voiceTypingTailConfigurationBySession.value(session));
        EXPECT_EQ(*voiceTyping.voiceTypingTailConfigurationBySession.value(session),
                  (VoiceTypingTailConfiguration{VoiceTypingTailPolicy::adaptive, 150, 300}));
        ASSERT_EQ(harness.voiceTypingDiagnostics.begun.size(), 1);
        const VoiceTypingDiagnostics::SessionStart& start = harness.voiceTypingDiagnostics.begun.first();
        EXPECT_EQ(start.sessionID, session);
        EXPECT_EQ(start.trigger, c.trigger);
        // The input mode follows the outcome, not the trigger: key-held rows that cannot stream
        // are logged as final_paste.
        EXPECT_EQ(start.inputMode, c.streams ? u"apple_live_stream"_s : u"final_paste"_s);
        EXPECT_EQ(start.backend, c.backend);
        EXPECT_EQ(start.tailGraceMs, 300);
        EXPECT_EQ(start.tailPolicy, u"adaptive"_s);
        EXPECT_EQ(start.targetBundleID, u"org.kde.kate"_s);
    }
}

// A window in front that names no process (a Tk window) is the session's
// target by that window.
TEST(VoiceTypingSessionRecords, aFrontWindowWithoutAProcessIsTheTargetByItsWindow) {
    StateHarness harness;
    // addWindow returns an identifier for the window, which goes where a process number would
    // otherwise stand. The session's record must then equal the target built from the same window
    // number.
    harness.runningApplications.frontmostPID = harness.runningApplications.addWindow(0x1200001, u"wish"_s);
    auto state = harness.makeState();
    const QUuid session = QUuid::createUuid();

    state->voiceTyping().beginVoiceTypingSession(session, u"global_shortcut"_s);

    EXPECT_EQ(state->voiceTyping().voiceTypingTargetPIDBySession.value(session),
              ApplicationTarget::ofWindow(0x1200001));
    ASSERT_EQ(harness.voiceTypingDiagnostics.begun.size(), 1);
    EXPECT_EQ(harness.voiceTypingDiagnostics.begun.first().targetBundleID, u"wish"_s);
}

// With nothing in front the session has no target; the model name follows
// the backend, and Virevid names its model file; an unknown stored backend
// is the default one.
TEST(VoiceTypingSessionRecords, sessionWithoutFrontmostApplicationHasNoTargetAndNamesItsModel) {
    StateHarness harness;
    harness.settings.setValue(u"activeASRBackend"_s, u"virevid"_s);
    harness.settings.setValue(u"voiceTypingTailGraceMilliseconds"_s, 1000);
    auto state = harness.makeState();
    state->setCurrentModel(VirevidModel::small);
    const QUuid session = QUuid::createUuid();

    state->voiceTyping().beginVoiceTypingSession(session, u"global_shortcut"_s);

    // No entry at all, rather than an entry with an empty target; the diagnostics still carry a
    // text, which is "unknown".
    EXPECT_FALSE(state->voiceTyping().voiceTypingTargetPIDBySession.contains(session));
    ASSERT_EQ(harness.voiceTypingDiagnostics.begun.size(), 1);
    const VoiceTypingDiagnostics::SessionStart& start = harness.voiceTypingDiagnostics.begun.first();
    EXPECT_EQ(start.targetBundleID, u"unknown"_s);
    EXPECT_EQ(start.model, u"ggml-small"_s);
    // Although 1000 ms is stored above, the session reports the fixed policy with 300 ms.
    EXPECT_EQ(start.tailPolicy, u"fixed"_s);
    EXPECT_EQ(start.tailGraceMs, 300);

    state->setCurrentModel(VirevidModel::largeTurbo);
    EXPECT_EQ(state->voiceTyping().voiceTypingDiagnosticsModelName(), u"ggml-large-v3-turbo"_s);
    // The model chosen above no longer matters here: senseVoice is reported under its own name.
    state->setActiveBackend(u"senseVoice"_s);
    EXPECT_EQ(state->voiceTyping().voiceTypingDiagnosticsModelName(), u"senseVoice"_s);
    state->setActiveBackend(u"Parakeet"_s);
    EXPECT_EQ(state->voiceTyping().voiceTypingDiagnosticsModelName(), u"parakeet"_s);
}

// A refused press is logged and closed under a fresh id; the current
// session and its records stay as they were.
TEST(VoiceTypingSessionRecords, refusedStartIsLoggedUnderAFreshIdAndTouchesNoSession) {
    StateHarness harness;
    auto state = harness.makeState();
    const QUuid current = QUuid::createUuid();
    state->voiceTyping().fnSessionID = current;
    state->voiceTyping().voiceTypingTargetPIDBySession.insert(current, 7);

    state->voiceTyping().recordBlockedVoiceTypingStart(u"fn_hold"_s, u"model_not_ready_at_key_down"_s);

    ASSERT_EQ(harness.voiceTypingDiagnostics.begun.size(), 1);
    // The attempt's id is made inside the call, so the test learns it from the diagnostics.
    const QUuid attempt = harness.voiceTypingDiagnostics.begun.first().sessionID;
    EXPECT_NE(attempt, current);
    EXPECT_EQ(harness.voiceTypingDiagnostics.begun.first().inputMode, u"final_paste"_s);
    // One stage and no more: the attempt is closed at once, and the reason passed in becomes the
    // end of the stage name.
    EXPECT_EQ(harness.voiceTypingDiagnostics.stages(attempt),
              QStringList{u"cancelled:blocked:model_not_ready_at_key_down"_s});
    EXPECT_EQ(state->voiceTyping().fnSessionID, current);
    // The exact key list shows both that the current session's record stayed and that the attempt
    // added none.
    EXPECT_EQ(state->voiceTyping().voiceTypingTargetPIDBySession.keys(), QList<QUuid>{current});
    EXPECT_TRUE(state->voiceTyping().voiceTypingTailConfigurationBySession.isEmpty());
}
