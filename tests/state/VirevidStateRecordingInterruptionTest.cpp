#include "RecordingScene.h"

#include "audio/capture/AudioRecorderDelegate.h"
#include "library/status/StatusTexts.h"
#include "support/PrintTo.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kDeviceLine =
    u"VirevidState: Capture session interrupted during recording, saving audio and transcribing"_s;
const QString kSleepLine = u"VirevidState: System sleep interrupted recording, saving audio and transcribing"_s;

} // namespace

class RecordingInterruption : public RecordingScene {
protected:
    void SetUp() override {
        makeState();
        harness.recording.selectedMicrophone = u"uid-usb-7"_s;
    }
    // A dictation's close waits before it hides the panel: the fake clock
    // moves on while the handler runs.
    void runPassingTime(QCoro::Task<void> task) {
        ASSERT_TRUE(spinUntil([&] {
            if (task.isReady())
                return true;
            harness.clock.advance(0.1);
            return false;
        }));
    }
    // The session's last diagnostics event, when it closed the session.
    std::optional<QString> closingOutcome(const QUuid& session) const {
        for (auto event = harness.voiceTypingDiagnostics.events.crbegin();
             event != harness.voiceTypingDiagnostics.events.crend(); ++event) {
            if (event->sessionID == session)
                return event->finished ? std::optional(event->outcome) : std::nullopt;
        }
        return std::nullopt;
    }
};

// The recorder closed the file and reported once: the recording ends as a
// stop would, and what was recorded becomes a note transcribed like one.
TEST_F(RecordingInterruption, anInterruptedRecordingIsSavedAndTranscribed) {
    struct Case {
        bool sleep;
        QString line;
        QString microphoneAfter;
    };
    const Case cases[] = {
        {false, kDeviceLine, u"automatic"_s},
        {true, kSleepLine, u"uid-usb-7"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        makeState();
        harness.recording.selectedMicrophone = u"uid-usb-7"_s;
        harness.floatingRecorder.shownStates.clear();
        harness.recorder.clear();
        log.clear();
        startOrdinary();
        const QString path = state->recording().recordedFile->toLocalFile();

        harness.auhal->interrupt(c.sleep);
        ASSERT_TRUE(spinUntil([&] {
            return log.countStartingWith(u"[TranscriptionGate] released operation=recording-transcription"_s) == 1;
        }));

        EXPECT_TRUE(log.contains(c.line));
        EXPECT_FALSE(state->isRecording());
        EXPECT_TRUE(state->hasRecordedAudio());
        EXPECT_FALSE(state->recording().recordingStopInProgress);
        EXPECT_FALSE(state->recording().recordedFile);
        const std::shared_ptr<Message> note = onlyNote();
        ASSERT_TRUE(note);
        EXPECT_EQ(note->audioFileURLString(), QUrl::fromLocalFile(path).toString());
        EXPECT_EQ(harness.messageIndex.backgroundSaveTexts.front(), QStringList {StatusTexts::kTranscribing.text()});
        EXPECT_EQ(harness.recording.selectedMicrophone, c.microphoneAfter);
        EXPECT_TRUE(harness.recording.calls().contains(u"recording.restoreOutputAfterRecording"_s));
        EXPECT_TRUE(harness.recording.calls().contains(u"recording.playRecordingStopCue"_s));
        EXPECT_TRUE(harness.floatingRecorder.calls().contains(u"recorder.hide"_s));
        EXPECT_TRUE(harness.statusBar.statusTexts.contains(u"Processing..."_s));
    }
}

// A stop that is under way owns the file: the report changes nothing.
TEST_F(RecordingInterruption, aReportDuringAStopIsIgnored) {
    startOrdinary();
    harness.auhal->stopHold.arm();
    Started stopping(state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false));
    ASSERT_TRUE(spinUntil([&] { return harness.auhal->stopHold.isWaiting(); }));
    runTask(state->recording().handleCaptureSessionInterruption());
    EXPECT_FALSE(log.contains(kDeviceLine));
    harness.auhal->stopHold.release();
    runtask_detail::spin(stopping.done, std::chrono::seconds(60));
    EXPECT_EQ(state->messages().size(), 1);

    // After the recording ended a late report does nothing either.
    runTask(state->recording().handleSystemSleepInterruption());
    EXPECT_FALSE(log.contains(kSleepLine));
    EXPECT_EQ(state->messages().size(), 1);
}

TEST_F(RecordingInterruption, aPausedRecordingEndsItsPauseState) {
    startOrdinary();
    state->setRecordingPaused(true);
    state->setRecordingPauseTransitionInProgress(true);
    state->recording().recordingActiveTimeline.elapsed = 12;
    const quint64 generation = state->recording().recordingPauseGeneration;
    runTask(state->recording().handleCaptureSessionInterruption());
    EXPECT_FALSE(state->isRecordingPaused());
    EXPECT_FALSE(state->isRecordingPauseTransitionInProgress());
    EXPECT_EQ(state->recording().recordingActiveTimeline, RecordingActiveTimeline {});
    EXPECT_NE(state->recording().recordingPauseGeneration, generation);
    EXPECT_EQ(state->messages().size(), 1);
}

TEST_F(RecordingInterruption, withSoundEffectsOffNoCuePlaysButTheOutputIsRestored) {
    state->setSoundEffectsEnabled(false);
    startOrdinary();
    runTask(state->recording().handleCaptureSessionInterruption());
    EXPECT_FALSE(harness.recording.calls().contains(u"recording.playRecordingStopCue"_s));
    EXPECT_TRUE(harness.recording.calls().contains(u"recording.restoreOutputAfterRecording"_s));
}

// A dictation is handed back to its session; the panel shows the
// transcribing time of a recording without a start: the 0.9 s floor.
TEST_F(RecordingInterruption, anInterruptedDictationGoesBackToItsSession) {
    const QUuid fn = QUuid::createUuid();
    startDictation(fn);
    state->recording().recordingStartTime.reset();
    runPassingTime(state->recording().handleCaptureSessionInterruption());

    const std::shared_ptr<Message> note = onlyNote();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->sourceType(), MessageSourceType::fnQuick);
    ASSERT_EQ(harness.floatingRecorder.transcribingEstimates.size(), 1);
    EXPECT_DOUBLE_EQ(harness.floatingRecorder.transcribingEstimates.front(), 0.9);
    EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] acquired operation=voice-typing"_s), 1);
    // The scripted model fails the transcription, so the session closes as
    // failed: its mark and its note link go, and it logs no outcome.
    EXPECT_EQ(state->voiceTyping().fnSessionID, std::nullopt);
    EXPECT_FALSE(state->voiceTyping().failedVoiceTypingSessionIDs.contains(fn));
    EXPECT_FALSE(state->voiceTyping().voiceTypingSessionByMessageID.contains(note->id()));
    EXPECT_EQ(closingOutcome(fn), std::nullopt);
}

TEST_F(RecordingInterruption, aDictationInterruptedAfterItsSessionWasReplacedKeepsTheNewerSession) {
    const QUuid fn = QUuid::createUuid();
    startDictation(fn);
    const QUuid newer = QUuid::createUuid();
    // A newer dictation takes over while the handler detaches the live sink.
    harness.streamingRecorder.onDetach = [&] { state->recording().currentRecordingVoiceTypingSessionID = newer; };
    runPassingTime(state->recording().handleSystemSleepInterruption());
    harness.streamingRecorder.onDetach = {};
    EXPECT_EQ(state->recording().currentRecordingVoiceTypingSessionID, newer);
    ASSERT_TRUE(onlyNote());
    // Bound to the newer session, the link would outlive the old one's close.
    EXPECT_FALSE(state->voiceTyping().voiceTypingSessionByMessageID.contains(onlyNote()->id()));
}

TEST_F(RecordingInterruption, aNoteThatCannotBeSavedLeavesTheFileForRecovery) {
    const QUuid fn = QUuid::createUuid();
    harness.messageIndex.blockingSaveSucceeds = false;
    harness.messageIndex.backgroundSaveResult = false;
    startDictation(fn);
    const QString path = state->recording().recordedFile->toLocalFile();
    runPassingTime(state->recording().handleCaptureSessionInterruption());

    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_FALSE(state->hasRecordedAudio());
    EXPECT_TRUE(QFile::exists(path));
    // Marked failed with its own outcome, the session closes without another.
    EXPECT_FALSE(state->voiceTyping().failedVoiceTypingSessionIDs.contains(fn));
    EXPECT_EQ(state->voiceTyping().fnSessionID, std::nullopt);
    EXPECT_EQ(closingOutcome(fn), u"recording_not_saved"_s);
    EXPECT_TRUE(harness.floatingRecorder.shownStates.contains(FloatingRecorderState::Kind::recordingNotSaved));
    EXPECT_TRUE(log.contains(u"VirevidState: messages.json could not be saved after an interrupted recording — "
                             u"keeping "_s +
                             QFileInfo(path).fileName() + u" for launch-time recovery"_s));

}

// The capture recorder's own recording of the default input ended by
// itself (its input went): nobody stops it, so it is saved as interrupted.
TEST_F(RecordingInterruption, aCaptureRecordingThatEndsByItselfBecomesANote) {
    struct Case {
        bool writeFailed;
        QString microphoneAfter;
    };
    const Case cases[] = {
        // Its input went: the choice goes back to automatic.
        {false, u"automatic"_s},
        // Its file could not be written: the session is stopped, and the
        // microphone was not to blame.
        {true, u"uid-usb-7"_s},
    };
    state->setUseAUHALRecorder(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writeFailed);
        harness.recording.selectedMicrophone = u"uid-usb-7"_s;
        harness.recorder.clear();
        const qsizetype notes = state->messages().size();
        startOrdinary();
        ASSERT_TRUE(harness.capture->delegate);
        if (c.writeFailed)
            harness.capture->delegate->audioRecorderEncodeErrorDidOccur(u"encoder stopped"_s);
        else
            harness.capture->delegate->audioRecorderDidFinishRecording(false);
        ASSERT_TRUE(spinUntil([&] { return state->messages().size() == notes + 1 && !state->isRecording(); }));
        EXPECT_TRUE(log.contains(kDeviceLine));
        EXPECT_TRUE(harness.capture->calls().contains(u"capture.stopRecording"_s));
        EXPECT_FALSE(harness.capture->activeRecordingURL());
        EXPECT_EQ(harness.recording.selectedMicrophone, c.microphoneAfter);
    }

    // A report that arrives for a recording that was stopped only idles.
    startOrdinary();
    stop();
    const qsizetype notes = state->messages().size();
    harness.capture->delegate->audioRecorderEncodeErrorDidOccur(u"encoder stopped"_s);
    settle();
    EXPECT_EQ(state->messages().size(), notes);
    EXPECT_FALSE(state->isRecording());

    // Nor does a late report of the capture recorder end a recording of the
    // microphone recorder.
    state->setUseAUHALRecorder(true);
    startOrdinary();
    harness.capture->delegate->audioRecorderDidFinishRecording(false);
    settle();
    EXPECT_TRUE(state->isRecording());
    EXPECT_EQ(state->messages().size(), notes);
}

// The device died while the start was still under way: the report found no
// recording yet, so the start fails instead of showing a recording that
// nothing records.
TEST_F(RecordingInterruption, aDeviceLostDuringTheStartFailsTheStart) {
    harness.auhal->afterStart = [this] { harness.auhal->interrupt(false); };
    state->setModelLoaded(true);
    runTask(state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false));
    settle();
    EXPECT_FALSE(state->isRecording());
    EXPECT_FALSE(state->recording().recordingStartInProgress);
    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_TRUE(log.contains(u"Recording failed to start: The microphone could not be started."_s));
    EXPECT_EQ(lastStatus(), u"Failed to start recording"_s);

    // The next start records.
    harness.auhal->afterStart = {};
    startOrdinary();
    EXPECT_TRUE(state->isRecording());
}
