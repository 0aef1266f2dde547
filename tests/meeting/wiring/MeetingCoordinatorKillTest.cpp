#include "MeetingKillReports.h"

#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingStoredDates.h"
#include "meeting/store/MeetingTranscript.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "support/ChildOutput.h"
#include "support/PrintTo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QList<QByteArray> kKillPhases = {"start", "recording", "stop", "handedOver"};

} // namespace

// A meeting killed at any moment of its start, its recording, its stop or its
// hand-over leaves a session folder whose files say at least as much as the
// program had reported written, and a library index that still reads; the
// next start makes a session of its own and leaves the killed one alone.
TEST(MeetingCoordinatorKill, aKilledMeetingLeavesWholeFilesNoOlderThanWhatWasReported) {
    const QDir shared(u"/dev/shm"_s);
    QTemporaryDir root(shared.exists() && QFileInfo(shared.path()).isWritable()
                           ? shared.filePath(u"murmur-coordinator-kill-XXXXXX"_s)
                           : QDir::temp().filePath(u"murmur-coordinator-kill-XXXXXX"_s));
    ASSERT_TRUE(root.isValid());
    const QString meetings = root.filePath(u"meetings"_s);
    const QString home = root.filePath(u"home"_s);
    ASSERT_TRUE(QDir().mkpath(meetings));
    ASSERT_TRUE(QDir().mkpath(home));

    const QByteArray seedText = qgetenv("MURMUR_KILL_SEED");
    const quint32 seed = seedText.isEmpty() ? QRandomGenerator::system()->generate() : seedText.toUInt();
    std::printf("meeting kill test seed=%u (MURMUR_KILL_SEED=%u repeats it)\n", seed, seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);

    int libraryIndexed = 0;
    int finalizedSessions = 0;
    int committedNotes = 0;
    std::map<QByteArray, int> killsIn;
    constexpr int kRounds = 16;
    // The last round runs to its end: the one before must survive a whole start.
    for (int round = 0; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        const bool killThisRound = round < kRounds;
        const QByteArray killPhase = kKillPhases[round % kKillPhases.size()];
        const int linesIntoPhase = int(random.bounded(8));
        const QStringList earlier = meetingSessionFoldersUnder(meetings);
        const QHash<QString, QByteArray> earlierContents = meetingFolderContents(earlier);

        QProcess child;
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QStringLiteral(MEETING_KILL_CHILD),
                    {meetings, home, QString::number(9 + random.bounded(12))});
        ASSERT_TRUE(child.waitForStarted(10'000));
        ChildLines lines(child, 20'000);
        MeetingChildReport reported;
        int seenInPhase = -1;
        bool killed = false;
        for (QByteArray line = lines.next(); !line.isEmpty(); line = lines.next()) {
            reported.take(line);
            if (reported.phase == killPhase)
                ++seenInPhase;
            // A phase shorter than the lines chosen is killed in the next.
            const bool pastIt = kKillPhases.indexOf(reported.phase) > kKillPhases.indexOf(killPhase);
            if (killThisRound && (seenInPhase >= linesIntoPhase || pastIt)) {
                ::kill(pid_t(child.processId()), SIGKILL);
                killed = true;
                break;
            }
        }
        if (child.state() != QProcess::NotRunning) {
            ASSERT_TRUE(child.waitForFinished(20'000));
        }
        // Lines written before the kill still count.
        for (QByteArray line = lines.next(); !line.isEmpty(); line = lines.next())
            reported.take(line);
        if (killed)
            ++killsIn[reported.phase];
        else
            EXPECT_TRUE(reported.done) << "the child ended before its meeting was handed over";

        // The library index read whole at the start, with every note
        // reported saved before.
        ASSERT_TRUE(reported.libraryAtStart.has_value()) << "the child never read its library";
        EXPECT_FALSE(reported.libraryFailed);
        EXPECT_GE(*reported.libraryAtStart, libraryIndexed);
        libraryIndexed = std::max({libraryIndexed, reported.indexed, *reported.libraryAtStart});

        // The start left every earlier session as it was.
        EXPECT_EQ(meetingFolderContents(earlier), earlierContents);
        QStringList made = meetingSessionFoldersUnder(meetings);
        for (const QString& folder : earlier)
            made.removeAll(folder);
        ASSERT_LE(made.size(), 1);
        if (made.isEmpty()) {
            EXPECT_EQ(reported.journalRank, -1) << "a journal was reported but no folder exists";
            continue;
        }
        const QString folder = made.first();

        const bool hasJournal = QFileInfo::exists(folder + u"/session.json"_s);
        if (reported.journalRank >= 0) {
            ASSERT_TRUE(hasJournal);
        }
        if (hasJournal) {
            MeetingSessionJournal journal;
            ASSERT_NO_THROW(journal = readMeetingSessionJournal(folder, LinuxFileOps::shared()));
            EXPECT_GE(int(journal.lifecycle), reported.journalRank) << rawText(journal.lifecycle).toStdString();
            if (reported.journalUpdatedAt.isValid()) {
                EXPECT_GE(journal.updatedAt, reported.journalUpdatedAt);
            }
            // The session's note, when the index has one: the only one, under
            // the journal's id, and indexed only after the manifest that the
            // commit writes (the live saves leave it recording).
            const QList<QUuid> notes = meetingNotesBySession(home).value(journal.sessionID);
            EXPECT_LE(notes.size(), 1);
            if (!notes.isEmpty()) {
                EXPECT_EQ(notes.first(), journal.messageID);
                MeetingTranscriptData committed;
                ASSERT_NO_THROW(committed = readMeetingManifest(folder, LinuxFileOps::shared()));
                // The live saves have no end yet; the commit's manifest has.
                EXPECT_TRUE(committed.endDate.has_value());
                EXPECT_EQ(committed.sessionID, journal.sessionID);
                ++committedNotes;
            }
            // Once the media is final, the tracks it names hold all the
            // audio the capture wrote.
            if (journal.lifecycle == MeetingSessionJournal::Lifecycle::mediaFinalized ||
                journal.lifecycle == MeetingSessionJournal::Lifecycle::messageCommitted) {
                std::vector<MeetingSessionJournal::TrackRecord> tracks{journal.systemTrack};
                if (journal.microphoneTrack)
                    tracks.push_back(*journal.microphoneTrack);
                for (const MeetingSessionJournal::TrackRecord& track : tracks) {
                    SCOPED_TRACE(track.relativePath.toStdString());
                    EXPECT_EQ(track.state, MeetingSessionJournal::TrackState::valid);
                    const qint64 written = reported.flushed[track.relativePath.toUtf8()];
                    EXPECT_GT(written, 44);
                    EXPECT_EQ(track.byteCount.value_or(-1), QFileInfo(folder + u'/' + track.relativePath).size());
                    EXPECT_GE(track.byteCount.value_or(-1), written);
                }
                ++finalizedSessions;
            }
        }
        if (!reported.savedSegments.isEmpty()) {
            MeetingTranscriptData manifest;
            ASSERT_NO_THROW(manifest = readMeetingManifest(folder, LinuxFileOps::shared()));
            QSet<QByteArray> onDisk;
            for (const TranscriptSegment& segment : manifest.segments)
                onDisk.insert(segment.id.toByteArray(QUuid::WithoutBraces));
            EXPECT_TRUE(onDisk.contains(reported.savedSegments))
                << onDisk.size() << " segments on disk, " << reported.savedSegments.size() << " reported";
        } else if (QFileInfo::exists(folder + u"/manifest.json"_s)) {
            EXPECT_NO_THROW(readMeetingManifest(folder, LinuxFileOps::shared()));
        }
        for (const auto& [name, bytes] : reported.flushed) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_GE(QFileInfo(folder + u'/' + QString::fromUtf8(name)).size(), bytes);
        }
    }
    // Each moment was hit at least once, whatever the seed.
    for (const QByteArray& phase : {QByteArray("start"), QByteArray("recording"), QByteArray("stop")})
        EXPECT_GT(killsIn[phase], 0) << phase.toStdString();
    EXPECT_GT(libraryIndexed, 0);
    // The run that ended, and any kill after a hand-over, left final media
    // and a note.
    EXPECT_GT(finalizedSessions, 0);
    EXPECT_GT(committedNotes, 0);
    // No session has two notes, whichever round made them.
    for (const QList<QUuid>& notes : meetingNotesBySession(home))
        EXPECT_EQ(notes.size(), 1);
}
