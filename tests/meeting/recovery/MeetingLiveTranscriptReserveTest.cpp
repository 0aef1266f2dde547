// The live transcript's reserve over the real store and real folders: made
// when a session is journaled as recording, written with what a failed
// manifest save could not take, read back by the scan of interrupted
// sessions, never read half-written, emptied by a manifest that holds its
// lines and removed with the session's commit.

#include "InterruptedSessionFixture.h"

#include "core/PosixError.h"
#include "core/StoredJson.h"
#include "meeting/store/MeetingLiveTranscriptReserve.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TestFiles.h"

#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace live_reserve_test {

using Journal = MeetingSessionJournal;
using Lifecycle = Journal::Lifecycle;
using State = Journal::TrackState;
using Reserve = MeetingLiveTranscriptReserve;

TranscriptSegment line(bool me, double start, const QString& text) {
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.speaker = me ? SpeakerLabel::me() : SpeakerLabel::remote();
    segment.startTime = start;
    segment.endTime = start + 1.5;
    segment.text = text;
    return segment;
}

QStringList textsOf(const QList<TranscriptSegment>& segments) {
    QStringList texts;
    for (const TranscriptSegment& segment : segments)
        texts.append(segment.text);
    return texts;
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

class MeetingLiveTranscriptReserveTest : public InterruptedSessionFixture {
protected:
    // A session that records, as the coordinator leaves it: its journal
    // written as recording through the store, its first line on disk.
    void SetUp() override {
        journal = interruptedJournal(Lifecycle::recording, Journal::kCurrentVersion);
        journal.appVersion = u"9.9.9"_s;
        folder = sessionFolder(u"zoom"_s);
        store.writeSessionJournal(journal, folder);
        transcript.sessionID = journal.sessionID;
        transcript.meetingName = u"Weekly sync"_s;
        transcript.startDate = meetingStart();
        transcript.isRecording = true;
        transcript.segments = {line(false, 1, u"first remote line"_s)};
        store.saveManifest(transcript, folder);
    }

    // A line the manifest cannot take, handed to the reserve as the
    // coordinator does.
    void lineOnAFullDisk(bool me, double start, const QString& text) {
        transcript.segments.append(line(me, start, text));
        ops.failNext(FileOps::Op::write, ENOSPC);
        EXPECT_THROW(store.saveManifest(transcript, folder), MeetingStoreError);
        store.keepUnsavedLinesInReserve(transcript, folder);
    }

    // The interrupted session as the next start finds it: its tracks lost,
    // so it is owed a note on its text alone.
    InterruptedMeetingSessions scanAfterAKill() {
        Journal interrupted = journal;
        interrupted.systemTrack.state = State::missing;
        interrupted.microphoneTrack->state = State::missing;
        interrupted.lifecycle = Lifecycle::needsAttention;
        writeJournal(interrupted, folder);
        MeetingTranscriptStorage next(services());
        return next.scanInterruptedSessions();
    }

    QString reservePath() const { return Reserve::pathIn(folder); }

    Journal journal;
    QString folder;
    MeetingTranscript transcript;
};

} // namespace live_reserve_test

using namespace live_reserve_test;

// The reserve is there, written out and the user's alone, from the journal
// that says the session records until the one that says its note stands.
TEST_F(MeetingLiveTranscriptReserveTest, aRecordingSessionHasItsReserveUntilItsNoteIsCommitted) {
    ASSERT_TRUE(QFileInfo::exists(reservePath()));
    EXPECT_EQ(QFileInfo(reservePath()).size(), 2 * Reserve::kSlotBytes);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(reservePath()).constData(), &info), 0);
    // Its blocks are there, not a hole: an overwrite needs no new space.
    EXPECT_GE(qint64(info.st_blocks) * 512, 2 * Reserve::kSlotBytes);
    EXPECT_EQ(modeOf(reservePath()), 0600u);
    EXPECT_FALSE(Reserve::holdsLines(folder, ops));

    Journal stopping = journal;
    stopping.lifecycle = Lifecycle::stopping;
    store.writeSessionJournal(stopping, folder);
    EXPECT_TRUE(QFileInfo::exists(reservePath()));
    Journal committed = journal;
    committed.lifecycle = Lifecycle::messageCommitted;
    store.writeSessionJournal(committed, folder);
    EXPECT_FALSE(QFileInfo::exists(reservePath()));
}

// The lines a full disk kept out of the manifest come back with the next
// start's scan, both sides, in the order they were heard, each once.
TEST_F(MeetingLiveTranscriptReserveTest, linesTheManifestCouldNotTakeComeBackAtTheNextStart) {
    LogCapture log;
    lineOnAFullDisk(false, 5, u"remote on a full disk"_s);
    lineOnAFullDisk(true, 7, u"mine on a full disk"_s);
    EXPECT_EQ(log.count(u"[MeetingStorage] Reserve of session "_s + StoredJson::uuidText(journal.sessionID) +
                        u" holds 2 line(s) the manifest lacks (1 of the microphone)"_s),
              1);
    // The same lines again change nothing.
    store.keepUnsavedLinesInReserve(transcript, folder);
    EXPECT_EQ(log.countStartingWith(u"[MeetingStorage] Reserve of session "_s), 2);

    const InterruptedMeetingSessions found = scanAfterAKill();
    ASSERT_EQ(found.unreadable.size(), 1);
    ASSERT_TRUE(found.unreadable[0].transcript);
    EXPECT_EQ(textsOf(found.unreadable[0].transcript->segments),
              (QStringList{u"first remote line"_s, u"remote on a full disk"_s, u"mine on a full disk"_s}));
    EXPECT_EQ(found.unreadable[0].transcript->segments, transcript.segments);
    EXPECT_TRUE(log.contains(u"[MeetingStorage] Restored 2 line(s) of session "_s +
                             StoredJson::uuidText(journal.sessionID) + u" from its reserve"_s));
}

// A write cut off at any point leaves the lines before it: the slot being
// written is never read until its header names what follows it.
TEST_F(MeetingLiveTranscriptReserveTest, aWriteCutOffLeavesTheLinesBeforeIt) {
    lineOnAFullDisk(false, 5, u"kept before"_s);
    const QList<TranscriptSegment> before = transcript.segments;
    struct Case {
        const char* name;
        int writesBeforeTheFault;
    };
    // The lines go first, then the header.
    const Case cases[] = {{"the lines cut off", 0}, {"the header cut off", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTranscript later = transcript;
        later.segments.append(line(true, 9, u"cut off"_s));
        ops.failNext(FileOps::Op::write, EIO, c.writesBeforeTheFault);
        EXPECT_THROW(Reserve::write(folder, MeetingUnsavedLines::of(later, &transcript), ops), PosixError);
        const std::optional<MeetingUnsavedLines> read = Reserve::read(folder, ops);
        ASSERT_TRUE(read);
        EXPECT_EQ(textsOf(read->segments), QStringList{u"kept before"_s});
    }
    // Bytes of the newest slot damaged on disk: the one before it is read.
    lineOnAFullDisk(true, 11, u"newest"_s);
    QFile file(reservePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const std::optional<MeetingUnsavedLines> newest = Reserve::read(folder, ops);
    ASSERT_TRUE(newest);
    ASSERT_EQ(textsOf(newest->segments), (QStringList{u"kept before"_s, u"newest"_s}));
    for (const qint64 slot : {qint64(0), Reserve::kSlotBytes}) {
        file.seek(slot + Reserve::kHeaderBytes + 30);
        const QByteArray byte = file.peek(1);
        file.write(QByteArray(1, char(byte.at(0) ^ 0x20)));
        file.flush();
        const std::optional<MeetingUnsavedLines> read = Reserve::read(folder, ops);
        if (read && textsOf(read->segments) == QStringList{u"kept before"_s})
            break;
        // The damaged slot was the older one; undo it and damage the other.
        file.seek(slot + Reserve::kHeaderBytes + 30);
        file.write(byte);
        file.flush();
        EXPECT_EQ(Reserve::read(folder, ops), newest);
    }
    const std::optional<MeetingUnsavedLines> read = Reserve::read(folder, ops);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->segments, before.mid(1));
}

// Once a manifest holds the lines the reserve is emptied, so a change made
// after it (a line the stop took out) is not undone by a recovery.
TEST_F(MeetingLiveTranscriptReserveTest, aManifestThatHoldsTheLinesEmptiesTheReserve) {
    lineOnAFullDisk(true, 5, u"taken out later"_s);
    ASSERT_TRUE(Reserve::holdsLines(folder, ops));
    store.saveManifest(transcript, folder);
    EXPECT_FALSE(Reserve::holdsLines(folder, ops));
    transcript.segments.removeLast();
    store.saveManifest(transcript, folder);

    const InterruptedMeetingSessions found = scanAfterAKill();
    ASSERT_EQ(found.unreadable.size(), 1);
    EXPECT_EQ(textsOf(found.unreadable[0].transcript->segments), QStringList{u"first remote line"_s});
}

// What the transcript holds against the manifest on disk, and the manifest
// brought back to it: new lines, a changed one, and one taken out.
TEST(MeetingUnsavedLines, bringTheManifestOnDiskToTheTranscript) {
    MeetingTranscript saved;
    saved.sessionID = QUuid::createUuid();
    saved.segments = {line(false, 1, u"kept"_s), line(true, 2, u"changed"_s), line(false, 3, u"taken out"_s)};
    MeetingTranscript now = saved;
    now.segments[1].text = u"changed again"_s;
    now.segments.removeAt(2);
    now.segments.append(line(true, 4, u"new"_s));

    const MeetingUnsavedLines lines = MeetingUnsavedLines::of(now, &saved);
    EXPECT_EQ(textsOf(lines.segments), (QStringList{u"changed again"_s, u"new"_s}));
    EXPECT_EQ(lines.removedSegmentIDs, QList<QUuid>{saved.segments[2].id});
    MeetingTranscript restored = saved;
    EXPECT_EQ(lines.applyTo(restored), 2);
    EXPECT_EQ(restored.segments, now.segments);
    // Without a manifest on disk every line is unsaved.
    EXPECT_EQ(MeetingUnsavedLines::of(now, nullptr).segments, now.segments);
}

// More lines than a slot holds: the earliest are kept, and the log says how
// many did not fit.
TEST_F(MeetingLiveTranscriptReserveTest, linesBeyondASlotKeepTheEarliest) {
    const QString words = QString(u"word "_s).repeated(200);
    for (int i = 0; i < 300; ++i)
        transcript.segments.append(line(i % 2 == 0, 10 + i, QString::number(i) + u' ' + words));
    LogCapture log;
    ops.failNext(FileOps::Op::write, ENOSPC);
    EXPECT_THROW(store.saveManifest(transcript, folder), MeetingStoreError);
    store.keepUnsavedLinesInReserve(transcript, folder);
    const std::optional<MeetingUnsavedLines> read = Reserve::read(folder, ops);
    ASSERT_TRUE(read);
    ASSERT_GT(read->segments.size(), 10);
    ASSERT_LT(read->segments.size(), 300);
    EXPECT_EQ(read->segments, transcript.segments.mid(1, read->segments.size()));
    EXPECT_TRUE(log.contains(u"[MeetingStorage] Reserve of session "_s + StoredJson::uuidText(journal.sessionID) +
                             u" holds "_s + QString::number(read->segments.size()) +
                             u" line(s) the manifest lacks ("_s + QString::number((read->segments.size() + 1) / 2) +
                             u" of the microphone); "_s + QString::number(300 - read->segments.size()) +
                             u" later one(s) do not fit"_s));
}

// A session whose reserve could not be made says so once, not with every
// journal write or failed save, and has it made by a later journal write.
TEST_F(MeetingLiveTranscriptReserveTest, aSessionWithoutAReserveSaysSoOnce) {
    MeetingTranscriptStorage next(services());
    const QString other = sessionFolder(u"teams"_s);
    Journal recording = interruptedJournal(Lifecycle::recording, Journal::kCurrentVersion);
    LogCapture log;
    ops.failPath(FileOps::Op::open, Reserve::pathIn(other), ENOSPC, 2);
    next.writeSessionJournal(recording, other);
    next.writeSessionJournal(recording, other);
    EXPECT_EQ(log.countStartingWith(u"[MeetingStorage] No reserve for the live transcript of session "_s), 1);
    EXPECT_FALSE(QFileInfo::exists(Reserve::pathIn(other)));
    MeetingTranscript live;
    live.sessionID = recording.sessionID;
    live.segments = {line(true, 1, u"only in memory"_s)};
    next.keepUnsavedLinesInReserve(live, other);
    next.keepUnsavedLinesInReserve(live, other);
    EXPECT_EQ(log.countStartingWith(u"[MeetingStorage] Session "_s), 0);
    // A later journal write makes it after all.
    next.writeSessionJournal(recording, other);
    EXPECT_TRUE(QFileInfo::exists(Reserve::pathIn(other)));
}
