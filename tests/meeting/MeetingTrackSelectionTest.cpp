/*
 * Runs the choice of a stopped recording's audio tracks on real files and checks both the
 * outcome's own fields and what applyTo() writes into a session journal. The selection tests begin
 * with a stop result, mostly the complete two-track one, change a part of it and pass it through
 * select(). That call gives the selector an inspector which notes the file names it is asked for,
 * so tests can also check which files were left alone. Coverage, the choice of primary file and
 * the fate of the recovery copy all follow from the receipts together with what inspection finds.
 */
#include "meeting/coordinator/MeetingTrackSelection.h"

#include "core/LinuxFileOps.h"
#include "library/media/MediaFileProbe.h"
#include "fakes/meeting/MeetingTrackFixtures.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::Literals::StringLiterals;
using Journal = MeetingSessionJournal;

namespace {


// Runs the program's background inspection and counts which files it was asked for.
struct CountingInspector {
    // Bare file names in the order of the requests. They add up over several select() calls within
    // one test.
    QStringList asked;
    // The returned function captures this object, so the object must outlive every call. The
    // lambda is no coroutine itself: it notes the name when it is called and then hands back the
    // background task, so the list is written on the calling side and not on the worker.
    MeetingTrackInspector inspector() {
        return [this](const QString& path) -> QCoro::Task<std::optional<MeetingAudioRecovery::Inspection>> {
            asked.append(QFileInfo(path).fileName());
            return inspectMeetingTrackFileInBackground(path, LinuxFileOps::shared(), MediaFileProbe::shared());
        };
    }
};

class MeetingTrackSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tool check stands before the first use of the shared fixtures.
        REQUIRE_TOOLS(u"sox"_s, u"ffmpeg"_s);
        files = &MeetingTrackFixtures::shared();
    }

    // A stop in which both tracks were captured for two seconds, the system writer finished and a
    // recovery copy exists. Its parts agree with each other, so a test that changes one field sees
    // the effect of that field alone.
    MeetingCaptureStopResult twoTrackStop() const {
        MeetingCaptureStopResult result;
        result.systemURL = files->path(u"system.m4a"_s);
        result.micURL = files->path(u"mic.wav"_s);
        result.duration = 2;
        result.systemTrackFinalized = true;
        result.systemRecoveryURL = files->path(u"system-recovery.wav"_s);
        result.trackReceipts.system = twoSecondCapturedTrack();
        result.trackReceipts.microphone = twoSecondCapturedTrack();
        return result;
    }

    // Runs the selection coroutine to its end before returning, so the caller's result only has to
    // live for this call.
    MeetingTrackSelectionOutcome select(const MeetingCaptureStopResult& result, bool microphoneOnly = false) {
        return runTask(selectMeetingTracks(result, microphoneOnly, inspect.inspector(), LinuxFileOps::shared()));
    }

    // Borrowed from the shared fixtures and set in SetUp(); null until then.
    const MeetingTrackFixtures* files = nullptr;
    CountingInspector inspect;
};

} // namespace

TEST_F(MeetingTrackSelectionTest, inspectsOnAWorkerAndResumesOnTheCallingThread) {
    // The real probe, noting the thread each file is opened on.
    struct ThreadNotingProbe final : AudioFileProbe {
        // Mutable because length() is const, and atomic because the worker writes it while the
        // test thread reads it.
        mutable std::atomic<QThread*> openedOn{nullptr};
        std::optional<AudioFileLength> length(const QString& path) const override {
            openedOn = QThread::currentThread();
            return MediaFileProbe::shared().length(path);
        }
    };
    const ThreadNotingProbe probe;
    QThread* const caller = QThread::currentThread();
    QThread* resumedOn = nullptr;
    // A coroutine lambda keeps its captures in the closure object, not in the coroutine frame. The
    // closure therefore has a name and outlives the task; called as a temporary, it would leave
    // the captures dangling after the first suspension.
    const auto inspectAndNote = [&]() -> QCoro::Task<std::optional<MeetingAudioRecovery::Inspection>> {
        std::optional<MeetingAudioRecovery::Inspection> inspection =
            co_await inspectMeetingTrackFileInBackground(files->path(u"mic.wav"_s), LinuxFileOps::shared(), probe);
        resumedOn = QThread::currentThread();
        co_return inspection;
    };
    const std::optional<MeetingAudioRecovery::Inspection> inspection = runTask(inspectAndNote());
    ASSERT_TRUE(inspection.has_value());
    // 32000 frames at 16000 per second are the two seconds that the stop results claim.
    EXPECT_EQ(inspection->frameCount, 32000);
    EXPECT_EQ(inspection->sampleRate, 16000);
    // Without this check the next one would also pass if the probe had never been called, since
    // null differs from the caller's thread too.
    ASSERT_NE(probe.openedOn.load(), nullptr);
    EXPECT_NE(probe.openedOn.load(), caller);
    EXPECT_EQ(resumedOn, caller);
    // A file with a bad header ends in an empty result, not in an exception out of the task.
    EXPECT_EQ(runTask(inspectMeetingTrackFileInBackground(files->path(u"bad-header.wav"_s), LinuxFileOps::shared(),
                                                          MediaFileProbe::shared())),
              std::nullopt);
}

TEST_F(MeetingTrackSelectionTest, keepsACompleteFinishedTrackAndLetsItsCopyGo) {
    const MeetingTrackSelectionOutcome outcome = select(twoTrackStop());
    ASSERT_TRUE(outcome.finalizedTracks.has_value());
    EXPECT_EQ(outcome.finalizedTracks->primaryURL, files->path(u"system.m4a"_s));
    EXPECT_EQ(outcome.finalizedTracks->micURL, files->path(u"mic.wav"_s));
    EXPECT_EQ(outcome.finalizedTracks->primarySpeaker, SpeakerLabel::remote());
    EXPECT_FALSE(outcome.finalizedTracks->captureIncomplete);
    ASSERT_TRUE(outcome.tracksFinalized.has_value());
    EXPECT_TRUE(outcome.tracksFinalized->selection->primaryProvedComplete);
    EXPECT_TRUE(outcome.discardRecoveryFile);
    // The copy is inspected even though the finished track proves complete, and the microphone
    // comes last.
    EXPECT_EQ(inspect.asked, (QStringList{u"system.m4a"_s, u"system-recovery.wav"_s, u"mic.wav"_s}));

    Journal journal;
    // The journal gets an empty microphone record first, and applyTo() then marks that record
    // valid.
    journal.microphoneTrack = Journal::TrackRecord{};
    outcome.applyTo(journal);
    EXPECT_EQ(journal.lifecycle, Journal::Lifecycle::mediaFinalized);
    EXPECT_EQ(journal.systemTrack.captureReceipt->coverage, MeetingTrackCoverage::complete);
    // The file receipt keeps how the capture's writer ended.
    EXPECT_EQ(journal.systemTrack.captureReceipt->file->writerState, MeetingTrackWriterState::finished);
    EXPECT_EQ(journal.systemTrack.captureReceipt->file->recoverySource, MeetingTrackRecoverySource::primary);
    EXPECT_EQ(journal.microphoneTrack->state, Journal::TrackState::valid);
}

// Which system file is chosen, and whether its copy may go.
TEST_F(MeetingTrackSelectionTest, choosesBetweenTheFinishedTrackAndItsCopy) {
    struct Case {
        const char* name;
        // Applied to a fresh two-track stop before the selection runs.
        std::function<void(MeetingCaptureStopResult&)> change;
        QString primary;
        bool usedRecovery;
        bool discard;
    };
    // The copy may go in just one row, the one with a short gap, where the finished track is
    // chosen and nothing counts as lost. Where the copy itself becomes the primary file it must
    // stay, and it also stays where the track is chosen but audio is missing from it.
    const Case cases[] = {
        {"dropped writer buffers: the copy",
         [](MeetingCaptureStopResult& r) { r.trackReceipts.system.transport.writerDroppedBufferCount = 3; },
         u"system-recovery.wav"_s, true, false},
        {"a lost stretch in both, no drops: the track, and the copy stays",
         [](MeetingCaptureStopResult& r) { r.trackReceipts.system.transport.gapIntervals = {{0.5, 5.5}}; },
         u"system.m4a"_s, false, false},
        {"short gaps are no loss: the track, and the copy goes",
         [](MeetingCaptureStopResult& r) { r.trackReceipts.system.transport.gapIntervals = {{0.5, 0.7}}; },
         u"system.m4a"_s, false, true},
        {"a finished track shorter than its capture, copy whole: the copy",
         [this](MeetingCaptureStopResult& r) { r.systemURL = files->path(u"short-recovery.wav"_s); },
         u"system-recovery.wav"_s, true, false},
        {"a finished track shorter than its capture, copy as short: the track",
         [this](MeetingCaptureStopResult& r) {
             // Both paths name the same short file, so the copy has nothing to add. The finished
             // track then wins, but as it is still shorter than its capture, the copy is not let
             // go.
             r.systemURL = files->path(u"short-recovery.wav"_s);
             r.systemRecoveryURL = files->path(u"short-recovery.wav"_s);
         },
         u"short-recovery.wav"_s, false, false},
        {"writer did not finish: the copy", [](MeetingCaptureStopResult& r) { r.systemTrackFinalized = false; },
         u"system-recovery.wav"_s, true, false},
        {"truncated track: the copy",
         [this](MeetingCaptureStopResult& r) { r.systemURL = files->path(u"truncated.m4a"_s); },
         u"system-recovery.wav"_s, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so one row's change cannot leak into the next.
        MeetingCaptureStopResult result = twoTrackStop();
        c.change(result);
        const MeetingTrackSelectionOutcome outcome = select(result);
        ASSERT_TRUE(outcome.finalizedTracks.has_value());
        EXPECT_EQ(QFileInfo(outcome.finalizedTracks->primaryURL).fileName(), c.primary);
        EXPECT_EQ(outcome.tracksFinalized->selection->usedRecovery, c.usedRecovery);
        EXPECT_EQ(outcome.discardRecoveryFile, c.discard);
        // The choice between the system files leaves the microphone track as it was.
        EXPECT_EQ(outcome.finalizedTracks->micURL, files->path(u"mic.wav"_s));
    }
}

TEST_F(MeetingTrackSelectionTest, fallsBackToTheMicrophoneWhenNoSystemFileIsReadable) {
    MeetingCaptureStopResult result = twoTrackStop();
    result.systemURL = files->path(u"truncated.m4a"_s);
    // With the system track truncated and no copy to turn to, the microphone is the one readable
    // source left.
    result.systemRecoveryURL.reset();
    const MeetingTrackSelectionOutcome outcome = select(result);
    ASSERT_TRUE(outcome.finalizedTracks.has_value());
    EXPECT_EQ(outcome.finalizedTracks->primaryURL, files->path(u"mic.wav"_s));
    // The microphone file has moved into the primary place, so the second place is empty and the
    // same audio is not listed twice. The speaker of the primary track changes with it from remote
    // to me.
    EXPECT_EQ(outcome.finalizedTracks->micURL, std::nullopt);
    EXPECT_EQ(outcome.finalizedTracks->primarySpeaker, SpeakerLabel::me());
    // The unreadable system track counts against coverage.
    EXPECT_TRUE(outcome.finalizedTracks->captureIncomplete);
    Journal journal;
    outcome.applyTo(journal);
    EXPECT_EQ(journal.systemTrack.state, Journal::TrackState::invalid);
    EXPECT_EQ(journal.lastError, u"System track was invalid; recovered with microphone audio"_s);
}

TEST_F(MeetingTrackSelectionTest, dropsAnUnreadableMicrophoneTrack) {
    MeetingCaptureStopResult result = twoTrackStop();
    result.micURL = files->path(u"bad-header.wav"_s);
    const MeetingTrackSelectionOutcome outcome = select(result);
    ASSERT_TRUE(outcome.finalizedTracks.has_value());
    EXPECT_EQ(outcome.finalizedTracks->primaryURL, files->path(u"system.m4a"_s));
    EXPECT_EQ(outcome.finalizedTracks->micURL, std::nullopt);
    EXPECT_TRUE(outcome.finalizedTracks->captureIncomplete);
    // The receipt says invalid because a file was named but could not be read. A track without any
    // file gives missing instead, as a later test shows.
    EXPECT_EQ(outcome.tracksFinalized->microphoneReceipt->coverage, MeetingTrackCoverage::invalid);
}

TEST_F(MeetingTrackSelectionTest, leavesAnOpenMicrophoneWriterUninspected) {
    MeetingCaptureStopResult result = twoTrackStop();
    result.micURL.reset();
    // A pending close means the microphone file is still being written. The stop result has no
    // path for it, and the system track is finalized without waiting.
    result.pendingMicrophoneWriterClose = std::make_shared<MeetingMicrophoneWriterCompletion>();
    const MeetingTrackSelectionOutcome outcome = select(result);
    EXPECT_FALSE(inspect.asked.contains(u"mic.wav"_s));
    ASSERT_TRUE(outcome.finalizedTracks.has_value());
    EXPECT_EQ(outcome.finalizedTracks->primaryURL, files->path(u"system.m4a"_s));
    EXPECT_EQ(outcome.finalizedTracks->micURL, std::nullopt);
    Journal journal;
    Journal::TrackRecord microphone;
    // Set to writing beforehand, so that the check after applyTo() can tell an untouched record
    // from one that was marked valid or invalid.
    microphone.state = Journal::TrackState::writing;
    journal.microphoneTrack = microphone;
    outcome.applyTo(journal);
    EXPECT_EQ(journal.microphoneTrack->state, Journal::TrackState::writing);
}

TEST_F(MeetingTrackSelectionTest, defersAMicrophoneOnlyRecordingWhoseWriterIsOpen) {
    MeetingCaptureStopResult result;
    // In a microphone-only recording the microphone's file travels in systemURL, and micURL stays
    // empty.
    result.systemURL = files->path(u"mic.wav"_s);
    result.duration = 2;
    result.trackReceipts.system = twoSecondCapturedTrack(false);
    result.trackReceipts.microphone = twoSecondCapturedTrack();
    result.pendingMicrophoneWriterClose = std::make_shared<MeetingMicrophoneWriterCompletion>();
    // Must exist before select() runs, or the warning would go by unseen.
    LogCapture log;
    const MeetingTrackSelectionOutcome outcome = select(result, true);
    // The only file is still open, so nothing at all is inspected and the outcome holds no
    // finalized tracks, only a note of the pending writer.
    EXPECT_TRUE(inspect.asked.isEmpty());
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] ⚠️ Mic-only recording's writer still open at Stop — deferring "
                             u"it to recovery (not inspected)"_s));
    EXPECT_FALSE(outcome.finalizedTracks.has_value());
    EXPECT_FALSE(outcome.discardRecoveryFile);
    ASSERT_TRUE(outcome.microphoneWriterPending.has_value());
    // The outcome keeps the bare file name, not the full path.
    EXPECT_EQ(outcome.microphoneWriterPending->microphoneFile, u"mic.wav"_s);
    Journal journal;
    journal.microphoneTrack = Journal::TrackRecord{};
    outcome.applyTo(journal);
    EXPECT_EQ(journal.lifecycle, Journal::Lifecycle::needsAttention);
    // No inspection took place, so the capture's own receipt reaches the journal unchanged.
    EXPECT_EQ(journal.microphoneTrack->captureReceipt, result.trackReceipts.microphone);
}

TEST_F(MeetingTrackSelectionTest, completesAMicrophoneOnlyRecordingFromItsOneFile) {
    MeetingCaptureStopResult result;
    result.systemURL = files->path(u"mic.wav"_s);
    result.duration = 2;
    result.trackReceipts.system = twoSecondCapturedTrack(false);
    result.trackReceipts.microphone = twoSecondCapturedTrack();
    const MeetingTrackSelectionOutcome outcome = select(result, true);
    ASSERT_TRUE(outcome.finalizedTracks.has_value());
    EXPECT_EQ(outcome.finalizedTracks->primaryURL, files->path(u"mic.wav"_s));
    EXPECT_EQ(outcome.finalizedTracks->primarySpeaker, SpeakerLabel::me());
    // A system track that was not requested never makes the capture incomplete.
    EXPECT_FALSE(outcome.finalizedTracks->captureIncomplete);
    EXPECT_EQ(outcome.tracksFinalized->systemReceipt.coverage, MeetingTrackCoverage::unavailable);
    // With one file there was nothing to choose between, so no selection is recorded. Code that
    // reads the selection must allow for its absence.
    EXPECT_FALSE(outcome.tracksFinalized->selection.has_value());
}

TEST_F(MeetingTrackSelectionTest, yieldsNothingWhenNoTrackIsReadable) {
    MeetingCaptureStopResult result = twoTrackStop();
    result.systemURL = files->path(u"truncated.m4a"_s);
    result.systemRecoveryURL.reset();
    result.micURL = files->path(u"bad-header.wav"_s);
    const MeetingTrackSelectionOutcome outcome = select(result);
    // Nothing usable is a normal outcome, not an exception: the tracks are empty, and the journal
    // carries the failure and its message.
    EXPECT_FALSE(outcome.finalizedTracks.has_value());
    Journal journal;
    outcome.applyTo(journal);
    EXPECT_EQ(journal.transcriptionState, Journal::TranscriptionState::failed);
    EXPECT_EQ(journal.lastError, u"No readable meeting audio track was produced"_s);
}

TEST_F(MeetingTrackSelectionTest, aMissingRequestedTrackMakesTheCaptureIncomplete) {
    MeetingCaptureStopResult result = twoTrackStop();
    result.micURL.reset();
    const MeetingTrackSelectionOutcome requested = select(result);
    EXPECT_EQ(requested.tracksFinalized->microphoneReceipt->coverage, MeetingTrackCoverage::missing);
    EXPECT_TRUE(requested.finalizedTracks->captureIncomplete);

    // The same stop with one flag turned. A track that was asked for but has no file is missing
    // and makes the capture incomplete; one that was never asked for is merely unavailable and
    // does not.
    result.trackReceipts.microphone->requested = false;
    const MeetingTrackSelectionOutcome notRequested = select(result);
    EXPECT_EQ(notRequested.tracksFinalized->microphoneReceipt->coverage, MeetingTrackCoverage::unavailable);
    EXPECT_FALSE(notRequested.finalizedTracks->captureIncomplete);
}
