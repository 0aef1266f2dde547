/*
 * Covers the discard marker of a meeting session from its JSON text to its file on disk. The early
 * tests encode and decode tombstones in memory and check the file path, the marker state and the
 * deletion plan. The later ones share a fixture with a temporary folder and write and read real
 * files, first through plain file operations and then through ones that fail or crash at a chosen
 * step. Almost everything is compared against two sample tombstones that differ only in whether
 * they carry a folder path.
 */
#include "meeting/store/MeetingDiscardTombstone.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "meeting/MeetingTestDates.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace discard_tombstone_test {

// The text forms of these two identifiers are repeated in the JSON literals, the sample folder
// name and the expected file name below, so changing one means changing them all.
const QUuid kSession(u"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"_s);
const QUuid kNote(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s);

MeetingDiscardTombstone withPath() {
    return {kSession, kNote, u"2025-03-04/zoom---2025-03-04-091500-e621e1f8"_s, meetingDate("2025-03-04T08:15:00Z")};
}

// Shares identifiers and date with withPath(), so a comparison between the two turns on the folder
// path alone.
MeetingDiscardTombstone indexOnly() {
    return {kSession, kNote, std::nullopt, meetingDate("2025-03-04T08:15:00Z")};
}

// The assertions return from this helper only. The calling test is marked as failed but carries on
// with its next line.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened and an empty file both come back as empty bytes.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


// Readers on every platform expect the same text: keys sorted, identifiers in
// upper case, the date in whole seconds with "Z", an absent path left out.
TEST(MeetingDiscardTombstone, writesSortedKeysUpperCaseIdsAndWholeSecondDate) {
    MeetingDiscardTombstone tombstone = withPath();
    // The extra 750 ms must be cut off, not rounded: 08:15:00.750 is expected as 08:15:00Z, where
    // rounding would give 08:15:01Z.
    tombstone.discardedAt = tombstone.discardedAt.addMSecs(750);
    const QByteArray text = tombstone.encoded();
    const qsizetype discardedAt = text.indexOf("\"discardedAt\"");
    const qsizetype path = text.indexOf("\"folderRelativePath\"");
    const qsizetype message = text.indexOf("\"messageID\"");
    const qsizetype session = text.indexOf("\"sessionID\"");
    // indexOf gives -1 for a missing key. With the first position known to be at least 0, the
    // strictly rising chain below also proves that the other three keys are present.
    ASSERT_GE(discardedAt, 0);
    EXPECT_LT(discardedAt, path);
    EXPECT_LT(path, message);
    EXPECT_LT(message, session);
    EXPECT_TRUE(text.contains("\"2025-03-04T08:15:00Z\""));
    EXPECT_TRUE(text.contains("\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\""));
    EXPECT_TRUE(text.contains("\"6F9619FF-8B86-D011-B42D-00C04FC964FF\""));
    EXPECT_TRUE(text.contains("\"2025-03-04/zoom---2025-03-04-091500-e621e1f8\""));
    // A line break shows that the JSON is written over several lines, not in compact form.
    EXPECT_TRUE(text.contains('\n'));

    EXPECT_FALSE(indexOnly().encoded().contains("folderRelativePath"));
}

TEST(MeetingDiscardTombstone, roundTripsWithAndWithoutFolderPath) {
    for (const MeetingDiscardTombstone& tombstone : {withPath(), indexOnly()}) {
        SCOPED_TRACE(tombstone.folderRelativePath.value_or(u"<index only>"_s).toStdString());
        // The byte form and the JSON object form are separate entry points, so each has to return
        // an equal tombstone.
        EXPECT_EQ(MeetingDiscardTombstone::decoded(tombstone.encoded()), tombstone);
        EXPECT_EQ(MeetingDiscardTombstone::fromJson(tombstone.toJson()), tombstone);
    }
}

// Files written by hand or by another tool: what reads, and what makes the
// whole file unreadable.
TEST(MeetingDiscardTombstone, decodesOnlyWellFormedFiles) {
    struct Case {
        const char* name;
        QByteArray text;
        // No value means that the whole text is refused; a bad field is not dropped to save the
        // rest.
        std::optional<MeetingDiscardTombstone> expected;
    };
    // The offset case equals the sample because 09:15 at +01:00 is the same instant as 08:15Z. A
    // null path reads as absent, but a path of another type, such as the number 7, rejects the
    // file. Unknown keys do no harm, while a missing identifier or date does.
    const Case cases[] = {
        {"lower-case identifiers", R"({"sessionID":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
            "messageID":"6f9619ff-8b86-d011-b42d-00c04fc964ff","discardedAt":"2025-03-04T08:15:00Z"})",
         indexOnly()},
        {"other keys ignored", R"({"sessionID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
            "messageID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","discardedAt":"2025-03-04T08:15:00Z",
            "folderRelativePath":"2025-03-04/zoom---2025-03-04-091500-e621e1f8","reason":"user"})",
         withPath()},
        {"null path is absent", R"({"sessionID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
            "messageID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","discardedAt":"2025-03-04T08:15:00Z",
            "folderRelativePath":null})",
         indexOnly()},
        {"offset date", R"({"sessionID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
            "messageID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","discardedAt":"2025-03-04T09:15:00+01:00"})",
         indexOnly()},
        {"session missing", R"({"messageID":"6F9619FF-8B86-D011-B42D-00C04FC964FF",
            "discardedAt":"2025-03-04T08:15:00Z"})",
         std::nullopt},
        {"note missing", R"({"sessionID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
            "discardedAt":"2025-03-04T08:15:00Z"})",
         std::nullopt},
        {"date missing", R"({"sessionID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
            "messageID":"6F9619FF-8B86-D011-B42D-00C04FC964FF"})",
         std::nullopt},
        {"fractional date", R"({"sessionID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
            "messageID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","discardedAt":"2025-03-04T08:15:00.500Z"})",
         std::nullopt},
        {"date without zone", R"({"sessionID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
            "messageID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","discardedAt":"2025-03-04T08:15:00"})",
         std::nullopt},
        {"date as a number", R"({"sessionID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
            "messageID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","discardedAt":762768900})",
         std::nullopt},
        {"identifier in braces", R"({"sessionID":"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
            "messageID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","discardedAt":"2025-03-04T08:15:00Z"})",
         std::nullopt},
        {"path not a text", R"({"sessionID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
            "messageID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","discardedAt":"2025-03-04T08:15:00Z",
            "folderRelativePath":7})",
         std::nullopt},
        {"truncated", R"({"sessionID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","messageID":"6F96)", std::nullopt},
        {"an array", R"([{"sessionID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}])", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingDiscardTombstone::decoded(c.text), c.expected);
    }
}

// The name is the bare identifier without braces, placed in a hidden .discard folder under the
// meetings root.
TEST(MeetingDiscardTombstone, namesItsFileAfterTheLowerCaseSessionId) {
    EXPECT_EQ(meetingDiscardTombstonePath(u"/library/Audio/Meetings"_s, kSession),
              u"/library/Audio/Meetings/.discard/e621e1f8-c36c-495a-93fc-0c247a3e6e5f.json"_s);
}

TEST(MeetingDiscardMarkerState, carriesTheTombstoneOnlyWhenValid) {
    const MeetingDiscardMarkerState valid = MeetingDiscardMarkerState::valid(withPath());
    EXPECT_EQ(valid.kind(), MeetingDiscardMarkerState::Kind::valid);
    EXPECT_EQ(valid.tombstone(), withPath());
    EXPECT_TRUE(valid.countsAsDiscarded());
    // A damaged marker has no tombstone yet still counts as discarded, so an empty tombstone()
    // does not tell a caller that the session was kept. Only countsAsDiscarded() separates damaged
    // from missing.
    EXPECT_EQ(MeetingDiscardMarkerState::damaged().tombstone(), std::nullopt);
    EXPECT_TRUE(MeetingDiscardMarkerState::damaged().countsAsDiscarded());
    EXPECT_FALSE(MeetingDiscardMarkerState::missing().countsAsDiscarded());
    // Equality looks at the tombstone as well as the kind: both sides here are valid and still
    // differ.
    EXPECT_NE(valid, MeetingDiscardMarkerState::valid(indexOnly()));
    EXPECT_NE(MeetingDiscardMarkerState::missing(), MeetingDiscardMarkerState::damaged());
    EXPECT_EQ(rawText(MeetingDiscardMarkerState::Kind::damaged), u"damaged"_s);
}

TEST(MeetingSessionDeletionPlan, isIndexOnlyWithoutAFolder) {
    MeetingSessionDeletionPlan plan {u"/m/2025-03-04/a"_s, u"/m/.discard/x.json"_s, u"2025-03-04/a"_s, kSession, kNote};
    EXPECT_FALSE(plan.isIndexOnly());
    MeetingSessionDeletionPlan indexOnlyPlan = plan;
    // Both folder fields are cleared together, so this test does not show what a plan with just
    // one of them would report.
    indexOnlyPlan.folderURL.reset();
    indexOnlyPlan.folderRelativePath.reset();
    EXPECT_TRUE(indexOnlyPlan.isIndexOnly());
    EXPECT_NE(plan, indexOnlyPlan);
}

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// folder and no marker at path(). m_ops performs the real file operations, also for reading back
// what a faulty writer left behind.
class MeetingDiscardTombstoneFile : public ::testing::Test {
protected:
    QString path() const { return m_dir.file(u"e621e1f8-c36c-495a-93fc-0c247a3e6e5f.json"_s); }
    TempDir m_dir;
    LinuxFileOps m_ops;
};

TEST_F(MeetingDiscardTombstoneFile, writesAPrivateFileThatReadsBack) {
    writeMeetingDiscardTombstoneFile(withPath(), path(), m_ops);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    // The mask strips the file type bits and leaves the permissions, which must let the owner read
    // and write and give nobody else access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(readMeetingDiscardTombstoneFile(path(), m_ops), withPath());
}

// Only a regular file of at most 64 KiB, reached without a link, is read.
TEST_F(MeetingDiscardTombstoneFile, readsOnlyABoundedRegularFileReachedWithoutALink) {
    const QByteArray valid = withPath().encoded();
    const QString elsewhere = m_dir.file(u"elsewhere.json"_s);
    writeBytes(elsewhere, valid);

    struct Case {
        const char* name;
        // Puts an entry of the wanted kind at the given path before the reader is tried on it.
        std::function<void(const QString&)> plant;
        bool reads;
    };
    // The reader has to turn away the endless device and the pipe without a plain blocking read:
    // /dev/zero never reaches an end, and opening a pipe that has no writer normally waits. A
    // reader that lost those checks could hang here instead of failing.
    const Case cases[] = {
        {"regular file", [&](const QString& at) { writeBytes(at, valid); }, true},
        {"exactly at the bound",
         [&](const QString& at) {
             // Trailing spaces are legal JSON whitespace, so the padding changes the size and not
             // the content. A 300-byte tombstone would get 65236 spaces to reach 65536 bytes.
             writeBytes(at, valid + QByteArray(kMeetingDiscardTombstoneByteLimit - valid.size(), ' '));
         },
         true},
        {"one byte past the bound",
         [&](const QString& at) {
             // The text is still valid JSON, so only the one extra byte can be the reason for
             // refusal.
             writeBytes(at, valid + QByteArray(kMeetingDiscardTombstoneByteLimit - valid.size() + 1, ' '));
         },
         false},
        {"link to a valid tombstone",
         [&](const QString& at) {
             // The target holds a valid tombstone, which leaves the link itself as the only ground
             // for refusal.
             ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(at).constData()), 0);
         },
         false},
        {"link to /dev/zero",
         [&](const QString& at) { ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(at).constData()), 0); },
         false},
        {"a pipe", [&](const QString& at) { ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); }, false},
        {"a folder", [&](const QString& at) { ASSERT_TRUE(QDir().mkdir(at)); }, false},
        {"nothing", [](const QString&) {}, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The running index gives every case its own path, so an entry planted earlier, such as a
        // folder or pipe, cannot get in the way of the next one.
        const QString at = m_dir.file(u"case-%1.json"_s.arg(index++));
        c.plant(at);
        EXPECT_EQ(readMeetingDiscardTombstoneFile(at, m_ops).has_value(), c.reads);
    }
}

// Every step of the write failing, and the process dying after each: the
// old tombstone stays whole until the rename, and the new one is whole after.
TEST_F(MeetingDiscardTombstoneFile, keepsTheOldFileWholeWhenAWriteStepFailsOrCrashes) {
    // Puts the old tombstone in place. It lacks the folder path, so it can be told apart from the
    // one each attempt below tries to write.
    writeMeetingDiscardTombstoneFile(indexOnly(), path(), m_ops);
    const QByteArray old = bytesOf(path());

    struct Failure {
        const char* name;
        FileOps::Op op;
        // How many calls of this operation succeed before one fails; 0 fails the first.
        int skip;
    };
    const Failure failures[] = {
        {"create temporary", FileOps::Op::open, 0},
        {"write", FileOps::Op::write, 0},
        {"file sync", FileOps::Op::fsync, 0},
        {"rename", FileOps::Op::rename, 0},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        // A new object for each case keeps an armed fault from leaking into the next one.
        FaultInjectingFileOps ops;
        ops.failNext(f.op, EIO, f.skip);
        EXPECT_THROW(writeMeetingDiscardTombstoneFile(withPath(), path(), ops), MeetingStoreError);
        EXPECT_EQ(bytesOf(path()), old);
        // Only the old marker may remain, so a failed write has to remove its temporary file.
        // Hidden entries are listed too, or a leftover with a leading dot would go unnoticed.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    const FileOps::Op crashPoints[] = {FileOps::Op::open, FileOps::Op::write, FileOps::Op::fsync,
                                       FileOps::Op::close, FileOps::Op::rename};
    for (const FileOps::Op op : crashPoints) {
        SCOPED_TRACE(int(op));
        FaultInjectingFileOps ops;
        ops.crashAfter(op);
        // The crash comes after the named operation has taken effect, which is why a crash at the
        // rename already shows the new tombstone below. The folder is not counted here, unlike
        // after an ordinary failure.
        EXPECT_THROW(writeMeetingDiscardTombstoneFile(withPath(), path(), ops), SimulatedCrash);
        // Reads through the real operations, as a newly started process would find the file.
        const std::optional<MeetingDiscardTombstone> after = readMeetingDiscardTombstoneFile(path(), m_ops);
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(*after, op == FileOps::Op::rename ? withPath() : indexOnly());
        // Restores the old tombstone so that each crash point starts from the same content,
        // whatever the order of the list.
        writeMeetingDiscardTombstoneFile(indexOnly(), path(), m_ops);
    }
}

// After the rename the new tombstone is the one every reader sees: a failed
// folder sync is logged, and the marker counts as written.
TEST_F(MeetingDiscardTombstoneFile, countsAFailedFolderSyncAfterTheRenameAsWritten) {
    LogCapture log;
    FaultInjectingFileOps ops;
    // Skipping one call lets the sync of the file itself succeed and fails the second one, the
    // folder sync after the rename. With a skip of 0 the same fault makes the write throw, as in
    // the failure table above.
    ops.failNext(FileOps::Op::fsync, EIO, 1);
    EXPECT_NO_THROW(writeMeetingDiscardTombstoneFile(withPath(), path(), ops));
    EXPECT_EQ(readMeetingDiscardTombstoneFile(path(), m_ops), withPath());
    EXPECT_TRUE(log.contains(u"[MeetingStorage] Discard marker in place; folder sync failed: EIO"_s));
}

} // namespace discard_tombstone_test
