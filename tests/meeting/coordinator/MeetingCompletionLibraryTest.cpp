// The completion's note in the real library: the app-wide state over a real
// library store in a fixture home, its saves through the fault layer, and
// the index read back from disk by a fresh store as after a restart.

#include "state/library/imports/ImportLibraryFixture.h"

#include "MeetingCoordinatorFixture.h"

#include "fakes/meeting/MeetingTrackFixtures.h"
#include "meeting/capture/MeetingCaptureStopResult.h"
#include "state/meeting/VirevidMeetingAppState.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"

#include "meeting/store/MeetingLiveTranscriptReserve.h"
#include "meeting/store/MeetingRecoveryRecords.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

using Journal = MeetingSessionJournal;
using Lifecycle = Journal::Lifecycle;

// The coordinator over the state's meeting view, with fakes for capture,
// pipeline and windows and the meeting store over a temporary folder.
struct MeetingOverLibrary : MeetingCoordinatorFakes {
    MeetingOverLibrary(VirevidState& state, FakeClock& clock) : appState(state), coordinator(services(appState, clock)) {
        coordinator.configure();
    }
    ~MeetingOverLibrary() {
        spinUntil([&] {
            return coordinator.startStopActivity().starts() == 0 && coordinator.startStopActivity().stops() == 0;
        });
        QThreadPool::globalInstance()->waitForDone();
    }

    VirevidMeetingAppState appState;
    MeetingCoordinator coordinator;
};

class MeetingCompletionLibrary : public ImportLibraryTest {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"sox"_s, u"ffmpeg"_s);
        loadLibrary({});
        meeting = std::make_unique<MeetingOverLibrary>(*state, fixture.clock);
    }
    void TearDown() override { meeting.reset(); }

    // A recorded two-second meeting whose live text covers both tracks.
    void record(const QList<ChunkedTranscriptResult>& text) {
        MeetingCoordinator& coordinator = meeting->coordinator;
        coordinator.startMeeting(MeetingApp::zoom, false);
        ASSERT_TRUE(spinUntil([&] { return coordinator.isRecording() && !coordinator.isStartingMeeting(); }));
        session = coordinator.activeMeetingFolderURL().value_or(QString());
        messageID = coordinator.activeSessionJournal()->messageID;
        sessionID = coordinator.activeSessionJournal()->sessionID;
        for (const ChunkedTranscriptResult& piece : text)
            ASSERT_TRUE(meeting->pipelines.made.back()->deliverSegment(piece));
        ChunkedTranscriptionWindowResult system;
        system.window = {0, 32000};
        ChunkedTranscriptionWindowResult microphone = system;
        microphone.stream = MeetingAudioStream::microphone;
        coordinator.recordProcessedWindows({system, microphone});
    }
    void stop() {
        startStop();
        finishStop();
    }
    // Asks for the stop; the completion goes on on the event loop.
    void startStop() {
        MeetingCoordinator& coordinator = meeting->coordinator;
        MeetingCaptureStopResult result;
        result.systemURL = place(u"system.m4a"_s);
        result.micURL = place(u"mic.wav"_s);
        result.duration = 2;
        result.systemTrackFinalized = true;
        result.trackReceipts.system = twoSecondCapturedTrack();
        result.trackReceipts.microphone = twoSecondCapturedTrack();
        meeting->capture.stopResult = result;
        coordinator.stopMeeting(MeetingStopTrigger::userButton);
    }
    void finishStop() {
        MeetingCoordinator& coordinator = meeting->coordinator;
        ASSERT_TRUE(spinUntil([&] { return !coordinator.isSessionBusy() && !coordinator.activeSessionJournal(); }));
        storage->waitForPendingSaves();
    }
    // Stops with the index's write held on the persistence queue, and waits
    // until the commit has listed its note and awaits the save's answer.
    void stopUntilTheCommitAwaitsTheIndex() {
        fixture.fileOps.holdOtherThreads();
        startStop();
        ASSERT_TRUE(spinUntil([&] { return listed(messageID) && fixture.fileOps.isOtherThreadHeld(); }));
    }
    // Whether the launch recovery would take the session up: a store of a
    // new start over the same meetings folder finds it interrupted.
    bool aNewStartFindsTheSessionInterrupted() {
        MeetingPathGenerations generations;
        MeetingTranscriptStorage fresh(meetingStoreOverFolder(meeting->meetings.path(), LinuxFileOps::shared(), &generations));
        const InterruptedMeetingSessions found = fresh.scanInterruptedSessions();
        return std::any_of(found.recoverable.cbegin(), found.recoverable.cend(),
                           [&](const RecoverableMeetingSession& session) { return session.journal.sessionID == sessionID; });
    }
    bool hasReserve() const { return QFileInfo::exists(MeetingLiveTranscriptReserve::pathIn(session)); }
    QString place(const QString& name) {
        const QString at = QDir(session).filePath(name);
        QFile::remove(at);
        if (!QFile::copy(MeetingTrackFixtures::shared().path(name), at))
            throw std::runtime_error("cannot place a track fixture");
        return at;
    }
    static ChunkedTranscriptResult piece(bool me, double start, double end, const QString& text) {
        return {me ? SpeakerLabel::me() : SpeakerLabel::remote(), start, end, text, std::nullopt, false};
    }
    Journal journal() const { return readMeetingSessionJournal(session, LinuxFileOps::shared()); }
    // The notes a fresh store reads from the index on disk, as a restart
    // would, also while the live store's write is held.
    QList<std::shared_ptr<Message>> reloaded() {
        const std::unique_ptr<TranscriptStorage> fresh = fixture.makeStorageOverRealFiles();
        return fresh->loadMessages();
    }
    int reloadedWithId(const QUuid& id) {
        int count = 0;
        for (const std::shared_ptr<Message>& note : reloaded())
            count += note->id() == id ? 1 : 0;
        return count;
    }

    std::unique_ptr<MeetingOverLibrary> meeting;
    QString session;
    QUuid messageID;
    QUuid sessionID;
};

} // namespace

// The committed note is in the index on disk as a restart finds it.
TEST_F(MeetingCompletionLibrary, theCommittedNoteIsInTheIndexOnDisk) {
    record({piece(false, 0.5, 1.0, u"Hello from far away"_s), piece(true, 1.0, 1.5, u"Hello back"_s)});
    stop();

    std::shared_ptr<Message> found;
    for (const std::shared_ptr<Message>& note : reloaded())
        if (note->id() == messageID)
            found = note;
    ASSERT_TRUE(found);
    EXPECT_EQ(found->sourceType(), MessageSourceType::meeting);
    EXPECT_EQ(found->meetingSessionID(), sessionID);
    EXPECT_EQ(found->text(), u"[00:00] Others: Hello from far away\n[00:01] Me: Hello back"_s);
    EXPECT_EQ(found->timestampedText(), u"[00:00:00.500 --> 00:00:01.000]  Hello from far away\n"
                                        u"[00:00:01.000 --> 00:00:01.500]  Hello back"_s);
    EXPECT_EQ(found->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_EQ(journal().lifecycle, Lifecycle::messageCommitted);
    EXPECT_TRUE(QFileInfo::exists(session + u"/manifest.json"_s));
}

// A meeting without speech is stored as "No speech detected" with a
// normal status, and reads back so.
TEST_F(MeetingCompletionLibrary, aMeetingWithoutSpeechIsStoredWithANormalStatus) {
    record({piece(false, 0.5, 1.0, u"(silence)"_s)});
    stop();

    std::shared_ptr<Message> found;
    for (const std::shared_ptr<Message>& note : reloaded())
        if (note->id() == messageID)
            found = note;
    ASSERT_TRUE(found);
    EXPECT_EQ(found->text(), u"No speech detected"_s);
    EXPECT_EQ(found->transcriptionStatus(), MessageTranscriptionStatus::normal);
    EXPECT_EQ(found->timestampedText(), std::nullopt);
}

// The index cannot be written: the note stays listed for the next save,
// the index on disk lacks it and the journal asks for attention.
TEST_F(MeetingCompletionLibrary, aFailedIndexSaveLeavesTheSessionNeedingAttention) {
    record({piece(false, 0.5, 1.0, u"Hello from far away"_s)});
    fixture.fileOps.failNext(FileOps::Op::rename, EIO);
    fixture.fileOps.failNext(FileOps::Op::rename, EIO);
    stop();

    EXPECT_TRUE(listed(messageID));
    EXPECT_EQ(reloadedWithId(messageID), 0);
    const Journal after = journal();
    EXPECT_EQ(after.lifecycle, Lifecycle::needsAttention);
    EXPECT_EQ(after.lastError, u"Failed to commit Message index"_s);
    EXPECT_EQ(after.transcriptionState, Journal::TranscriptionState::complete);
}

// A note of the session in the library already: the library keeps that one
// note, unchanged, and the session counts as committed.
TEST_F(MeetingCompletionLibrary, aNoteOfTheSessionInTheLibraryStaysTheOnlyOne) {
    record({piece(false, 0.5, 1.0, u"Hello from far away"_s)});
    auto recovered = std::make_shared<Message>(messageID, u"2026-12-29 01:00"_s, 1'798'506'000.0,
                                               MessageSourceType::meeting, std::nullopt);
    recovered->setText(u"Recovered meeting"_s);
    loadLibrary({recovered});
    stop();

    const QList<std::shared_ptr<Message>> notes = reloaded();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0]->id(), messageID);
    EXPECT_EQ(notes[0]->text(), u"Recovered meeting"_s);
    EXPECT_EQ(journal().lifecycle, Lifecycle::messageCommitted);
}

// While the index's save is awaited the session is still the coordinator's:
// its journal is short of committed and its reserve kept, so a kill then
// leaves it for the next start's recovery; both settle on the answer.
TEST_F(MeetingCompletionLibrary, theSessionIsLeftForTheRecoveryUntilTheIndexAnswers) {
    record({piece(false, 0.5, 1.0, u"Hello from far away"_s)});
    ASSERT_TRUE(hasReserve());
    stopUntilTheCommitAwaitsTheIndex();

    EXPECT_TRUE(meeting->coordinator.isSessionBusy());
    EXPECT_EQ(journal().lifecycle, Lifecycle::mediaFinalized);
    EXPECT_TRUE(hasReserve());
    EXPECT_EQ(reloadedWithId(messageID), 0);
    EXPECT_TRUE(aNewStartFindsTheSessionInterrupted());
    fixture.fileOps.releaseOtherThreads();

    finishStop();
    EXPECT_EQ(reloadedWithId(messageID), 1);
    EXPECT_EQ(journal().lifecycle, Lifecycle::messageCommitted);
    EXPECT_FALSE(hasReserve());
    EXPECT_FALSE(aNewStartFindsTheSessionInterrupted());
    EXPECT_TRUE(meeting->panels.alerts.isEmpty());
}

// A failed save is told once it answered: the alert, the journal asking for
// attention, the reserve kept and the session left for the recovery.
TEST_F(MeetingCompletionLibrary, aFailedIndexSaveIsToldOnItsAnswer) {
    record({piece(false, 0.5, 1.0, u"Hello from far away"_s)});
    fixture.fileOps.failNext(FileOps::Op::rename, EIO);
    fixture.fileOps.failNext(FileOps::Op::rename, EIO);
    stopUntilTheCommitAwaitsTheIndex();

    EXPECT_TRUE(meeting->panels.alerts.isEmpty()) << "the alert waits for the answer";
    EXPECT_EQ(journal().lifecycle, Lifecycle::mediaFinalized);
    fixture.fileOps.releaseOtherThreads();

    finishStop();
    EXPECT_EQ(meeting->panels.alerts,
              QStringList{MeetingCoordinator::storageCommitAlertText(false)});
    EXPECT_EQ(journal().lifecycle, Lifecycle::needsAttention);
    EXPECT_TRUE(hasReserve());
    EXPECT_TRUE(aNewStartFindsTheSessionInterrupted());
    EXPECT_TRUE(listed(messageID));
    EXPECT_EQ(reloadedWithId(messageID), 0);
}

// A quit while the commit's save is in flight: the termination flush writes
// the meeting's note with every other.
TEST_F(MeetingCompletionLibrary, theTerminationFlushWritesTheNoteOfACommitInFlight) {
    record({piece(false, 0.5, 1.0, u"Hello from far away"_s)});
    stopUntilTheCommitAwaitsTheIndex();
    fixture.fileOps.releaseOtherThreads();

    EXPECT_EQ(state->library().terminationFlush(), TerminationFlushOutcome::succeeded);
    EXPECT_EQ(reloadedWithId(messageID), 1);
    finishStop();
    EXPECT_EQ(journal().lifecycle, Lifecycle::messageCommitted);
}
