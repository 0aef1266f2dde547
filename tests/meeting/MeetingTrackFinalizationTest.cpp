/*
 * Checks how the end of a recording is written into the session journal. Small builders make a
 * journal that is still stopping and the inputs of a good stop; a test changes a few fields,
 * passes both to one of the three journal functions and reads the changed journal back. The paths
 * are plain strings, and the readable flags and inspection values in the inputs stand for the
 * files on disk. The journal is edited in place, so the starting values are picked to differ from
 * the expected ones wherever a test has to show that a field was written.
 */
#include "meeting/coordinator/MeetingTrackFinalization.h"

#include "meeting/capture/MeetingCaptureErrors.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Journal = MeetingSessionJournal;
using State = Journal::TrackState;

namespace {

// The first value comes back as byteCount and the second as duration. The last two agree with the
// second: 160000 / 16000 = 10.0 and 80000 / 16000 = 5.0. The two tracks have different sizes and
// lengths, so an inspection stored on the wrong record fails the checks.
const MeetingAudioRecovery::Inspection kSystemFile{320000, 10.0, 160000, 16000};
const MeetingAudioRecovery::Inspection kMicrophoneFile{160044, 5.0, 80000, 16000};

// The journal as it stands when Stop begins: tracks still writing, transcription live.
// microphoneState has no effect unless withMicrophone is true; otherwise microphoneTrack stays
// empty and must not be dereferenced.
Journal stoppingJournal(bool withMicrophone, State microphoneState = State::writing) {
    Journal journal;
    journal.lifecycle = Journal::Lifecycle::stopping;
    journal.transcriptionState = Journal::TranscriptionState::live;
    journal.systemTrack.relativePath = u"system.m4a"_s;
    journal.systemTrack.recoveryRelativePath = u"system-recovery.wav"_s;
    journal.systemTrack.state = State::writing;
    // A note is already present, so a test that expects no error proves that the call clears it
    // and does not merely leave it unset.
    journal.lastError = u"an earlier note"_s;
    if (withMicrophone) {
        // Sizes, duration and receipt are not set here, so the values a test finds later were
        // written by the call under test or by the test itself.
        Journal::TrackRecord microphone;
        microphone.role = Journal::TrackRole::microphone;
        microphone.relativePath = u"mic.wav"_s;
        microphone.state = microphoneState;
        journal.microphoneTrack = microphone;
    }
    return journal;
}

// Only the coverage is chosen; the other fields of the receipt keep their defaults.
MeetingTrackCaptureReceipt receipt(MeetingTrackCoverage coverage) {
    MeetingTrackCaptureReceipt r;
    r.coverage = coverage;
    return r;
}

// A normal two-track stop whose files both inspected.
MeetingTrackFinalizationInputs readableStop() {
    // Tests start from this and change only what their case is about. systemFile and
    // selection->fileURL name the same file, so a test that switches to the recovery copy changes
    // both. captureIncomplete and microphoneOnly keep their defaults.
    MeetingTrackFinalizationInputs inputs;
    inputs.systemReceipt = receipt(MeetingTrackCoverage::complete);
    inputs.stopResult.systemURL = u"/s/system.m4a"_s;
    inputs.stopResult.micURL = u"/s/mic.wav"_s;
    inputs.stopResult.systemRecoveryURL = u"/s/system-recovery.wav"_s;
    inputs.stopResult.systemTrackFinalized = true;
    inputs.microphoneReadable = true;
    inputs.microphoneInspection = kMicrophoneFile;
    inputs.microphoneReceipt = receipt(MeetingTrackCoverage::complete);
    inputs.systemFile = u"/s/system.m4a"_s;
    inputs.systemReadable = true;
    // This reads inputs.systemReceipt, so it has to come after the line that fills it.
    inputs.selection = MeetingSystemTrackSelection{u"/s/system.m4a"_s, kSystemFile, inputs.systemReceipt, false, true};
    return inputs;
}

} // namespace

TEST(MeetingTrackFinalization, recordsAReadableCompleteStopAsMediaFinalized) {
    Journal journal = stoppingJournal(true);
    journalTracksFinalized(journal, readableStop());
    EXPECT_EQ(journal.lifecycle, Journal::Lifecycle::mediaFinalized);
    EXPECT_EQ(journal.transcriptionState, Journal::TranscriptionState::pending);
    // The earlier note from stoppingJournal is gone: a stop without problems removes an old error.
    EXPECT_EQ(journal.lastError, std::nullopt);
    EXPECT_EQ(journal.systemTrack.state, State::valid);
    EXPECT_EQ(journal.systemTrack.byteCount, 320000);
    EXPECT_EQ(journal.systemTrack.duration, 10.0);
    // The recovery name stays in the record even though the main file was the one selected.
    EXPECT_EQ(journal.systemTrack.recoveryRelativePath, u"system-recovery.wav"_s);
    EXPECT_EQ(journal.microphoneTrack->state, State::valid);
    EXPECT_EQ(journal.microphoneTrack->byteCount, 160044);
    EXPECT_EQ(journal.microphoneTrack->captureReceipt->coverage, MeetingTrackCoverage::complete);
}

// The outcome rules, first match wins.
TEST(MeetingTrackFinalization, choosesTheOutcomeAndItsReason) {
    // Each case holds only its difference from readableStop, as a function that edits the inputs,
    // followed by the three journal fields that make up the outcome.
    struct Case {
        const char* name;
        std::function<void(MeetingTrackFinalizationInputs&)> change;
        Journal::Lifecycle lifecycle;
        Journal::TranscriptionState transcription;
        std::optional<QString> lastError;
    };
    const Case cases[] = {
        {"recovered copy, even when incomplete too",
         [](MeetingTrackFinalizationInputs& in) {
             // The selection and the system file move to the recovery copy together.
             // captureIncomplete is set as well, so the case meets two rules at once, and the
             // expected text shows that recovery is tested before coverage.
             in.selection->usedRecovery = true;
             in.selection->fileURL = u"/s/system-recovery.wav"_s;
             in.systemFile = u"/s/system-recovery.wav"_s;
             in.captureIncomplete = true;
         },
         Journal::Lifecycle::needsAttention, Journal::TranscriptionState::pending,
         u"System M4A was incomplete; recovered from crash-safe PCM"_s},
        {"system unreadable, microphone readable",
         [](MeetingTrackFinalizationInputs& in) {
             // The microphone stays readable, so the meeting still counts as finalized and can be
             // transcribed; the loss of the system track survives only as the note.
             in.systemReadable = false;
             in.selection = MeetingSystemTrackSelection{std::nullopt, std::nullopt, in.systemReceipt, false, false};
         },
         Journal::Lifecycle::mediaFinalized, Journal::TranscriptionState::pending,
         u"System track was invalid; recovered with microphone audio"_s},
        {"incomplete coverage", [](MeetingTrackFinalizationInputs& in) { in.captureIncomplete = true; },
         Journal::Lifecycle::needsAttention, Journal::TranscriptionState::pending,
         u"One or more requested meeting tracks has incomplete transport or file coverage"_s},
        {"nothing readable, writer finished",
         [](MeetingTrackFinalizationInputs& in) {
             // The selection still names system.m4a here, yet the outcome is failed: the readable
             // flags decide, not the presence of a selection.
             in.systemReadable = false;
             in.microphoneReadable = false;
             in.microphoneInspection.reset();
         },
         Journal::Lifecycle::needsAttention, Journal::TranscriptionState::failed,
         u"No readable meeting audio track was produced"_s},
        {"nothing readable, writer unfinished",
         [](MeetingTrackFinalizationInputs& in) {
             // Both tracks are unreadable as in the case before, but the writer is now marked
             // unfinished, and that changes the reason while lifecycle and transcription state
             // stay the same.
             in.systemReadable = false;
             in.microphoneReadable = false;
             in.stopResult.systemTrackFinalized = false;
         },
         Journal::Lifecycle::needsAttention, Journal::TranscriptionState::failed,
         u"System audio writer did not finish"_s},
    };
    // Inputs and journal are built anew for each case, so an edit made by one case cannot reach
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTrackFinalizationInputs inputs = readableStop();
        c.change(inputs);
        Journal journal = stoppingJournal(true);
        journalTracksFinalized(journal, inputs);
        EXPECT_EQ(journal.lifecycle, c.lifecycle);
        EXPECT_EQ(journal.transcriptionState, c.transcription);
        EXPECT_EQ(journal.lastError, c.lastError);
    }
}

TEST(MeetingTrackFinalization, namesTheCrashSafeCopyWhenItWasSelected) {
    MeetingTrackFinalizationInputs inputs = readableStop();
    // The record starts with "system.m4a" as its relative path. After the call both names are
    // "system-recovery.wav": the main name follows the selected file, reduced from the full path
    // to its file name, and the recovery name is kept.
    inputs.selection->usedRecovery = true;
    inputs.selection->fileURL = u"/s/system-recovery.wav"_s;
    inputs.systemFile = u"/s/system-recovery.wav"_s;
    Journal journal = stoppingJournal(false);
    journalTracksFinalized(journal, inputs);
    EXPECT_EQ(journal.systemTrack.relativePath, u"system-recovery.wav"_s);
    EXPECT_EQ(journal.systemTrack.recoveryRelativePath, u"system-recovery.wav"_s);
}

// The microphone record when the stop result names no microphone file.
TEST(MeetingTrackFinalization, recordsAMicrophoneWithoutFileByItsWriter) {
    // writerPending says whether the stop result carries a microphone writer that is still
    // closing; receiptTaken says whether the record ends up with a capture receipt.
    struct Case {
        const char* name;
        State before;
        bool writerPending;
        State after;
        bool receiptTaken;
    };
    // The first two cases differ only in the pending writer. With one the file may still be
    // completed, so the record stays writing; without one it becomes missing. A track that was
    // unavailable from the start keeps that state and gets no receipt.
    const Case cases[] = {
        {"writing, writer still closing", State::writing, true, State::writing, true},
        {"writing, no writer left", State::writing, false, State::missing, true},
        {"unavailable", State::unavailable, false, State::unavailable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTrackFinalizationInputs inputs = readableStop();
        // The path, the flag and the inspection are cleared together. The microphone receipt from
        // readableStop stays in the inputs, so it is the record's state that decides whether it is
        // stored.
        inputs.stopResult.micURL.reset();
        inputs.microphoneReadable = false;
        inputs.microphoneInspection.reset();
        // The test never completes this object; its presence in the stop result is enough to keep
        // the record writing.
        if (c.writerPending)
            inputs.stopResult.pendingMicrophoneWriterClose = std::make_shared<MeetingMicrophoneWriterCompletion>();
        Journal journal = stoppingJournal(true, c.before);
        journalTracksFinalized(journal, inputs);
        EXPECT_EQ(journal.microphoneTrack->state, c.after);
        // The stop result gives no microphone path, so the name already in the journal has to
        // survive.
        EXPECT_EQ(journal.microphoneTrack->relativePath, u"mic.wav"_s);
        EXPECT_EQ(journal.microphoneTrack->captureReceipt.has_value(), c.receiptTaken);
        // The system track is readable in all three cases, so the microphone's state does not hold
        // the meeting back.
        EXPECT_EQ(journal.lifecycle, Journal::Lifecycle::mediaFinalized);
    }
}

TEST(MeetingTrackFinalization, recordsAMicrophoneOnlyCaptureOnTheMicrophoneRecord) {
    // Built from empty inputs and not from readableStop, so there is no selection. In this mode
    // the microphone file arrives in systemURL and systemFile, while micURL stays empty.
    MeetingTrackFinalizationInputs inputs;
    inputs.microphoneOnly = true;
    inputs.systemReceipt = receipt(MeetingTrackCoverage::unavailable);
    inputs.stopResult.systemURL = u"/s/mic.wav"_s;
    inputs.stopResult.systemTrackFinalized = true;
    inputs.microphoneReadable = true;
    inputs.microphoneInspection = kMicrophoneFile;
    inputs.systemFile = u"/s/mic.wav"_s;
    Journal journal = stoppingJournal(true);
    journalTracksFinalized(journal, inputs);
    // The system record is marked unavailable but keeps its own name; "mic.wav" must not be
    // written into it although it came in as the system file.
    EXPECT_EQ(journal.systemTrack.state, State::unavailable);
    EXPECT_EQ(journal.systemTrack.relativePath, u"system.m4a"_s);
    EXPECT_EQ(journal.microphoneTrack->relativePath, u"mic.wav"_s);
    EXPECT_EQ(journal.microphoneTrack->state, State::valid);
    EXPECT_EQ(journal.microphoneTrack->duration, 5.0);
    EXPECT_EQ(journal.lifecycle, Journal::Lifecycle::mediaFinalized);
    // The ordinary outcome rules still run: no readable system track plus a readable microphone
    // gives this note, even when no system track was wanted.
    EXPECT_EQ(journal.lastError, u"System track was invalid; recovered with microphone audio"_s);

    // Without a microphone record only the outcome is written.
    Journal bare = stoppingJournal(false);
    // The same inputs with no microphone record: the call must not create one, and it still
    // settles the lifecycle.
    journalTracksFinalized(bare, inputs);
    EXPECT_FALSE(bare.microphoneTrack.has_value());
    EXPECT_EQ(bare.lifecycle, Journal::Lifecycle::mediaFinalized);
}

TEST(MeetingTrackFinalization, defersAnOpenMicrophoneWriterToRecovery) {
    // Starts from a valid record with a size and a duration, so the checks below prove that the
    // call takes the record back to writing and erases both numbers, which cannot be relied on
    // while the file is open.
    Journal journal = stoppingJournal(true, State::valid);
    journal.microphoneTrack->byteCount = 99;
    journal.microphoneTrack->duration = 1;
    const MeetingTrackCaptureReceipt mic = receipt(MeetingTrackCoverage::pending);
    journalMicrophoneWriterPending(journal, u"mic.wav"_s, mic);
    EXPECT_EQ(journal.lifecycle, Journal::Lifecycle::needsAttention);
    EXPECT_EQ(journal.transcriptionState, Journal::TranscriptionState::pending);
    // The system record was writing before the call, so this state is set by the call as well.
    EXPECT_EQ(journal.systemTrack.state, State::unavailable);
    EXPECT_EQ(journal.microphoneTrack->state, State::writing);
    EXPECT_EQ(journal.microphoneTrack->byteCount, std::nullopt);
    EXPECT_EQ(journal.microphoneTrack->duration, std::nullopt);
    EXPECT_EQ(journal.microphoneTrack->captureReceipt, mic);
    EXPECT_EQ(journal.lastError,
              u"Microphone writer had not closed at Stop; recovery finalizes it after the writer closes"_s);
}

TEST(MeetingTrackFinalization, recordsACaptureThatReturnedNothing) {
    Journal journal = stoppingJournal(true);
    // Without an exception the journal gets a general sentence as its reason.
    journalCaptureReturnedNothing(journal, nullptr);
    EXPECT_EQ(journal.lifecycle, Journal::Lifecycle::needsAttention);
    EXPECT_EQ(journal.transcriptionState, Journal::TranscriptionState::failed);
    EXPECT_EQ(journal.lastError, u"Capture stopped without returning its media files"_s);

    // With an exception the reason is the exception's own message. The second call works on the
    // same journal and replaces the text left by the first.
    journalCaptureReturnedNothing(journal, std::make_exception_ptr(CaptureError(CaptureError::Kind::notCapturing)));
    EXPECT_EQ(journal.lastError, u"Not currently capturing"_s);
}
