/*
 * Follows a recording from the toggle that starts it to the saved note that is handed to
 * transcription, and interrupts it at the points where it can go wrong. A start asks for the
 * microphone, opens a recorder and then commits; a stop waits out a dictation's tail, stops the
 * recorder, saves the note and then takes the transcription gate. Tests that must act in between
 * call toggleRecord themselves and keep a permission answer, a recorder start or stop, or a save
 * pending. Bounds and waits are reached by advancing the harness clock, while spinUntil and settle
 * let the pending work run.
 */
#include "LivePreviewProbe.h"
#include "RecordingScene.h"

#include "audio/RecorderError.h"
#include "audio/recorder/AUHALStartError.h"
#include "diagnostics/SupportBreadcrumbs.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/record/MessageCreation.h"
#include "library/status/MessageTranscriptionStatus.h"
#include "library/status/StatusTexts.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/location/LibraryUserTexts.h"
#include "support/PrintTo.h"
#include "state/recording/RecordingState.h"
#include "state/voicetyping/VoiceTypingState.h"
#include "state/models/ModelsState.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Logged when a toggle arrives while a stop is still running. Such a toggle neither stops again
// nor starts anything.
const QString kDuplicateLine = u"[toggleRecord] Ignoring duplicate event while recording stop is in progress"_s;
// Expected both when the session is replaced before the permission answer and when it is replaced
// while the recorder is starting.
const QString kExpiredStartLine = u"FnKeyMonitor: Session expired, cancelling stale recording start"_s;

} // namespace

// Gives each test a state built on the fake index. Tests that change what the state is built from,
// or that need a fresh state for each row, call makeState() again.
class RecordingControl : public RecordingScene {
protected:
    void SetUp() override { makeState(); }
};

// --- Ordinary recordings ---------------------------------------------------------------

// Both recorders: the file is named in the library's "Recorded" folder, the
// note is saved with "Processing audio..." and then "Transcribing...", its
// time is the recording's start, and it is transcribed as a recording.
TEST_F(RecordingControl, anOrdinaryRecordingBecomesASavedNoteTranscribedAsARecording) {
    struct Case {
        bool useAUHAL;
        QString extension;
        // The call that proves which recorder was used, and for the capture recorder also that it
        // was asked for AAC.
        QString recorderStart;
    };
    const Case cases[] = {
        {true, u"wav"_s, u"auhal.startRecording"_s},
        {false, u"m4a"_s, u"capture.startRecording(aac)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension.toStdString());
        // One state serves both rows. Without this reset onlyNote() would meet the note of the
        // first row, and index 0 of the saved texts would still be that row's.
        state->setMessages({});
        harness.messageIndex.backgroundSaveTexts.clear();
        harness.messageIndex.enqueuedSaveTexts.clear();
        harness.recorder.clear();
        log.clear();
        state->setUseAUHALRecorder(c.useAUHAL);
        // Read before the start, because the note must carry this time and not the one 150 s later
        // at which it is made.
        const double startedAt = harness.clock.nowSeconds();

        startOrdinary();
        ASSERT_TRUE(state->recording().recordedFile);
        // Kept now, because the stop resets recordedFile.
        const QString path = state->recording().recordedFile->toLocalFile();
        // The name is "output_" and an upper-case UUID, then the extension. Both ends are
        // anchored, so "output_....wav.m4a" would not pass.
        EXPECT_TRUE(QRegularExpression(u"^output_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\."_s +
                                       c.extension + u"$"_s)
                        .match(QFileInfo(path).fileName())
                        .hasMatch())
            << path.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder.path() + u"/Recorded"_s);
        EXPECT_TRUE(harness.calls().contains(c.recorderStart));
        EXPECT_TRUE(harness.statusBar.statusTexts.contains(u"Recording..."_s));
        // In the second row the first has left this flag set, so the start must clear it.
        EXPECT_FALSE(state->hasRecordedAudio());
        // The trigger is kept in the settings and read back against the current time.
        EXPECT_EQ(SupportBreadcrumbs::recentRecordingTrigger(harness.settings, harness.clock.nowSeconds()),
                  u"normal-recording"_s);

        harness.clock.advance(150.0);
        stop();

        const std::shared_ptr<Message> note = onlyNote();
        ASSERT_TRUE(note);
        EXPECT_EQ(note->sourceType(), MessageSourceType::recorded);
        EXPECT_EQ(note->audioFileURLString(), QUrl::fromLocalFile(path).toString());
        EXPECT_EQ(note->timestamp(), noteTimestampText(startedAt));
        // The note's save is awaited; its new text goes with the next save.
        ASSERT_GE(harness.messageIndex.backgroundSaveTexts.size(), 1);
        ASSERT_GE(harness.messageIndex.enqueuedSaveTexts.size(), 1);
        EXPECT_EQ(harness.messageIndex.backgroundSaveTexts[0], QStringList {StatusTexts::kProcessingAudio.text()});
        EXPECT_EQ(harness.messageIndex.enqueuedSaveTexts[0], QStringList {StatusTexts::kTranscribing.text()});
        EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] acquired operation=recording-transcription"_s), 1);
        // From here on the stop must have released everything, or the second row could not start.
        EXPECT_FALSE(state->isRecording());
        EXPECT_FALSE(state->recording().recordingStopInProgress);
        EXPECT_FALSE(state->recording().recordedFile);
        EXPECT_FALSE(state->recording().recordingStartTime);
        EXPECT_TRUE(state->hasRecordedAudio());
        EXPECT_TRUE(harness.recording.calls().contains(u"recording.playRecordingStopCue"_s));
        EXPECT_TRUE(harness.recording.calls().contains(u"recording.restoreOutputAfterRecording"_s));
        EXPECT_TRUE(harness.statusBar.statusTexts.contains(u"Processing..."_s));
        // An ordinary recording has no tail.
        EXPECT_EQ(log.countStartingWith(u"[VoiceTypingTail]"_s), 0);
    }
}

// A termination signal stops the recording: `done` comes once its note is
// in the index with its audio, before any transcription ends; a stop that
// hangs gives up after its bound so the exit still happens.
TEST_F(RecordingControl, aTerminationStopSavesTheNoteOrGivesUpAfterItsBound) {
    state->setUseAUHALRecorder(true);
    int done = 0;
    // With nothing recording there is nothing to wait for, so the callback runs inside the call
    // itself, without any spinning.
    state->recording().stopRecordingForTermination([&] { ++done; });
    EXPECT_EQ(done, 1) << "nothing records: at once";

    startOrdinary();
    const QString path = state->recording().recordedFile->toLocalFile();
    state->recording().stopRecordingForTermination([&] { ++done; });
    // The counter goes from 1 to 2 when the note is saved. The clock has not moved, so it cannot
    // be the bound that called back.
    ASSERT_TRUE(spinUntil([&] { return done == 2; }));
    const std::shared_ptr<Message> note = onlyNote();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->audioFileURLString(), QUrl::fromLocalFile(path).toString());
    EXPECT_FALSE(state->isRecording());
    EXPECT_TRUE(log.contains(u"[toggleRecord] The recording stopped for the termination and its note is saved"_s));
    // Moves past the bound after a successful stop, to show that the timeout does not call back a
    // second time.
    harness.clock.advance(RecordingState::kTerminationStopSeconds + 1);
    settle();
    EXPECT_EQ(done, 2) << "the bound does not call it again";

    state->setMessages({});
    // The second half records again, this time with a recorder whose stop never answers until it
    // is released.
    startOrdinary();
    harness.auhal->stopHold.arm();
    state->recording().stopRecordingForTermination([&] { ++done; });
    // Waits until the stop has really reached the recorder, so that what runs into the bound is a
    // hanging stop and not one that never began.
    ASSERT_TRUE(spinUntil([&] { return harness.auhal->stopHold.isWaiting(); }));
    // Checks the bound from both sides: half a second before it the count is still 2, and exactly
    // at it the count becomes 3.
    harness.clock.advance(RecordingState::kTerminationStopSeconds - 0.5);
    settle();
    EXPECT_EQ(done, 2);
    harness.clock.advance(0.5);
    settle();
    EXPECT_EQ(done, 3);
    EXPECT_TRUE(log.contains(u"[toggleRecord] The recording did not stop within 5 s of the termination; its audio "
                             u"is left for the recovery at the next start"_s));
    // The held stop may still complete after the bound. It has to end the stop in progress
    // normally without calling back again.
    harness.auhal->stopHold.release();
    ASSERT_TRUE(spinUntil([&] { return !state->recording().recordingStopInProgress; }));
    EXPECT_EQ(done, 3) << "a late stop does not call it again";
}

// The checks before a start, each with what it leaves behind.
TEST_F(RecordingControl, refusedStartsTouchNoRecorderAndStillRecordTheTrigger) {
    // An empty line or status means that the row does not check it: two refusals are told in the
    // log, the third in the status item and the window.
    struct Case {
        QString name;
        // The lambdas capture by reference and run after makeState(), so they change the state of
        // their own row.
        std::function<void()> arrange;
        QString line;
        QString status;
    };
    const Case cases[] = {
        {u"model switch"_s, [&] { state->models().pendingModelSwitchCount = 1; },
         u"[toggleRecord] Blocked: ASR model switch in progress"_s, QString()},
        {u"model not loaded"_s, [&] { state->setModelLoaded(false); },
         u"[toggleRecord] Blocked: model not loaded (error: none)"_s, QString()},
        {u"microphone refused"_s, [&] { harness.recording.microphoneGranted = false; }, QString(),
         u"Recording permission denied"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A new state drops the switch count or model flag of the row before. The microphone
        // answer belongs to the harness and survives, so it is set back separately.
        makeState();
        harness.recorder.clear();
        // Removes the stored trigger, so finding it again below proves that this refused start
        // wrote it.
        harness.settings.remove(QString::fromLatin1(SupportBreadcrumbs::kLastRecordingTriggerKey));
        harness.recording.microphoneGranted = true;
        log.clear();
        c.arrange();

        // Starts through toggleRecord directly, since here the start is meant to be refused.
        runTask(state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false));
        settle();

        EXPECT_FALSE(state->isRecording());
        EXPECT_FALSE(harness.calls().contains(u"auhal.startRecording"_s));
        if (!c.line.isEmpty()) {
            EXPECT_TRUE(log.contains(c.line));
        }
        if (!c.status.isEmpty()) {
            EXPECT_EQ(lastStatus(), c.status);
            // The window says it too: the status item is not all a user sees.
            EXPECT_EQ(state->recordingDeviceToast(), c.status);
        }
        EXPECT_EQ(SupportBreadcrumbs::recentRecordingTrigger(harness.settings, harness.clock.nowSeconds()),
                  u"normal-recording"_s);
        // The next start is not refused as overlapping.
        EXPECT_FALSE(state->recording().recordingStartInProgress);
    }
}

TEST_F(RecordingControl, aToggleDuringTheStopIsIgnoredAndOneAfterTheSaveStartsANewRecording) {
    startOrdinary();
    harness.auhal->stopHold.arm();
    // Started keeps this toggle running in the background, held inside the recorder's stop, while
    // the test sends the second one.
    Started stopping(state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false));
    ASSERT_TRUE(spinUntil([&] { return harness.auhal->stopHold.isWaiting(); }));

    // The second toggle returns at once although the first is still held. It is neither queued nor
    // taken as a new start.
    runTask(state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false));
    EXPECT_EQ(log.count(kDuplicateLine), 1);
    // The state still counts as recording until the recorder has stopped, so this flag alone
    // cannot tell a running stop from a running recording.
    EXPECT_TRUE(state->isRecording());
    EXPECT_EQ(harness.auhal->calls().count(u"auhal.stopRecording"_s), 1);

    harness.auhal->stopHold.release();
    // The toggle ends after its note is saved, so the start that follows is not a duplicate.
    runtask_detail::spin(stopping.done, std::chrono::seconds(60));
    ASSERT_TRUE(onlyNote());

    startOrdinary();
    // One start for the first recording and one for this one; the ignored toggle has added none.
    EXPECT_EQ(harness.auhal->calls().count(u"auhal.startRecording"_s), 2);
}

// Between the permission request and the commit nothing records yet; a
// second toggle then must not start a second recording over the first.
TEST_F(RecordingControl, twoTogglesDuringAStartMakeOneRecording) {
    // Leaves the permission request unanswered. The first toggle still returns, so runTask does
    // not hang, and the start stays in progress behind it.
    harness.recording.holdPermission = true;
    runTask(state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false));
    runTask(state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false));
    EXPECT_TRUE(log.contains(u"[toggleRecord] Ignoring start while another recording start is in progress"_s));
    // Answers the one request that is waiting. The counts below show that the second toggle made
    // no request of its own.
    ASSERT_TRUE(harness.recording.answerPermission(true));
    ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
    EXPECT_EQ(harness.recording.count(u"recording.requestMicrophoneAccess"_s), 1);
    EXPECT_EQ(harness.auhal->calls().count(u"auhal.startRecording"_s), 1);
}

// The recorder that started stops the recording, whatever the setting says by then.
TEST_F(RecordingControl, aFlippedRecorderSettingStillStopsTheRecorderThatRecords) {
    startOrdinary();
    // Changed in the middle of the recording. A stop that read the setting again would call the
    // capture recorder and leave the microphone recorder running.
    state->setUseAUHALRecorder(false);
    stop();
    EXPECT_EQ(harness.auhal->calls().count(u"auhal.stopRecording"_s), 1);
    EXPECT_FALSE(harness.capture->calls().contains(u"capture.stopRecording"_s));
    ASSERT_TRUE(onlyNote());
}

TEST_F(RecordingControl, aStopWithoutARecordedFileMakesNoNote) {
    startOrdinary();
    // Takes the file away from a running recording. The stop then has nothing to make a note of,
    // but must still clear its progress flag and start time, or later recordings would be blocked.
    state->recording().recordedFile.reset();
    stop();
    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_FALSE(state->recording().recordingStopInProgress);
    EXPECT_FALSE(state->recording().recordingStartTime);
}

// The index cannot be written: no note stays listed, the audio stays for
// the recovery at the next launch, and the recording state is released.
TEST_F(RecordingControl, aSaveFailureKeepsTheFileAndListsNoNote) {
    // Makes the blocking and the background save both fail, and reports the library folder as
    // unreachable, which is the case the expected status message is asked for with true.
    harness.messageIndex.blockingSaveSucceeds = false;
    harness.messageIndex.backgroundSaveResult = false;
    harness.library.folderUnreachable = true;
    startOrdinary();
    const QString path = state->recording().recordedFile->toLocalFile();
    stop();

    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(state->hasRecordedAudio());
    EXPECT_FALSE(state->recording().recordingStopInProgress);
    EXPECT_FALSE(state->recording().recordedFile);
    EXPECT_EQ(lastStatus(), recordingSaveFailureMessage(true));
    EXPECT_TRUE(log.contains(u"VirevidState: messages.json could not be saved — keeping "_s + QFileInfo(path).fileName() +
                             u" for launch-time recovery"_s));
    // Without a saved note nothing may be transcribed, so the gate is not taken at all.
    EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] acquired"_s), 0);
}

// The note's save is awaited, so the window stays free while the index is
// written: the stop stays in progress until it answers (no new recording,
// and the quit waits), and only its answer decides what follows.
TEST_F(RecordingControl, theStopWaitsForTheNotesAwaitedSave) {
    // Runs the same stop twice. The two passes differ in nothing but the answer given to the
    // waiting save.
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "saved" : "refused");
        state->setMessages({});
        log.clear();
        // Without a preset result the fake index leaves a background save waiting until
        // completeBackgroundSave() answers it.
        harness.messageIndex.backgroundSaveResult.reset();
        startOrdinary();
        const QString path = state->recording().recordedFile->toLocalFile();
        // The lambda captures nothing and takes the state as a parameter. A coroutine copies its
        // parameters into its frame but not the lambda's captures, so it can go on after the
        // temporary lambda is gone.
        RunningTask<bool> stopping(
            [](VirevidState* made) -> QCoro::Task<bool> {
                QCoro::Task<> toggling = made->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false);
                co_await std::move(toggling);
                co_return true;
            }(state.get()));
        ASSERT_TRUE(spinUntil([&] { return harness.messageIndex.waitingBackgroundSaves() == 1; }));
        EXPECT_TRUE(state->recording().recordingStopInProgress);
        // The note is listed before the answer comes. If the save is refused it has to be taken
        // out of the list again, which the size check below covers.
        EXPECT_EQ(state->messages().size(), 1);
        EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] acquired"_s), 0);

        // Whatever is saved after it answers at once.
        harness.messageIndex.backgroundSaveResult = true;
        // Answers the waiting save and lets the stop go on. The preset result above has to be in
        // place by then, because the resumed stop may save again at once.
        ASSERT_TRUE(harness.messageIndex.completeBackgroundSave(saved));
        ASSERT_TRUE(spinUntil([&] { return stopping.done(); }));
        EXPECT_FALSE(state->recording().recordingStopInProgress);
        EXPECT_EQ(state->messages().size(), saved ? 1 : 0);
        // The audio is kept in both passes. After a refused save it is all that is left to recover
        // the recording from.
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] acquired"_s), saved ? 1 : 0);
        // The recovery line must be there after a refusal and absent after a success, so one
        // comparison covers both passes.
        EXPECT_EQ(log.contains(u"VirevidState: messages.json could not be saved — keeping "_s + QFileInfo(path).fileName() +
                               u" for launch-time recovery"_s),
                  !saved);
    }
}

// The same failure from the real index: its durable write and the atomic
// fallback both fail on the disk. Nothing of the note reaches the index on
// disk, and its audio waits for the next launch's recovery.
class RecordingIntoAFailingIndex : public RecordingScene {
protected:
    // The state works on storage, a member of this class, but is itself held by the base class and
    // would be destroyed after it. Resetting it here ends it while storage and fixture still
    // exist.
    ~RecordingIntoAFailingIndex() override { state.reset(); }

    TranscriptStorageFixture fixture;
    // Made from fixture, so it has to be declared after it. Members are destroyed in reverse
    // order, so the fixture also outlives the storage.
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
};

TEST_F(RecordingIntoAFailingIndex, aNoteTheDiskRefusesIsNotListedAndItsFileStays) {
    // Replaces the usual setup, because the state needs the real storage together with the
    // fixture's settings and clock.
    setUpState(std::make_unique<VirevidState>(
        harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage), true));
    startOrdinary();
    const QString path = state->recording().recordedFile->toLocalFile();
    // Armed after the start, so that the stop's save meets the failures. One failing rename is
    // queued for the durable write and one for its fallback; a single one would let the fallback
    // succeed.
    fixture.fileOps.failNext(FaultInjectingFileOps::Op::rename, EIO);
    fixture.fileOps.failNext(FaultInjectingFileOps::Op::rename, EIO);
    stop();

    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(state->hasRecordedAudio());
    EXPECT_FALSE(state->recording().recordingStopInProgress);
    EXPECT_TRUE(log.contains(u"VirevidState: messages.json could not be saved — keeping "_s + QFileInfo(path).fileName() +
                             u" for launch-time recovery"_s));
    // Lets the writes that are still queued finish first. A second storage then reads the index
    // from disk, so the check does not depend on what the first one holds in memory.
    storage->waitForPendingSaves();
    EXPECT_TRUE(fixture.makeStorage()->loadMessages().isEmpty());
    EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] acquired"_s), 0);
}

// The gate is held by other work past the recording's 120 s: the note that
// still shows its placeholder is marked failed.
TEST_F(RecordingControl, aGateTimeOutMarksThePlaceholderNoteFailed) {
    // SetUp() has already made a state without this gate, so the state is made again after the
    // override is set.
    TranscriptionOperationGate gate(harness.clock, harness.clock, nullptr);
    harness.transcriptionGateOverride = &gate;
    makeState();
    // Held for both passes and released at the end, so no recording in this test ever gets the
    // gate.
    const TranscriptionOperationGate::Lease other =
        runTask(gate.acquire(TranscriptionGateOperation::fileTranscription, 1));
    // Ended by a stop, or by the device going away.
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted);
        state->setMessages({});
        log.clear();
        startOrdinary();
        // Has a value when a toggle ends the recording. After an interruption there is no toggle
        // to wait for.
        std::optional<Started> ending;
        if (interrupted) {
            // Ends the recording from the recorder's side, as a device that goes away would.
            harness.auhal->interrupt(false);
        } else {
            ending.emplace(state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false));
        }
        // The stop is over before the transcription gets its turn: the note is there and a new
        // recording would be allowed, while the work behind it still waits for the gate.
        ASSERT_TRUE(spinUntil([&] { return onlyNote() != nullptr && !state->recording().recordingStopInProgress; }));
        if (ending) {
            // The toggle's task covers the transcription too, so it is still running at this
            // point.
            EXPECT_FALSE(ending->done);
        }

        // One second past the recording's limit of 120 s.
        harness.clock.advance(121.0);
        ASSERT_TRUE(spinUntil([&] {
            return onlyNote() && onlyNote()->transcriptionStatus() == MessageTranscriptionStatus::failed;
        }));
        if (ending)
            runtask_detail::spin(ending->done, std::chrono::seconds(60));
        EXPECT_TRUE(lastStatus().startsWith(u"Error: "_s)) << lastStatus().toStdString();
        // The two endings report the same timeout under different prefixes, so the log tells which
        // path the recording took.
        EXPECT_EQ(log.countStartingWith(interrupted ? u"VirevidState: Transcription after device interruption failed: "_s
                                                    : u"Transcription failed: "_s),
                  1);
    }
    gate.release(other);
}

// A recorder whose stop fails still leaves the audio it recorded: the note is
// made, the stop ends, and the next toggle starts a new recording.
TEST_F(RecordingControl, aStopThatFailsStillMakesTheNoteAndEnds) {
    startOrdinary();
    // Set after the start, so the recorder runs normally and fails only when it is asked to stop.
    harness.auhal->stopError = std::make_exception_ptr(RecorderError(RecorderError::Kind::couldNotStartRecording));
    stop();

    ASSERT_TRUE(onlyNote());
    EXPECT_FALSE(state->isRecording());
    EXPECT_FALSE(state->recording().recordingStopInProgress);
    // The audio recorded up to the failed stop counts as recorded audio, just as after a normal
    // stop.
    EXPECT_TRUE(state->hasRecordedAudio());
    EXPECT_EQ(log.countStartingWith(u"VirevidState: Recording stop failed: RecorderError"_s), 1);
    // A stop that had left its progress flag behind would turn this start into an ignored
    // duplicate.
    startOrdinary();
    EXPECT_TRUE(state->isRecording());
}

// --- Dictations --------------------------------------------------------------------------

TEST_F(RecordingControl, aDictationStoppedByItsOwnerIsABoundQuickNote) {
    // A dictation belongs to a session id. Passing the same id to the stop is what makes it the
    // owner's stop.
    const QUuid fn = QUuid::createUuid();
    // Made before the dictation starts, so that it can see the preview of this session from start
    // to end.
    LivePreviewProbe preview(harness, *state);
    startDictation(fn);
    // Dictations go to "Quick" and ordinary recordings to "Recorded".
    EXPECT_EQ(QFileInfo(state->recording().recordedFile->toLocalFile()).absolutePath(), folder.path() + u"/Quick"_s);
    EXPECT_TRUE(state->recording().recordedFile->toLocalFile().endsWith(u".wav"_s));
    EXPECT_EQ(state->recording().currentRecordingVoiceTypingSessionID, fn);
    // The caller played the start cue.
    EXPECT_FALSE(harness.recording.calls().contains(u"recording.playRecordingStartCue"_s));
    EXPECT_EQ(SupportBreadcrumbs::recentRecordingTrigger(harness.settings, harness.clock.nowSeconds()), u"fn"_s);

    stop(true, fn);

    const std::shared_ptr<Message> note = onlyNote();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->sourceType(), MessageSourceType::fnQuick);
    // A dictation's first save already says that it is transcribing. It skips the "Processing
    // audio" text with which an ordinary recording is first saved.
    EXPECT_EQ(harness.messageIndex.backgroundSaveTexts.front(), QStringList {StatusTexts::kTranscribing.text()});
    // This binding leads from the note back to its session, so the transcribed text can be matched
    // to the dictation that asked for it.
    EXPECT_EQ(state->voiceTyping().voiceTypingSessionByMessageID.value(note->id()), fn);
    // The list is compared as a whole, so the preview must end exactly once.
    EXPECT_EQ(preview.endReasons(fn), QStringList{u"owner_stop"_s});
    EXPECT_TRUE(log.contains(u"[VoiceTypingTail] policy=adaptive max_ms=300 decision=adaptive_quiet"_s));
    EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] acquired operation=voice-typing"_s), 1);
    EXPECT_FALSE(state->recording().currentRecordingVoiceTypingSessionID);
}

TEST_F(RecordingControl, aDictationStoppedFromElsewhereIsAnUnboundNoteOfTheFileKind) {
    const QUuid fn = QUuid::createUuid();
    LivePreviewProbe preview(harness, *state);
    startDictation(fn);
    // Stops without naming the session, as a control outside the dictation would. The recording is
    // kept, but no text is promised to the session any more.
    stop(false);

    const std::shared_ptr<Message> note = onlyNote();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->sourceType(), MessageSourceType::fnQuick);
    EXPECT_FALSE(state->voiceTyping().voiceTypingSessionByMessageID.contains(note->id()));

    // The dictation's session is closed as stopped by another control.
    EXPECT_FALSE(state->voiceTyping().fnSessionID);
    EXPECT_TRUE(harness.voiceTypingDiagnostics.stages(fn).contains(u"cancelled:stopped_outside_fn"_s));
    // The session's preview ended with the stop; its capture is cancelled
    // with the session (the cancellation tests show it).
    EXPECT_EQ(preview.endReasons(fn), QStringList{u"stopped_outside_owner"_s});
    // The gate operation changes as well: the owner's stop asks for voice typing, this one is
    // treated like a file.
    EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] acquired operation=file-transcription"_s), 1);
}

// The session's stored tail goes to the microphone recorder as it is; the
// capture recorder cannot judge quiet input and waits the whole maximum.
TEST_F(RecordingControl, theTailFollowsTheSessionConfigurationAndTheRecorder) {
    struct Case {
        bool useAUHAL;
        // Without a value nothing is stored for the session, and the adaptive wait of 150 to 300
        // ms applies.
        std::optional<VoiceTypingTailConfiguration> configuration;
        QString recorderCall;
        QString line;
        // What the microphone recorder's adaptive wait found.
        VoiceTypingTailDecision recorderDecision = VoiceTypingTailDecision::adaptiveQuiet;
    };
    // For a fixed tail both limits are the same, here 120 ms.
    const VoiceTypingTailConfiguration fixed120 {VoiceTypingTailPolicy::fixed, 120, 120};
    const Case cases[] = {
        {true, std::nullopt, u"auhal.waitForTailGrace(adaptive,150,300)"_s,
         u"[VoiceTypingTail] policy=adaptive max_ms=300 decision=adaptive_quiet"_s},
        {true, std::nullopt, u"auhal.waitForTailGrace(adaptive,150,300)"_s,
         u"[VoiceTypingTail] policy=adaptive max_ms=300 decision=adaptive_max_external_input"_s,
         VoiceTypingTailDecision::adaptiveMaxExternalInput},
        {true, fixed120, u"auhal.waitForTailGrace(fixed,120,120)"_s,
         u"[VoiceTypingTail] policy=fixed max_ms=120 decision=fixed"_s},
        {false, std::nullopt, QString(),
         u"[VoiceTypingTail] policy=adaptive max_ms=300 decision=adaptive_max_recorder_unavailable"_s},
        {false, fixed120, QString(), u"[VoiceTypingTail] policy=fixed max_ms=120 decision=fixed"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        makeState();
        harness.recorder.clear();
        log.clear();
        state->setUseAUHALRecorder(c.useAUHAL);
        harness.auhal->tailDecision = c.recorderDecision;
        const QUuid fn = QUuid::createUuid();
        // Stored under the session's id before the dictation starts, so the configuration is there
        // when its stop looks it up.
        if (c.configuration)
            state->voiceTyping().voiceTypingTailConfigurationBySession.insert(
                fn, std::make_shared<VoiceTypingTailConfiguration>(*c.configuration));
        startDictation(fn);

        // Compares with the count before this stop, so what the start may have caused does not
        // matter.
        const qsizetype stopsBefore = harness.capture->calls().count(u"capture.stopRecording"_s);
        // Runs in the background, because with the capture recorder the stop cannot finish until
        // the clock has moved.
        Started stopping(state->recording().toggleRecord(false, fn, std::nullopt, false, true));
        if (!c.useAUHAL) {
            settle();
            // The capture recorder is still recording during the wait.
            EXPECT_EQ(harness.capture->calls().count(u"capture.stopRecording"_s), stopsBefore);
            // 0.3 s is the adaptive maximum of 300 ms and is also enough for the fixed 120 ms. The
            // microphone recorder answers its own wait, so its rows need no advance.
            harness.clock.advance(0.3);
        }
        runtask_detail::spin(stopping.done, std::chrono::seconds(60));
        if (!c.recorderCall.isEmpty()) {
            EXPECT_TRUE(harness.auhal->calls().contains(c.recorderCall));
        }
        // The decision tells the rows apart: the same adaptive policy ends as quiet, as external
        // input up to the maximum, or as a recorder that cannot judge.
        EXPECT_TRUE(log.contains(c.line));
        ASSERT_TRUE(onlyNote());
    }
}

TEST(VoiceTypingTailConfiguration, readsTheStoredGraceAsAFixedTailWithinItsBounds) {
    struct Case {
        QVariant stored;
        VoiceTypingTailConfiguration expected;
    };
    // A stored value always gives a fixed tail, held between 80 and 300: 0 and 50 are raised to
    // 80, 1000 is cut to 300 and 120 stays. "soon" is not a number and ends at the lower bound as
    // well. Without a stored value the tail is adaptive.
    const Case cases[] = {
        {QVariant(), {VoiceTypingTailPolicy::adaptive, 150, 300}},
        {0, {VoiceTypingTailPolicy::fixed, 80, 80}},
        {50, {VoiceTypingTailPolicy::fixed, 80, 80}},
        {u"soon"_s, {VoiceTypingTailPolicy::fixed, 80, 80}},
        {1000, {VoiceTypingTailPolicy::fixed, 300, 300}},
        {120, {VoiceTypingTailPolicy::fixed, 120, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        FakeSettingsStore settings;
        // An invalid QVariant stands for a missing key, so nothing is seeded for it.
        if (c.stored.isValid())
            settings.seed(u"voiceTypingTailGraceMilliseconds"_s, c.stored);
        EXPECT_EQ(readVoiceTypingTailConfiguration(settings), c.expected);
    }
}

// --- Starts that lose their session or fail -------------------------------------------------

TEST_F(RecordingControl, aStartWhoseSessionExpiredBeforeThePermissionAnswerRecordsNothing) {
    const QUuid fn = QUuid::createUuid();
    state->voiceTyping().fnSessionID = fn;
    harness.recording.holdPermission = true;
    // Returns with the start waiting for the permission answer, which leaves room to replace the
    // session.
    runTask(state->recording().toggleRecord(true, fn, std::nullopt, true, false));
    state->voiceTyping().fnSessionID = QUuid::createUuid();
    // The answer is yes, so it is the lost session and not the permission that ends this start.
    ASSERT_TRUE(harness.recording.answerPermission(true));
    ASSERT_TRUE(spinUntil([&] { return log.contains(kExpiredStartLine); }));
    EXPECT_FALSE(harness.auhal->calls().contains(u"auhal.startRecording"_s));
    // The output is restored although no recorder was opened, so undoing a start has to cover what
    // was done before the recorder's turn.
    EXPECT_TRUE(harness.recording.calls().contains(u"recording.restoreOutputAfterRecording"_s));
    EXPECT_FALSE(state->isRecording());
    EXPECT_FALSE(state->recording().recordingStartInProgress);
}

// The session ends while the recorder starts: the recorder is stopped, the
// capture cancelled and the new file deleted; the newer session keeps its state.
TEST_F(RecordingControl, aStartWhoseSessionEndsDuringTheRecorderStartIsUndone) {
    const QUuid fn = QUuid::createUuid();
    LivePreviewProbe preview(harness, *state);
    preview.startRun(fn);
    state->voiceTyping().fnSessionID = fn;
    harness.auhal->startHold.arm();
    runTask(state->recording().toggleRecord(true, fn, std::nullopt, true, false));
    // Without this wait the session could change before the recorder start, and the test would
    // repeat the earlier one about the permission.
    ASSERT_TRUE(spinUntil([&] { return harness.auhal->startHold.isWaiting(); }));
    const QUuid newer = QUuid::createUuid();
    state->voiceTyping().fnSessionID = newer;
    harness.auhal->startHold.release();

    ASSERT_TRUE(spinUntil([&] { return log.contains(kExpiredStartLine); }));
    ASSERT_TRUE(spinUntil([&] { return !state->recording().recordingStartInProgress; }));
    // The recorder did start once its hold was released, so it has to be stopped exactly once.
    EXPECT_EQ(harness.auhal->calls().count(u"auhal.stopRecording"_s), 1);
    EXPECT_EQ(preview.endReasons(fn), QStringList{u"cancelled"_s});
    EXPECT_TRUE(QDir(folder.path() + u"/Quick"_s).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(state->isRecording());
    // The cleanup belongs to the old session. Clearing the current id here would end the newer
    // dictation.
    EXPECT_EQ(state->voiceTyping().fnSessionID, newer);
}

TEST_F(RecordingControl, aRecorderStartErrorIsReportedOnlyForTheCurrentSession) {
    harness.auhal->startError = std::make_exception_ptr(AUHALStartError::deviceUnavailable());
    runTask(state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false));
    // The toggle returns before the start has failed, so the test waits for the start to be over.
    ASSERT_TRUE(spinUntil([&] { return !state->recording().recordingStartInProgress; }));
    // The log says why; the window's notice line says that it failed, and
    // clears after a device notice's time.
    EXPECT_TRUE(log.contains(u"Recording failed to start: No microphone is available."_s));
    EXPECT_EQ(log.countStartingWith(u"Recording failed to start: "_s), 1);
    EXPECT_EQ(lastStatus(), u"Failed to start recording"_s);
    EXPECT_EQ(state->recordingDeviceToast(), u"Failed to start recording"_s);
    EXPECT_TRUE(harness.recording.calls().contains(u"recording.setLevelMonitorPermission(true)"_s));
    EXPECT_FALSE(state->isRecording());
    // Three seconds on the harness clock are enough for the notice to disappear; the status item's
    // text is not timed here.
    harness.clock.advance(3.0);
    settle();
    EXPECT_EQ(state->recordingDeviceToast(), std::nullopt);

    // A dictation whose press was replaced meanwhile leaves everything alone.
    const QUuid fn = QUuid::createUuid();
    state->voiceTyping().fnSessionID = fn;
    harness.statusBar.statusTexts.clear();
    // The hold makes the start wait inside the recorder, so the session can be replaced before the
    // error is thrown.
    harness.auhal->startHold.arm();
    harness.auhal->startError = std::make_exception_ptr(RecorderError(RecorderError::Kind::couldNotStartRecording));
    runTask(state->recording().toggleRecord(true, fn, std::nullopt, true, false));
    ASSERT_TRUE(spinUntil([&] { return harness.auhal->startHold.isWaiting(); }));
    state->voiceTyping().fnSessionID = QUuid::createUuid();
    harness.auhal->startHold.release();
    ASSERT_TRUE(spinUntil([&] { return !state->recording().recordingStartInProgress; }));
    EXPECT_TRUE(log.contains(u"FnKeyMonitor: Stale session failed, ignoring cleanup to protect active session"_s));
    // Cleared before this start, so an empty list means that the stale failure has shown nothing
    // to the user.
    EXPECT_TRUE(harness.statusBar.statusTexts.isEmpty());
}

// A newer press while the older press's start is being undone starts once
// that start has settled.
TEST_F(RecordingControl, aNewerDictationStartsOnceTheSupersededStartHasSettled) {
    const QUuid older = QUuid::createUuid();
    state->voiceTyping().fnSessionID = older;
    harness.recording.holdPermission = true;
    runTask(state->recording().toggleRecord(true, older, std::nullopt, true, false));
    const QUuid newer = QUuid::createUuid();
    state->voiceTyping().fnSessionID = newer;
    // The older start still waits for its permission. The newer toggle is neither dropped nor run
    // beside it, but put off, and it returns without recording yet.
    runTask(state->recording().toggleRecord(true, newer, std::nullopt, true, false));
    EXPECT_TRUE(log.contains(u"[toggleRecord] Deferring start until the superseded recording start has settled"_s));

    // Lifted before the answer, because the newer start may ask for permission itself as soon as
    // the older one has settled and would otherwise be held too.
    harness.recording.holdPermission = false;
    ASSERT_TRUE(harness.recording.answerPermission(true));
    ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
    // One start in all: the older dictation never reached the recorder, and the session id below
    // shows that the newer one did.
    EXPECT_EQ(harness.auhal->calls().count(u"auhal.startRecording"_s), 1);
    EXPECT_EQ(harness.auhal->lastSessionID, newer);
    EXPECT_EQ(state->recording().currentRecordingVoiceTypingSessionID, newer);
}

// With the system speech backend the analyser's live stream is prepared
// before the microphone opens: a recording without a dictation session
// streams nothing, so its live-sample callback is cleared first.
TEST_F(RecordingControl, theSystemSpeechBackendPreparesItsLiveStreamFirst) {
    harness.settings.setValue(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
    // Notes how many recorder starts had happened at the first detach; later detaches do not
    // change it.
    std::optional<qsizetype> startsWhenCleared;
    harness.streamingRecorder.onDetach = [&] {
        if (!startsWhenCleared)
            startsWhenCleared = harness.calls().count(u"auhal.startRecording"_s);
    };
    startOrdinary();
    // Zero proves that the callback was cleared before the microphone opened. Had there been no
    // detach at all, the optional would be empty and would not equal 0 either.
    EXPECT_EQ(startsWhenCleared, 0);
    EXPECT_EQ(harness.calls().count(u"auhal.startRecording"_s), 1);
    EXPECT_EQ(harness.streamingRecorder.installations, 0);
}

TEST_F(RecordingControl, theCaptureRecorderFallsBackToWavAndTheNoteNamesTheWav) {
    state->setUseAUHALRecorder(false);
    // The AAC start fails, so the recorder goes on to a WAV file, and recordedFile must then name
    // that one.
    harness.capture->aacFails = true;
    startOrdinary();
    ASSERT_TRUE(state->recording().recordedFile);
    EXPECT_TRUE(state->recording().recordedFile->toLocalFile().endsWith(u".wav"_s));
    stop();
    ASSERT_TRUE(onlyNote());
    // The note takes its name from the file that was really written. A note naming the .m4a would
    // point at audio that was not recorded.
    EXPECT_TRUE(onlyNote()->audioFileURLString()->endsWith(u".wav"_s));
}

// A newer dictation that became current while the stop ran keeps its id.
TEST_F(RecordingControl, theStopLeavesANewerSessionInPlace) {
    const QUuid fn = QUuid::createUuid();
    startDictation(fn);
    harness.auhal->stopHold.arm();
    // The stop is given its session id by the caller and is then held inside the recorder.
    Started stopping(state->recording().toggleRecord(false, fn, std::nullopt, false, true));
    ASSERT_TRUE(spinUntil([&] { return harness.auhal->stopHold.isWaiting(); }));
    const QUuid newer = QUuid::createUuid();
    // Sets the id directly, to act as a newer dictation that took over while the stop was waiting.
    state->recording().currentRecordingVoiceTypingSessionID = newer;
    harness.auhal->stopHold.release();
    runtask_detail::spin(stopping.done, std::chrono::seconds(60));
    // The stop may clear this id when it is still its own, but not when a newer session has
    // replaced it.
    EXPECT_EQ(state->recording().currentRecordingVoiceTypingSessionID, newer);
    ASSERT_TRUE(onlyNote());
    // The note is bound to the session that was stopped, although another id was current when the
    // note was made.
    EXPECT_EQ(state->voiceTyping().voiceTypingSessionByMessageID.value(onlyNote()->id()), fn);
}
