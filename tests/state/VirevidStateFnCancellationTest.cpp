// The other ends of a dictation: a chord, and a recording another control
// stopped.
#include "FnKeySessionScene.h"
#include "LivePreviewProbe.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

class FnCancellation : public FnKeySessionScene {};

// The recorder that started is the one stopped, even when the recorder
// setting was flipped during the recording: else the microphone and the
// file stay open.
TEST_F(FnCancellation, aChordOrAShortPressStopsTheRecorderThatStarted) {
    struct Case {
        const char* name;
        bool startedWithAUHAL;
        bool chord;
    };
    // Both recorders are paired with both ways to end a press, since a chord and a short release
    // each stop the recorder.
    const Case cases[] = {
        {"chord, microphone recorder", true, true},
        {"chord, capture recorder", false, true},
        {"short press, microphone recorder", true, false},
        {"short press, capture recorder", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFnTrigger();
        state->setUseAUHALRecorder(c.startedWithAUHAL);
        // The call lists keep growing from case to case, so stops are counted as a difference from
        // here.
        const int auhalStopsBefore = harness.auhal->calls().count(u"auhal.stopRecording"_s);
        const int captureStopsBefore = harness.capture->calls().count(u"capture.stopRecording"_s);
        pressTrigger();
        // The session and the file are dereferenced next, so the recording must be running first.
        ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
        // Both are copied now, because ending the press closes the session and the checks below
        // still need its ID and file.
        const QUuid session = *state->voiceTyping().fnSessionID;
        const QString file = state->recording().recordedFile->toLocalFile();
        // The setting now names the other recorder. A stop that went by it would, in the first
        // case, count 0 and 1 instead of 1 and 0.
        state->setUseAUHALRecorder(!c.startedWithAUHAL);
        // 0.05 s is within the 150 ms in which a chord is recognised and below the one-second
        // minimum, so without a letter the release counts as too short.
        advance(0.05);
        if (c.chord)
            typeLetterWithFn();
        releaseTrigger();
        settle();

        EXPECT_EQ(harness.auhal->calls().count(u"auhal.stopRecording"_s) - auhalStopsBefore,
                  c.startedWithAUHAL ? 1 : 0);
        EXPECT_EQ(harness.capture->calls().count(u"capture.stopRecording"_s) - captureStopsBefore,
                  c.startedWithAUHAL ? 0 : 1);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_FALSE(state->isRecording());
        EXPECT_FALSE(fnSessionOpen());
        EXPECT_TRUE(state->messages().isEmpty());
        EXPECT_EQ(harness.voiceTypingDiagnostics.stages(session).last(),
                  c.chord ? u"cancelled:cancelled:fn_chord_0"_s : u"cancelled:too_short:minimum_duration"_s);
        // Lets what this case has left on a delay run out before the next press.
        advance(2.0);
    }
}

TEST_F(FnCancellation, aRecordingStoppedElsewhereClosesItsOwnersSession) {
    struct Case {
        const char* name;
        bool shortcut;
        QString outcome;
    };
    const Case cases[] = {
        {"shortcut session", true, u"stopped_outside_shortcut"_s},
        {"trigger-key session", false, u"stopped_outside_fn"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceTypingState& voiceTyping = state->voiceTyping();
        // No recorder is started: the session exists only through the owner's fields set below, as
        // they would stand during a recording.
        const QUuid session = QUuid::createUuid();
        if (c.shortcut) {
            voiceTyping.shortcutVoiceTypingSessionID = session;
            voiceTyping.shortcutRecordingInProgress = true;
        } else {
            voiceTyping.fnSessionID = session;
            voiceTyping.fnKeyRecordingStarted = true;
            voiceTyping.fnKeyPressTime = harness.clock.nowSeconds();
        }
        // Marked as failed beforehand, so the check below shows that closing the session also
        // removes this mark.
        voiceTyping.failedVoiceTypingSessionIDs.insert(session);
        LivePreviewProbe preview(harness, *state);
        preview.startRun(session);
        runTask(voiceTyping.endVoiceTypingSessionStoppedOutsideOwner(session));

        // The fields of both owners are checked in both cases, so closing one must not leave or
        // set anything in the other.
        EXPECT_FALSE(voiceTyping.shortcutVoiceTypingSessionID);
        EXPECT_FALSE(voiceTyping.shortcutRecordingInProgress);
        EXPECT_FALSE(voiceTyping.fnSessionID);
        EXPECT_FALSE(voiceTyping.fnKeyRecordingStarted);
        EXPECT_FALSE(voiceTyping.failedVoiceTypingSessionIDs.contains(session));
        EXPECT_EQ(harness.voiceTypingDiagnostics.stages(session), QStringList{u"cancelled:"_s + c.outcome});
        // Its capture was cancelled: the live preview ended as cancelled.
        EXPECT_EQ(preview.endReasons(session), QStringList{u"cancelled"_s});
    }
}

TEST_F(FnCancellation, aChordOfALaterPressLeavesTheOlderSessionAlone) {
    const QUuid older = QUuid::createUuid();
    state->voiceTyping().fnSessionID = older;
    state->voiceTyping().fnKeyRecordingStarted = true;
    // The press now under way opened no session, so the chord must not cancel the one that is
    // open.
    state->voiceTyping().fnPressOpenedSession = false;
    runTask(state->voiceTyping().handleFnChord(u"8"_s, false));
    EXPECT_TRUE(log.contains(u"FnKeyMonitor: chord key=8 ignored — session "_s +
                             older.toString(QUuid::WithoutBraces).toUpper() + u" belongs to an earlier press"_s));
    EXPECT_EQ(state->voiceTyping().fnSessionID, older);

    // The session ID is still set, but with no recording started the chord finds nothing to
    // cancel.
    state->voiceTyping().fnKeyRecordingStarted = false;
    runTask(state->voiceTyping().handleFnChord(u"8"_s, true));
    EXPECT_TRUE(log.contains(u"FnKeyMonitor: chord key=8 phase=after_feedback — no Fn session to cancel"_s));
}
