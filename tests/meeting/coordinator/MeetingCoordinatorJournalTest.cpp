/*
 * Checks the session journal that the coordinator holds in memory and writes to the session
 * folder. Changes reach it from the coordinator's own journal writers, from window reports of the
 * pipeline and from receipt checkpoints of the capture. The first two are written before the call
 * returns, so the tests read the file at once; checkpoints go through the thread pool and have to
 * be waited for. Path generations decide which write wins when a checkpoint is overtaken.
 */
#include "meeting/coordinator/MeetingCoordinatorFixture.h"

#include "support/LogCapture.h"

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Journal = MeetingSessionJournal;
using Lifecycle = Journal::Lifecycle;
using TranscriptionState = Journal::TranscriptionState;
using Terminal = Journal::LiveTranscriptionWindow::Terminal;

// Builds a window of 16000 samples at 16000 Hz, one second long. The pipeline gives start and
// length, the journal keeps start and end: a start of 16000 is stored as 16000 to 32000.
ChunkedTranscriptionWindowResult windowResult(MeetingAudioStream stream, qint64 start, Terminal terminal) {
    ChunkedTranscriptionWindowResult result;
    result.stream = stream;
    result.window = {start, 16000};
    result.sampleRate = 16000;
    result.terminal = terminal;
    return result;
}

// The buffer count serves as a mark: each test gives its receipts different counts and so can tell
// which one reached which track.
MeetingTrackCaptureReceipt receiptWithBuffers(qint64 buffers) {
    MeetingTrackCaptureReceipt receipt = MeetingTrackCaptureReceipt::planned(u"Zoom"_s);
    receipt.transport.callbackBufferCount = buffers;
    return receipt;
}

// The microphone offset is filled in on purpose, so that a test can see whether a writer keeps it
// or clears it.
Journal::TimelineLead lead(qint64 system) {
    Journal::TimelineLead value;
    value.systemSamples = system;
    value.sampleRate = 16000;
    value.combinedMicrophoneOffsetSamples = 320;
    return value;
}

} // namespace

class MeetingCoordinatorJournal : public MeetingCoordinatorFixture {
protected:
    // Recording starts in SetUp, so a start that fails there keeps the test body from running
    // without an active journal.
    void SetUp() override { startRecording(); }
};

// The states the writers leave in session.json, each on a recording
// session; the file and the journal held in memory always agree.
TEST_F(MeetingCoordinatorJournal, writersLeaveTheirStatesInTheFile) {
    struct Case {
        const char* name;
        // Returns what the writer returned, which is true when the journal reached the file.
        std::function<bool(MeetingCoordinator&)> write;
        Lifecycle lifecycle;
        TranscriptionState transcription;
        std::optional<QString> lastError;
    };
    // The coverage gap cases drop the fractions of their seconds: 61.9, 42.2 and 120.7 become 61s,
    // 42s and 120s. They only leave an error text, and the session stays recording and live. The
    // first argument adds the sentence about the incomplete tail.
    const Case cases[] = {
        {"start failed", [](MeetingCoordinator& c) { return c.journalStartFailed(u"No capture source"_s); },
         Lifecycle::needsAttention, TranscriptionState::failed, u"No capture source"_s},
        {"termination", [](MeetingCoordinator& c) { return c.journalTerminationRequested(); },
         Lifecycle::terminationRequested, TranscriptionState::live,
         u"Application termination requested while meeting capture was active"_s},
        {"state unavailable", [](MeetingCoordinator& c) { return c.journalVirevidStateUnavailable(); },
         Lifecycle::needsAttention, TranscriptionState::live, u"VirevidState was unavailable during finalization"_s},
        {"fallback failed", [](MeetingCoordinator& c) { return c.journalFallbackFailed(); }, Lifecycle::needsAttention,
         TranscriptionState::failed, u"Fallback transcription failed before covering every track"_s},
        {"manifest commit failed",
         [](MeetingCoordinator& c) { return c.journalManifestCommitFailed(std::nullopt, u"The disk is full"_s); },
         Lifecycle::needsAttention, TranscriptionState::failed, u"Failed to commit manifest: The disk is full"_s},
        {"coverage gap", [](MeetingCoordinator& c) { return c.journalCoverageGap(false, 61.9, 42.2, 120.7); },
         Lifecycle::recording, TranscriptionState::live,
         u"Live coverage gap (primary→61s, mic→42s of 120s); per-track tail fallback ran"_s},
        {"coverage gap, tail incomplete",
         [](MeetingCoordinator& c) { return c.journalCoverageGap(true, 1.0, 0.0, 9.0); }, Lifecycle::recording,
         TranscriptionState::live,
         u"Live coverage gap (primary→1s, mic→0s of 9s); per-track tail fallback ran; tail transcription did not "
         u"complete every window (MQ-119 re-transcribe can rebuild the full transcript)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the recording from SetUp. Each later one needs a new session, since
        // the case before it ended its own and a writer must not inherit the state left by
        // another.
        if (!coordinator->isRecording())
            startRecording();
        const QString session = folder();
        // Moves the fake clock past the last write, so the time checked below can only come from
        // this writer.
        clock.advance(1.0);
        ASSERT_TRUE(c.write(*coordinator));
        const Journal onDisk = journalOnDisk(session);
        EXPECT_EQ(onDisk, *coordinator->activeSessionJournal());
        EXPECT_EQ(onDisk.lifecycle, c.lifecycle);
        EXPECT_EQ(onDisk.transcriptionState, c.transcription);
        EXPECT_EQ(onDisk.lastError, c.lastError);
        // The clock counts in seconds and the journal's date is compared in milliseconds, so 12
        // seconds would have to read 12000.
        EXPECT_EQ(onDisk.updatedAt.toMSecsSinceEpoch(), qint64(clock.nowSeconds() * 1000));
        coordinator->stopMeeting(MeetingStopTrigger::other);
        ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    }
}

TEST_F(MeetingCoordinatorJournal, stoppingKeepsATriggerTheJournalAlreadyHolds) {
    // A termination request already stores appQuit as the stop trigger. The stop that follows
    // moves the lifecycle on to stopping, but its userButton does not replace the earlier trigger.
    ASSERT_TRUE(coordinator->journalTerminationRequested());
    ASSERT_TRUE(coordinator->journalStopping(MeetingStopTrigger::userButton));
    const Journal onDisk = journalOnDisk(folder());
    EXPECT_EQ(onDisk.lifecycle, Lifecycle::stopping);
    EXPECT_EQ(onDisk.stopTrigger, MeetingStopTrigger::appQuit);
}

TEST_F(MeetingCoordinatorJournal, theTimelineLeadWritersTouchOnlyALeadThatIsThere) {
    // The start journals the pipeline's lead; a session without one is made here.
    ASSERT_TRUE(coordinator->persistSessionJournal([](Journal& journal) { journal.timelineLead.reset(); }));
    // This writer marks an existing lead as applied, and must not create one just to mark it.
    ASSERT_TRUE(coordinator->journalFallbackFailed());
    EXPECT_EQ(coordinator->activeSessionJournal()->timelineLead, std::nullopt);

    ASSERT_TRUE(coordinator->journalTimelineLead(lead(480)));
    // After a failed commit the lead counts as not applied, and its microphone offset is cleared
    // from 320 to nothing while the 480 system samples stay.
    ASSERT_TRUE(coordinator->journalManifestCommitFailed(lead(480), u"no space"_s));
    std::optional<Journal::TimelineLead> stored = journalOnDisk(folder()).timelineLead;
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->appliedToManifest);
    EXPECT_EQ(stored->combinedMicrophoneOffsetSamples, std::nullopt);
    EXPECT_EQ(stored->systemSamples, 480);

    // The same lead is now marked as applied, which shows that the earlier call without a lead was
    // skipped for want of one.
    ASSERT_TRUE(coordinator->journalFallbackFailed());
    stored = journalOnDisk(folder()).timelineLead;
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->appliedToManifest);
}

// The journal held in memory never runs ahead of the file.
TEST_F(MeetingCoordinatorJournal, aFailedWriteKeepsTheEarlierJournalAndIsLogged) {
    const Journal before = *coordinator->activeSessionJournal();
    LogCapture log;
    // The next journal write throws before it reaches the real store. The writer must catch that,
    // return false and log the error's text, leaving memory and file equal to the copy taken
    // above.
    store.failingJournalWrites = 1;
    EXPECT_FALSE(coordinator->journalStartFailed(u"reason"_s));
    EXPECT_EQ(*coordinator->activeSessionJournal(), before);
    EXPECT_EQ(journalOnDisk(folder()), before);
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Failed to persist session journal: disk full"_s), 1);
}

TEST_F(MeetingCoordinatorJournal, aWriterAfterTheSessionEndedWritesNothing) {
    // Taken before the stop, because the ended session can no longer tell its folder.
    const QString session = folder();
    coordinator->stopMeeting(MeetingStopTrigger::userButton);
    ASSERT_TRUE(spinUntil([&] { return !coordinator->isSessionBusy(); }));
    const Journal last = journalOnDisk(session);
    LogCapture log;
    // Without an active session both ways of writing return false, touch no file and log nothing,
    // so a late caller does no harm to the finished journal.
    EXPECT_FALSE(coordinator->journalStartFailed(u"too late"_s));
    EXPECT_FALSE(coordinator->persistSessionJournal([](Journal&) {}));
    EXPECT_EQ(journalOnDisk(session), last);
    EXPECT_TRUE(log.lines().filter(u"[MeetingCoordinator]"_s).isEmpty());
}

// A window reported twice ends up once, with its later outcome, at the end
// of its track's list.
TEST_F(MeetingCoordinatorJournal, aWindowReportedTwiceIsRecordedOnceAtTheEnd) {
    pipeline().onWindowProcessed(windowResult(MeetingAudioStream::system, 0, Terminal::empty));
    pipeline().onWindowsProcessed({windowResult(MeetingAudioStream::system, 16000, Terminal::speech),
                                   windowResult(MeetingAudioStream::microphone, 0, Terminal::failed)});
    // The same system window as in the first report, now with speech. Its old entry goes and the
    // new one is appended, so the order on disk is 16000 to 32000 first, then 0 to 16000.
    pipeline().onWindowProcessed(windowResult(MeetingAudioStream::system, 0, Terminal::speech));

    const Journal onDisk = journalOnDisk(folder());
    ASSERT_TRUE(onDisk.systemTrack.liveTranscriptionWindows);
    const QList<Journal::LiveTranscriptionWindow> expected{{16000, 32000, 16000, Terminal::speech},
                                                           {0, 16000, 16000, Terminal::speech}};
    EXPECT_EQ(*onDisk.systemTrack.liveTranscriptionWindows, expected);
    // The batch above mixed both streams; each result must land in the list of its own track.
    ASSERT_TRUE(onDisk.microphoneTrack);
    EXPECT_EQ(onDisk.microphoneTrack->liveTranscriptionWindows,
              (QList<Journal::LiveTranscriptionWindow>{{0, 16000, 16000, Terminal::failed}}));
}

// Derives from the plain fixture, not from the one that records in SetUp, because the detector's
// state has to be set before the recording starts.
class MeetingCoordinatorJournalWithoutMicrophone : public MeetingCoordinatorFixture {
protected:
    void SetUp() override {
        // A video site in a browser is recorded without the microphone.
        detector.state.otherAppName = u"YouTube"_s;
        detector.state.genericIsVideoSite = true;
        startRecording(MeetingApp::other);
    }
};

TEST_F(MeetingCoordinatorJournalWithoutMicrophone, microphoneReportsLeaveTheTracksAlone) {
    const Journal before = *coordinator->activeSessionJournal();
    ASSERT_EQ(before.microphoneTrack, std::nullopt);
    // With the clock moved on, a newer update time proves that the report was written even though
    // neither track changed.
    clock.advance(3.0);
    pipeline().onWindowProcessed(windowResult(MeetingAudioStream::microphone, 0, Terminal::speech));
    const Journal onDisk = journalOnDisk(folder());
    EXPECT_EQ(onDisk.systemTrack, before.systemTrack);
    EXPECT_EQ(onDisk.microphoneTrack, std::nullopt);
    EXPECT_GT(onDisk.updatedAt, before.updatedAt);

    // The capture reports receipts for both tracks. The system one is stored, while the microphone
    // one is dropped instead of creating a track the session does not have.
    capture.onCaptureReceiptCheckpoint({receiptWithBuffers(7), receiptWithBuffers(9)});
    QThreadPool::globalInstance()->waitForDone();
    const Journal checkpointed = journalOnDisk(folder());
    ASSERT_TRUE(checkpointed.systemTrack.captureReceipt);
    EXPECT_EQ(checkpointed.systemTrack.captureReceipt->transport.callbackBufferCount, 7);
    EXPECT_EQ(checkpointed.microphoneTrack, std::nullopt);
}

// A checkpoint is held at once and written from the thread pool; a writer
// that comes later takes a newer generation, so the late checkpoint write
// is skipped and the file ends with the newest journal, receipts included.
TEST_F(MeetingCoordinatorJournal, checkpointsAreWrittenOffTheGuiThreadAndSupersededByNewerWrites) {
    capture.onCaptureReceiptCheckpoint({receiptWithBuffers(5), receiptWithBuffers(6)});
    // The write runs on the global pool, so the file may only be read once the pool is idle.
    QThreadPool::globalInstance()->waitForDone();
    std::vector<ObservedMeetingStore::JournalWrite> writes = store.journalWrites();
    ASSERT_FALSE(writes.empty());
    EXPECT_TRUE(writes.back().offGuiThread);
    EXPECT_TRUE(writes.back().written);
    EXPECT_EQ(journalOnDisk(folder()).microphoneTrack->captureReceipt->transport.callbackBufferCount, 6);

    // The closed gate stops only writes off the GUI thread. The next checkpoint therefore waits in
    // the store with its older generation while a writer on the GUI thread passes it.
    store.closeBackgroundGate();
    capture.onCaptureReceiptCheckpoint({receiptWithBuffers(10), receiptWithBuffers(11)});
    // The new receipts are in memory before their write has run, which is what lets the overtaking
    // writer carry them.
    EXPECT_EQ(coordinator->activeSessionJournal()->systemTrack.captureReceipt->transport.callbackBufferCount, 10);
    // Without this wait the later writer could run before the checkpoint reached the gate, and the
    // order under test would be left to chance.
    ASSERT_TRUE(spinUntil([&] { return store.backgroundWritesWaiting() == 1; }));
    ASSERT_TRUE(coordinator->journalTimelineLead(lead(160)));
    store.openBackgroundGate();
    QThreadPool::globalInstance()->waitForDone();

    writes = store.journalWrites();
    ASSERT_GE(writes.size(), 2u);
    // Writes are recorded as they finish, so the last but one is the timeline lead from the GUI
    // thread, which was written, and the last is the released checkpoint, which was refused as out
    // of date.
    EXPECT_FALSE(writes.rbegin()[1].offGuiThread);
    EXPECT_TRUE(writes.rbegin()[1].written);
    EXPECT_TRUE(writes.back().offGuiThread);
    EXPECT_FALSE(writes.back().written);
    const Journal onDisk = journalOnDisk(folder());
    EXPECT_EQ(onDisk, *coordinator->activeSessionJournal());
    EXPECT_EQ(onDisk.timelineLead, lead(160));
    // The receipts are on disk although their own write was skipped: the overtaking writer stored
    // the whole journal with 10 and 11 in it.
    EXPECT_EQ(onDisk.systemTrack.captureReceipt->transport.callbackBufferCount, 10);
    EXPECT_EQ(onDisk.microphoneTrack->captureReceipt->transport.callbackBufferCount, 11);
}

TEST_F(MeetingCoordinatorJournal, aFailedCheckpointWriteStillLeavesTheReceiptsForTheNextWriter) {
    LogCapture log;
    // Here the failing write is the checkpoint's on the pool. Unlike a failed writer, it does not
    // take the change back: memory keeps the count 3 while the file still has the earlier receipt.
    store.failingJournalWrites = 1;
    capture.onCaptureReceiptCheckpoint({receiptWithBuffers(3), std::nullopt});
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(log.count(u"[MeetingCoordinator] Failed to persist capture checkpoint: disk full"_s), 1);
    EXPECT_EQ(coordinator->activeSessionJournal()->systemTrack.captureReceipt->transport.callbackBufferCount, 3);
    EXPECT_NE(journalOnDisk(folder()).systemTrack.captureReceipt->transport.callbackBufferCount, 3);

    // Any later writer stores the complete journal, so the stop also brings the receipt to disk
    // that the checkpoint could not save.
    ASSERT_TRUE(coordinator->journalStopping(MeetingStopTrigger::menuBar));
    EXPECT_EQ(journalOnDisk(folder()).systemTrack.captureReceipt->transport.callbackBufferCount, 3);
}
