/*
 * Runs the meeting store over a temporary folder with file operations that can be told to fail or
 * crash. The first tests cover folder names, manifests and journals that keep their last whole
 * content when a write fails, and path generations that let just the newest number write a
 * journal. The others follow a microphone writer that is still open after Stop: its session stays
 * quarantined until the writer closes, then the mark is lifted and the track is re-attached.
 */
#include "fakes/meeting/MeetingStoreStandIn.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "meeting/coordinator/MicrophoneWriterQuarantine.h"
#include "meeting/store/MeetingStoredDates.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/WavWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using Journal = MeetingSessionJournal;
using Reattach = MeetingSessionStore::PendingMicrophoneReattachResult;

namespace {

// The dates are fixed, but messageID is new on each call, so two journals of one session differ in
// more than their lifecycle. The tests recognise which one was written by the lifecycle.
Journal journalFor(const QUuid& session, Journal::Lifecycle lifecycle) {
    Journal journal;
    journal.sessionID = session;
    journal.messageID = QUuid::createUuid();
    journal.createdAt = *MeetingStoredDates::parse(u"2026-12-29T09:00:00Z");
    journal.updatedAt = journal.createdAt;
    journal.lifecycle = lifecycle;
    journal.systemTrack.relativePath = u"system.m4a"_s;
    return journal;
}

// The segment's text serves as the marker by which a test recognises the manifest it reads back.
MeetingTranscript transcriptFor(const QUuid& session, const QString& text) {
    MeetingTranscript transcript;
    transcript.sessionID = session;
    transcript.meetingName = u"Meeting"_s;
    transcript.startDate = *MeetingStoredDates::parse(u"2026-12-29T09:00:00Z");
    transcript.segments = {{QUuid::createUuid(), SpeakerLabel::remote(), 0, 1, text, std::nullopt}};
    return transcript;
}

// Only the session's own two files: no temporary was left behind.
QStringList entries(const QString& folder) {
    // Hidden files are included so that a temporary with a leading dot would show up as well.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Members are built in the order they are declared. The store takes root, ops and generations, and
// folder needs both store and session, so moving one of them up would use an object that is not
// built yet.
class MeetingStoreStandInTest : public ::testing::Test {
protected:
    TempDir root;
    FaultInjectingFileOps ops;
    MeetingPathGenerations generations;
    MeetingStoreStandIn store{root.path(), ops, generations};
    const QUuid session = QUuid::createUuid();
    // Created before a test body can set a fault in ops, so each test starts from an existing
    // session folder.
    QString folder = *store.createSessionFolder(u"Zoom - 2026-12-29 09:00:00"_s,
                                                QDateTime(QDate(2026, 12, 29), QTime(9, 0)), session);
};

} // namespace

TEST_F(MeetingStoreStandInTest, namesTheFolderAfterTheMeetingAndRefusesToReuseIt) {
    // The title is lower-cased, each space becomes a hyphen and the colons are dropped, so " - "
    // turns into "---" and "09:00:00" into "090000". The first eight characters of the session id
    // follow.
    EXPECT_EQ(QFileInfo(folder).fileName(),
              u"zoom---2026-12-29-090000-"_s + session.toString(QUuid::WithoutBraces).toLower().left(8));
    EXPECT_EQ(QFileInfo(QFileInfo(folder).path()).fileName(), u"2026-12-29"_s);
    LogCapture log;
    EXPECT_EQ(store.createSessionFolder(u"Zoom - 2026-12-29 09:00:00"_s, QDateTime(QDate(2026, 12, 29), QTime(9, 0)),
                                        session),
              std::nullopt);
    // Only the start of the message is compared because the folder name ends in random characters.
    EXPECT_EQ(log.countStartingWith(u"[MeetingStorage] Refusing to reuse existing session folder: zoom---"_s), 1);
}

TEST_F(MeetingStoreStandInTest, keepsTheLastWholeManifestWhenAWriteFails) {
    // This save succeeds, which gives every fault below an older manifest to preserve.
    store.saveManifest(transcriptFor(session, u"first"_s), folder);
    // The first three rows make one operation report an error; the last acts as if the process
    // died at the write.
    const struct {
        FileOps::Op op;
        bool crash;
    } faults[] = {{FileOps::Op::write, false}, {FileOps::Op::fsync, false}, {FileOps::Op::rename, false},
                  {FileOps::Op::write, true}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(int(fault.op));
        if (fault.crash) {
            ops.crashAfter(fault.op);
            // A simulated crash reaches the test as it was thrown, while an error code such as
            // ENOSPC arrives as MeetingStoreError.
            EXPECT_THROW(store.saveManifest(transcriptFor(session, u"second"_s), folder), SimulatedCrash);
        } else {
            ops.failNext(fault.op, ENOSPC);
            EXPECT_THROW(store.saveManifest(transcriptFor(session, u"second"_s), folder), MeetingStoreError);
        }
        // The store still works through the same ops, so faults are cleared before it reads back.
        ops.clearFaults();
        EXPECT_EQ(store.loadManifest(folder, session).segments.at(0).text, u"first"_s);
    }
    // Only a crash leaves its temporary behind, and never in the manifest's place.
    EXPECT_TRUE(entries(folder).contains(u"manifest.json"_s));
    // A manifest is bound to its session: asking for it under another id throws, even though the
    // file is whole.
    EXPECT_THROW(store.loadManifest(folder, QUuid::createUuid()), MeetingStoreError);
}

TEST_F(MeetingStoreStandInTest, writesAJournalOnlyUnderTheNewestGeneration) {
    // Taking a number is enough to make the earlier one stale; no write has to happen in between.
    const std::int64_t older = store.nextPathGeneration(folder);
    const std::int64_t newer = store.nextPathGeneration(folder);
    EXPECT_EQ(newer, older + 1);
    // A stale number is an expected outcome, so it returns false instead of throwing, and it
    // leaves no file.
    EXPECT_FALSE(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::preparing), folder, older));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(u"session.json"_s)));
    EXPECT_TRUE(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::recording), folder, newer));
    // Another spelling of the same folder shares its generations.
    const std::int64_t viaDot = store.nextPathGeneration(folder + u"/./"_s);
    // This number wrote a moment ago, but taking viaDot has since made it stale.
    EXPECT_FALSE(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::stopping), folder, newer));
    EXPECT_TRUE(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::stopping), folder, viaDot));
    EXPECT_EQ(readMeetingSessionJournal(folder, ops).lifecycle, Journal::Lifecycle::stopping);
}

TEST_F(MeetingStoreStandInTest, aLateCheckpointFromAnotherThreadNeverReplacesANewerJournal) {
    // The checkpoint takes its number first and writes last, as a slow background save would.
    const std::int64_t checkpoint = store.nextPathGeneration(folder);
    const std::int64_t stopping = store.nextPathGeneration(folder);
    ASSERT_TRUE(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::stopping), folder, stopping));
    // Starts as true, so the test fails unless the thread really stores a false.
    bool checkpointWrote = true;
    std::thread background([&] {
        checkpointWrote =
            store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::recording), folder, checkpoint);
    });
    // Joining first makes it certain that the late write has been tried, and lets this thread read
    // the plain bool without a data race.
    background.join();
    EXPECT_FALSE(checkpointWrote);
    EXPECT_EQ(readMeetingSessionJournal(folder, ops).lifecycle, Journal::Lifecycle::stopping);
}

TEST_F(MeetingStoreStandInTest, throwsAFailedJournalWriteAndKeepsTheOldFile) {
    const std::int64_t first = store.nextPathGeneration(folder);
    ASSERT_TRUE(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::recording), folder, first));
    const std::int64_t second = store.nextPathGeneration(folder);
    // With the rename failing, the new content never takes the place of session.json.
    ops.failNext(FileOps::Op::rename, EIO);
    EXPECT_THROW(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::stopping), folder, second),
                 MeetingStoreError);
    EXPECT_EQ(readMeetingSessionJournal(folder, ops).lifecycle, Journal::Lifecycle::recording);
    // The lock was released: the next generation writes.
    const std::int64_t third = store.nextPathGeneration(folder);
    EXPECT_TRUE(store.performIfCurrentPathGeneration(journalFor(session, Journal::Lifecycle::stopping), folder, third));
    // A single entry also shows that the failed rename's temporary was removed.
    EXPECT_EQ(entries(folder), QStringList{u"session.json"_s});
}

TEST_F(MeetingStoreStandInTest, liftsTheQuarantineBeforeReattachingWhenTheWriterCloses) {
    Journal journal = journalFor(session, Journal::Lifecycle::messageCommitted);
    Journal::TrackRecord microphone;
    microphone.role = Journal::TrackRole::microphone;
    microphone.relativePath = u"mic.wav"_s;
    microphone.state = Journal::TrackState::writing;
    journal.microphoneTrack = microphone;
    // The message is committed while the track is still marked as being written, the state that
    // re-attaching is there to resolve.
    store.writeSessionJournal(journal, folder);
    // This is one second of audio, the duration expected in the journal at the end.
    writeFileBytes(QDir(folder).filePath(u"mic.wav"_s), WavWriter{}.bytes(16000));
    store.insertWriterPendingSession(session);
    // While the session is marked, re-attaching is refused. The mark must therefore be lifted
    // first; in the other order the log line below would end in stillQuarantined.
    EXPECT_EQ(store.reattachPendingMicrophoneTrack(folder), Reattach::stillQuarantined);

    LogCapture log;
    QObject context;
    auto completion = std::make_shared<MeetingMicrophoneWriterCompletion>();
    quarantinePendingMicrophoneWriter({session, folder, completion}, store, context);
    // QUuid prints lower-case digits, whereas the log messages carry the id in upper case.
    const QString sessionText = session.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_TRUE(log.contains(u"[MeetingCoordinator] mic.wav writer still open after Stop — session "_s + sessionText +
                             u" quarantined until it closes"_s));
    // The lift may come later than markClosed, so the test waits for its log line instead of
    // checking right after the join.
    std::thread writer([&] { completion->markClosed(); });
    writer.join();
    const QString lifted = u"[MeetingCoordinator] mic.wav writer closed for "_s + sessionText +
                           u"; quarantine lifted, re-attach=reattached"_s;
    EXPECT_TRUE(spinUntil([&] { return log.contains(lifted); }));
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] mic.wav writer closed for "_s), 1);
    EXPECT_FALSE(store.isWriterPendingSession(session));
    const Journal reattached = readMeetingSessionJournal(folder, ops);
    // Re-attaching rewrites the stored journal: the track goes from writing to valid and gains its
    // duration.
    EXPECT_EQ(reattached.microphoneTrack->state, Journal::TrackState::valid);
    EXPECT_EQ(reattached.microphoneTrack->duration, 1.0);
}

TEST_F(MeetingStoreStandInTest, aStillCapturingSessionStaysQuarantinedAndAClosedWriterLiftsAtOnce) {
    Journal journal = journalFor(session, Journal::Lifecycle::messageCommitted);
    Journal::TrackRecord microphone;
    microphone.role = Journal::TrackRole::microphone;
    microphone.relativePath = u"mic.wav"_s;
    microphone.state = Journal::TrackState::writing;
    journal.microphoneTrack = microphone;
    store.writeSessionJournal(journal, folder);
    // The session carries two separate marks, and closing the writer clears just the second.
    store.insertActiveCaptureSession(session);
    store.insertWriterPendingSession(session);

    LogCapture log;
    QObject context;
    auto completion = std::make_shared<MeetingMicrophoneWriterCompletion>();
    // Closed before it is registered, so no later signal will come; the registration itself has to
    // notice that the writer is done.
    completion->markClosed();
    quarantinePendingMicrophoneWriter({session, folder, completion}, store, context);
    // Never inside the call that registered it.
    EXPECT_TRUE(store.reattachRequests().isEmpty());
    EXPECT_TRUE(spinUntil([&] { return !store.reattachRequests().isEmpty(); }));
    EXPECT_EQ(log.countStartingWith(u"[MeetingCoordinator] mic.wav writer closed for "_s), 1);
    // The re-attach was tried and refused because of the active capture, although the writer's own
    // mark is gone, as the next check shows.
    EXPECT_TRUE(log.lines().last().endsWith(u"re-attach=stillQuarantined"_s));
    EXPECT_FALSE(store.isWriterPendingSession(session));
}

TEST_F(MeetingStoreStandInTest, aDeferredMicrophoneOnlySessionIsNotPending) {
    // The microphone track is recorded as in the two tests above; here the lifecycle is
    // needsAttention instead of messageCommitted.
    Journal journal = journalFor(session, Journal::Lifecycle::needsAttention);
    Journal::TrackRecord microphone;
    microphone.role = Journal::TrackRole::microphone;
    microphone.relativePath = u"mic.wav"_s;
    microphone.state = Journal::TrackState::writing;
    journal.microphoneTrack = microphone;
    store.writeSessionJournal(journal, folder);
    // The session was never marked as writer-pending, so this also shows that lifting an absent
    // mark does no harm.
    EXPECT_EQ(liftMicrophoneWriterQuarantine(store, session, folder), Reattach::notPending);
    // A folder that does not exist gives the same answer instead of an exception.
    EXPECT_EQ(liftMicrophoneWriterQuarantine(store, session, root.file(u"nowhere"_s)), Reattach::notPending);
}
