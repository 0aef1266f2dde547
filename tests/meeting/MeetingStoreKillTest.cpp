/*
 * Starts a writing program, kills it with SIGKILL after a random number of its output lines and
 * checks the journal and manifest it left. The numbers in those lines are lower bounds for what
 * the files must hold. Rounds share one folder, and each starts counting above what was seen
 * before, so the bounds carry over from round to round.
 */
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscript.h"
#include "meeting/store/MeetingTranscriptData.h"

#include "core/LinuxFileOps.h"
#include "support/ChildOutput.h"
#include "support/PrintTo.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::Literals::StringLiterals;

// Whatever moment the process dies at, both files decode and hold at least
// what the last returned write reported, over 200 kills at random points.
TEST(MeetingStoreKill, everyReportedWriteSurvivesSigkillAndBothFilesStayWhole) {
    // A killed process, unlike a power cut, loses nothing the kernel has already taken, so
    // memory-backed /dev/shm serves here as well as a disk.
    const QDir shared(u"/dev/shm"_s);
    QTemporaryDir root(shared.exists() && QFileInfo(shared.path()).isWritable()
                           ? shared.filePath(u"murmur-meeting-kill-XXXXXX"_s)
                           : QDir::temp().filePath(u"murmur-meeting-kill-XXXXXX"_s));
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(u"session"_s);
    const QUuid session = QUuid::createUuid();
    constexpr int kRounds = 200;
    // The fixed seed repeats the same line counts on each run; the exact moment of a kill still
    // depends on scheduling.
    QRandomGenerator random(20261229);
    // Kept across rounds, because a child killed before its first write leaves the files of an
    // earlier round, which must still meet the earlier reports.
    qint64 journalReported = 0;
    qint64 manifestReported = 0;
    qint64 next = 1;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QStringLiteral(MEETING_STORE_CHILD),
                    {folder, session.toString(QUuid::WithoutBraces), QString::number(next)});
        ASSERT_TRUE(child.waitForStarted(10'000));
        ChildLines lines(child);
        // None at all kills the child while it opens its first files.
        const int killAfter = (round == 0 ? 1 : 0) + int(random.bounded(24));
        // bounded(24) gives 0 to 23, so the first round waits for 1 to 24 lines and later ones for
        // 0 to 23.
        for (int seen = 0; seen < killAfter; ++seen) {
            const QByteArray line = lines.next();
            ASSERT_FALSE(line.isEmpty()) << "the writing program stopped";
            const qint64 n = line.mid(line.indexOf(' ') + 1).toLongLong();
            (line.startsWith("journal ") ? journalReported : manifestReported) = n;
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        // The child must be gone before the rest of its output is drained and the files are read,
        // or both could still change.
        ASSERT_TRUE(child.waitForFinished(10'000));
        // Lines written before the kill still count.
        for (QByteArray line = lines.next(); !line.isEmpty(); line = lines.next()) {
            const qint64 n = line.mid(line.indexOf(' ') + 1).toLongLong();
            (line.startsWith("journal ") ? journalReported : manifestReported) = n;
        }

        // Before the first save returned the file may not be there yet; once
        // one did, it must be there whole.
        qint64 journalNumber = 0;
        if (journalReported > 0 || QFileInfo::exists(folder + u"/session.json"_s)) {
            const MeetingSessionJournal journal = readMeetingSessionJournal(folder, LinuxFileOps::shared());
            // The child stores its counter as text in lastError.
            journalNumber = journal.lastError->toLongLong();
            EXPECT_GE(journalNumber, journalReported);
        }
        qint64 manifestNumber = 0;
        if (manifestReported > 0 || QFileInfo::exists(folder + u"/manifest.json"_s)) {
            const MeetingTranscriptData manifest = readMeetingManifest(folder, LinuxFileOps::shared());
            manifestNumber = manifest.contentRevision;
            // The file may be ahead of the report, since the kill can fall between a save and its
            // output line.
            EXPECT_GE(manifest.contentRevision, manifestReported);
            // Each child begins with an empty transcript and adds one segment per number, whose
            // start time is that number. Revision 12 with a first start of 8 must hold 12 - 8 + 1
            // = 5 segments.
            EXPECT_EQ(manifest.segments.size(), manifest.contentRevision - manifest.segments.first().startTime + 1);
        }
        // Unreported writes count too: with 9 in the journal and 8 in the manifest, the next child
        // starts at 10 or higher.
        next = std::max({next, journalNumber, manifestNumber}) + 1;
    }
    // Had nothing been reported, the comparisons above would hold against 0 and prove little.
    EXPECT_GT(journalReported, kRounds);
}
