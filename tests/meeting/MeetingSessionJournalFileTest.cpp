/*
 * Checks how a session journal is kept as session.json in a meeting folder, using real files in a
 * temporary directory. The helpers read and write raw bytes without the store functions, so a test
 * can compare what the store did with what is on disk. Failures are told apart by the kind in
 * MeetingStoreError: a refused encode, a path that cannot be read as a file, and bytes that are
 * read but do not decode.
 */
#include "meeting/store/MeetingStoreFiles.h"

#include "core/LinuxFileOps.h"
#include "meeting/MeetingTestDates.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace journal_file_test {

// The ids are random, so two calls give unequal journals and a comparing test must keep one
// instance. The damaged journal test searches for the 09:10:00 update time as text, so the two
// change together.
MeetingSessionJournal storedJournal() {
    MeetingSessionJournal journal;
    journal.sessionID = QUuid::createUuid();
    journal.messageID = QUuid::createUuid();
    journal.createdAt = meetingDate("2026-12-29T09:00:00Z");
    journal.updatedAt = meetingDate("2026-12-29T09:10:00Z");
    journal.appName = u"Meeting"_s;
    journal.systemTrack.relativePath = u"system.m4a"_s;
    journal.systemTrack.recoveryRelativePath = u"system-recovery.wav"_s;
    return journal;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT returns from this helper only, not from the calling test. The parent folder must
// already exist.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class MeetingSessionJournalFileTest : public ::testing::Test {
protected:
    TempDir root;
    QString folder = root.file(u"2026-12-29/session"_s);
    QString journalPath = folder + u"/session.json"_s;
    FileOps& ops = LinuxFileOps::shared();

    MeetingStoreError::Kind readFailureKind() {
        try {
            readMeetingSessionJournal(folder, ops);
        } catch (const MeetingStoreError& error) {
            return error.kind();
        }
        // The read succeeded if control gets here. The kind returned below is one that no caller
        // expects, so their comparison fails too.
        ADD_FAILURE() << "the journal was read";
        return MeetingStoreError::Kind::encodingFailed;
    }
};

} // namespace journal_file_test

using namespace journal_file_test;

TEST_F(MeetingSessionJournalFileTest, writesTheFolderAndReadsTheJournalBack) {
    const MeetingSessionJournal journal = storedJournal();
    // Nothing has created the folder yet, so the write has to make it and its dated parent.
    writeMeetingSessionJournal(journal, folder, ops);
    EXPECT_EQ(bytesOf(journalPath), journal.encoded());
    EXPECT_EQ(readMeetingSessionJournal(folder, ops), journal);
}

TEST_F(MeetingSessionJournalFileTest, refusesToWriteANonFiniteNumberAndKeepsTheOldFile) {
    const MeetingSessionJournal journal = storedJournal();
    writeMeetingSessionJournal(journal, folder, ops);
    const QByteArray before = bytesOf(journalPath);

    MeetingSessionJournal broken = journal;
    broken.systemTrack.duration = std::numeric_limits<double>::quiet_NaN();
    try {
        writeMeetingSessionJournal(broken, folder, ops);
        ADD_FAILURE() << "a journal holding NaN was written";
    } catch (const MeetingStoreError& error) {
        EXPECT_EQ(error.kind(), MeetingStoreError::Kind::encodingFailed);
    }
    EXPECT_EQ(bytesOf(journalPath), before);
    // Hidden files are listed too, so a temporary file left by the refused write would show up.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"session.json"_s});
}

TEST_F(MeetingSessionJournalFileTest, readsNoLinkDeviceFifoOrOversizedFile) {
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString elsewhere = root.file(u"elsewhere.json"_s);
    writeBytes(elsewhere, storedJournal().encoded());

    struct Case {
        const char* name;
        std::function<void()> place;
    };
    // A plain blocking open of a FIFO waits for a writer, and /dev/zero has no end, so a reader
    // that does not check the file type could hang here instead of failing.
    const Case cases[] = {
        {"a link to a journal outside",
         [&] { ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                                   QFile::encodeName(journalPath).constData()), 0); }},
        {"a link to /dev/zero",
         [&] { ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(journalPath).constData()), 0); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(journalPath).constData(), 0600), 0); }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(journalPath)); }},
        {"a file past the bound",
         [&] {
             writeBytes(journalPath, storedJournal().encoded());
             // Growing a file with truncate fills it with zero bytes, here to 16777217, one byte
             // past 16 MiB.
             ASSERT_EQ(::truncate(QFile::encodeName(journalPath).constData(), 16 * 1024 * 1024 + 1), 0);
         }},
        {"no file", [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.place();
        EXPECT_EQ(readFailureKind(), MeetingStoreError::Kind::readFailed);
        // This deletes a link and not its target. It does not delete a folder, which the next call
        // handles, so the path is free for the next case.
        QFile::remove(journalPath);
        QDir(journalPath).removeRecursively();
    }
    // The file the link pointed at is untouched.
    EXPECT_EQ(MeetingSessionJournal::decoded(bytesOf(elsewhere)).appName, u"Meeting"_s);
}

TEST_F(MeetingSessionJournalFileTest, aTruncatedOrDamagedJournalDoesNotDecode) {
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray whole = storedJournal().encoded();
    QByteArray fractional = whole;
    fractional.replace("\"2026-12-29T09:10:00Z\"", "\"2026-12-29T09:10:00.500Z\"");
    ASSERT_NE(fractional, whole);
    QByteArray withoutMarkdown = whole;
    withoutMarkdown.replace("\"markdownRelativePath\"", "\"markdownPath\"");
    for (const QByteArray& bytes : {whole.left(whole.size() / 3), fractional, withoutMarkdown, QByteArray()}) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        writeBytes(journalPath, bytes);
        EXPECT_EQ(readFailureKind(), MeetingStoreError::Kind::decodingFailed);
    }
}
