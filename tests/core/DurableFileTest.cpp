/*
 * Runs the file writers, the no-replace rename and the folder sync in real temporary folders and
 * judges them by the content, mode and entries left behind. FaultInjectingFileOps, where a test
 * passes it in, counts operations, shortens writes, fails a chosen step or ends the run as a crash
 * would. The tests lay down any old state, arm the fault, make the call and read the disk back, so
 * a failure is checked both in the thrown error and in the files.
 */
#include "core/DurableFile.h"

#include "core/Clock.h"
#include "core/DurableWriteError.h"
#include "core/Redaction.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Op = FileOps::Op;
using Kind = DurableWriteError::Kind;

QByteArray contentOf(const QString& path) {
    QFile file(path);
    // The marker tells a file that cannot be opened from an empty one, which reads back as an
    // empty array.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// ASSERT macros return from the function they stand in, so this helper has to return void. A
// failure ends the helper only: the calling test is marked as failed but runs on.
void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Drops the file type bits, so a regular file's 0100600 compares equal to 0600. The result is
    // 0 when stat fails.
    return info.st_mode & 07777;
}

// Hidden entries are listed too, so a leftover temporary whose name starts with a dot cannot go
// unseen.
QStringList entriesOf(const TempDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(DurableFile, writesANewFilePrivateToTheUser) {
    TempDir dir;
    const QString path = dir.file(u"index.json"_s);
    // With no mask in force, the 0600 checked below can only come from the writer. The umask
    // belongs to the whole process, so it is put back right after the call.
    const mode_t previousMask = ::umask(0);
    writeFileDurably(path, "{\"notes\":[]}");
    ::umask(previousMask);
    EXPECT_EQ(contentOf(path), "{\"notes\":[]}");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(entriesOf(dir), QStringList{u"index.json"_s});
}

// A document the user saves gets the mode of any new file under the
// process's umask; one it replaces keeps its own.
TEST(DurableFile, aNewDocumentTakesTheUmasksModeAndAReplacedOneKeepsItsOwn) {
    TempDir dir;
    FaultInjectingFileOps ops;
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        SCOPED_TRACE(mask);
        // The mask in octal is part of the name (022 gives talk-22.srt), so each round creates a
        // new file instead of replacing the last one.
        const QString path = dir.file(u"talk-%1.srt"_s.arg(mask, 0, 8));
        const mode_t previousMask = ::umask(mask);
        writeDocumentDurably(path, "1\n", ops);
        ::umask(previousMask);
        EXPECT_EQ(contentOf(path), "1\n");
        // 022 leaves 0644, 077 leaves 0600 and 002 leaves 0664.
        EXPECT_EQ(modeOf(path), 0666u & ~mask);
    }
    const QString kept = dir.file(u"kept.srt"_s);
    put(kept, "old");
    // A new file under the umask 022 would get 0644, so 0640 afterwards shows that the mode was
    // carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    const mode_t previousMask = ::umask(022);
    writeDocumentDurably(kept, "new", ops);
    ::umask(previousMask);
    EXPECT_EQ(contentOf(kept), "new");
    EXPECT_EQ(modeOf(kept), 0640u);
}

TEST(DurableFile, replacesAnExistingFileAndKeepsItsMode) {
    TempDir dir;
    const QString path = dir.file(u"settings.json"_s);
    // The old text is the longer one, so a writer that left its tail in place would fail the
    // content check.
    put(path, "old content that is longer than the new");
    // Differs from the 0600 that a new file gets from this writer.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    FaultInjectingFileOps ops;
    writeFileDurably(path, "new", ops);
    EXPECT_EQ(contentOf(path), "new");
    EXPECT_EQ(modeOf(path), 0644u);
    EXPECT_EQ(entriesOf(dir), QStringList{u"settings.json"_s});
    // The file, then its folder.
    EXPECT_EQ(ops.count(Op::fsync), 2);
}

TEST(DurableFile, writesEverythingAcrossShortAndInterruptedWrites) {
    TempDir dir;
    const QString path = dir.file(u"audio.bin"_s);
    QByteArray bytes;
    // The pattern repeats every 251 bytes, which is no multiple of the 7-byte write limit, so a
    // lost or repeated piece shifts what follows and shows in the comparison.
    for (int i = 0; i < 1000; ++i)
        bytes.append(static_cast<char>(i % 251));
    FaultInjectingFileOps ops;
    // At 7 bytes a write, 1000 bytes need at least 143 writes, the last one of 6 bytes.
    ops.limitWriteSize(7);
    // The first 3 writes pass, so the interruption comes after at most 21 bytes and the writer
    // must go on from there, not start over or give up.
    ops.failNext(Op::write, EINTR, 3);
    writeFileDurably(path, bytes, ops);
    EXPECT_EQ(contentOf(path), bytes);
}

// Whatever step fails before the rename, the old file stays as it was and no
// temporary is left behind.
TEST(DurableFile, keepsTheOldFileWhenAnyStepBeforeTheRenameFails) {
    struct Case {
        Op op;
        int errorNumber;
        Kind kind;
        const char* name;
    };
    // Each step fails with an errno of its own, so an error number picked up from another step
    // would not match its row.
    const Case cases[] = {
        {Op::stat, EACCES, Kind::inspectTarget, "EACCES"},
        {Op::open, EMFILE, Kind::createTemporary, "EMFILE"},
        {Op::fchmod, EPERM, Kind::setMode, "EPERM"},
        {Op::write, ENOSPC, Kind::write, "ENOSPC"},
        {Op::fsync, EIO, Kind::syncFile, "EIO"},
        {Op::close, EDQUOT, Kind::closeFile, "EDQUOT"},
        {Op::rename, EXDEV, Kind::rename, "EXDEV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder and the fault injector are made anew for each case, so neither a leftover
        // file nor an armed fault reaches the next one.
        TempDir dir;
        const QString path = dir.file(u"index.json"_s);
        put(path, "old");
        FaultInjectingFileOps ops;
        ops.failNext(c.op, c.errorNumber);
        try {
            writeFileDurably(path, "new", ops);
            // Does not return, unlike FAIL, so the checks of the folder and the remaining cases
            // still run.
            ADD_FAILURE() << "the write reported success";
        } catch (const DurableWriteError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.errorNumber(), c.errorNumber);
            EXPECT_EQ(error.errorName(), QString::fromLatin1(c.name));
            EXPECT_TRUE(error.logDetail().contains(u"errno="_s + QString::fromLatin1(c.name))) << error.what();
        }
        EXPECT_EQ(contentOf(path), "old");
        EXPECT_EQ(entriesOf(dir), QStringList{u"index.json"_s});
    }
}

TEST(DurableFile, reportsAFailedFolderSyncWithTheNewContentInPlace) {
    TempDir dir;
    const QString path = dir.file(u"index.json"_s);
    put(path, "old");
    FaultInjectingFileOps ops;
    // The 1 lets the first fsync, the file's, pass and fails the second, the folder's, which comes
    // after the rename.
    ops.failNext(Op::fsync, EIO, 1);
    EXPECT_THROW(
        {
            try {
                writeFileDurably(path, "new", ops);
            } catch (const DurableWriteError& error) {
                EXPECT_EQ(error.kind(), Kind::syncFolder);
                // Thrown on so that EXPECT_THROW sees it; the inner catch is there only to check
                // the kind.
                throw;
            }
        },
        DurableWriteError);
    // The rename is already done when the folder sync fails, so a caller that gets this error must
    // not assume that the old content is still there.
    EXPECT_EQ(contentOf(path), "new");
    EXPECT_EQ(entriesOf(dir), QStringList{u"index.json"_s});
}

TEST(DurableFile, logDetailShowsThePathOnlyRedacted) {
    TempDir dir;
    const QString path = dir.file(u"private-notes.json"_s);
    FaultInjectingFileOps ops;
    ops.failNext(Op::write, ENOSPC);
    try {
        writeFileDurably(path, "x", ops);
        FAIL() << "the write reported success";
    } catch (const DurableWriteError& error) {
        EXPECT_EQ(error.logDetail(), u"step=write errno=ENOSPC path="_s + redactedPath(path));
        // The comparison above would hold even if redactedPath let the folder through, so the
        // folder is looked for separately.
        EXPECT_FALSE(error.logDetail().contains(dir.path()));
        EXPECT_FALSE(error.userText().isEmpty());
    }
}

TEST(DurableFile, renameNoReplaceMovesOnlyOntoAFreeName) {
    TempDir dir;
    // The target's folder differs from the staged file's, which the count of two syncs below
    // depends on.
    QDir(dir.path()).mkdir(u"library"_s);
    const QString staged = dir.file(u"staged.m4a"_s);
    const QString target = dir.file(u"library/note.m4a"_s);
    put(staged, "audio");
    FaultInjectingFileOps ops;
    renameNoReplace(staged, target, ops);
    EXPECT_EQ(contentOf(target), "audio");
    EXPECT_FALSE(QFile::exists(staged));
    // Both folders changed.
    EXPECT_EQ(ops.count(Op::fsync), 2);

    const QString other = dir.file(u"other.m4a"_s);
    put(other, "other audio");
    try {
        renameNoReplace(other, target);
        FAIL() << "an existing file was replaced";
    } catch (const DurableWriteError& error) {
        EXPECT_EQ(error.errorName(), u"EEXIST"_s);
        EXPECT_EQ(error.kind(), Kind::rename);
    }
    // A refused rename leaves both sides alone: the target keeps its content and the source keeps
    // its name.
    EXPECT_EQ(contentOf(target), "audio");
    EXPECT_EQ(contentOf(other), "other audio");
}

TEST(DurableFile, fsyncDirectoryFailsForAMissingFolder) {
    TempDir dir;
    // An existing folder must sync without an exception first, so the error below is due to the
    // missing folder.
    fsyncDirectory(dir.path());
    try {
        fsyncDirectory(dir.file(u"missing"_s));
        FAIL() << "a missing folder was synced";
    } catch (const DurableWriteError& error) {
        EXPECT_EQ(error.kind(), Kind::syncFolder);
        EXPECT_EQ(error.errorName(), u"ENOENT"_s);
    }
}

TEST(DurableFile, atomicWriteReplacesInOneStepWithoutAnyFsync) {
    TempDir dir;
    const QString path = dir.file(u"index.json"_s);
    put(path, "old");
    ::chmod(QFile::encodeName(path).constData(), 0640);
    FaultInjectingFileOps ops;
    writeFileAtomically(path, "new content", ops);
    EXPECT_EQ(contentOf(path), "new content");
    EXPECT_EQ(modeOf(path), 0640u);
    // No fsync and a single rename: a reader finds the old or the new content whole, but nothing
    // is promised about what survives a power loss.
    EXPECT_EQ(ops.count(Op::fsync), 0);
    EXPECT_EQ(ops.count(Op::rename), 1);
    EXPECT_EQ(entriesOf(dir), QStringList{u"index.json"_s});
}

TEST(DurableFile, atomicWriteKeepsTheOldFileWhenAStepFails) {
    struct Case {
        Op op;
        Kind kind;
    };
    // There is no fsync row because this writer does not sync. All rows share one errno, so the
    // kind alone tells which step failed.
    const Case cases[] = {{Op::open, Kind::createTemporary}, {Op::write, Kind::write}, {Op::rename, Kind::rename}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.op));
        TempDir dir;
        const QString path = dir.file(u"index.json"_s);
        put(path, "old");
        FaultInjectingFileOps ops;
        ops.failNext(c.op, ENOSPC);
        try {
            writeFileAtomically(path, "new", ops);
            ADD_FAILURE() << "the write succeeded";
        } catch (const DurableWriteError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.errorNumber(), ENOSPC);
        }
        EXPECT_EQ(contentOf(path), "old");
        EXPECT_EQ(entriesOf(dir), QStringList{u"index.json"_s});
    }
}

TEST(DurableFile, reportsHowLongTheFileSyncTook) {
    TempDir dir;
    const QString path = dir.file(u"index.json"_s);
    FaultInjectingFileOps ops;
    // Each fsync moves this clock by a quarter second.
    struct SyncClock final : Clock {
        FaultInjectingFileOps* ops = nullptr;
        // A duration taken from wall time would come out as 0 and fail the check.
        double nowSeconds() const override { return 0; }
        double monotonicSeconds() const override { return 0.25 * ops->count(FileOps::Op::fsync); }
    } clock;
    clock.ops = &ops;
    // No real duration is negative, so a result that was never filled in shows.
    double seconds = -1;
    writeFileDurably(path, "x", ops, clock, seconds);
    // The clock reads 0 before the file's sync, 0.25 after it and 0.5 after the folder's, so 0.25
    // means that only the file's sync was timed.
    EXPECT_DOUBLE_EQ(seconds, 0.25);
    EXPECT_EQ(contentOf(path), "x");
}

// The temporary a process killed before its rename leaves is known for what
// it is, by the file it was for; no other name is.
TEST(DurableFile, theTemporaryOfAWriteCutOffBeforeItsRenameIsKnownByItsTarget) {
    TempDir dir;
    FaultInjectingFileOps ops;
    // Ends the write after the file's fsync, before the rename, with the temporary still in the
    // folder.
    ops.crashAfter(Op::fsync);
    EXPECT_THROW(writeFileDurably(dir.file(u"session.json"_s), "{}", ops), SimulatedCrash);
    const QStringList left = entriesOf(dir);
    // The single entry is the temporary; the target itself has not appeared.
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(isDurableWriteTemporaryName(left.first(), u"session.json"_s)) << left.first().toStdString();
    EXPECT_FALSE(isDurableWriteTemporaryName(left.first(), u"manifest.json"_s));
    // The target's name has to match in full; its stem alone is not enough.
    EXPECT_FALSE(isDurableWriteTemporaryName(left.first(), u"session"_s));

    // Near misses in order: the target itself, no middle part, seven characters in the middle,
    // upper-case letters, a second suffix, and text before the leading dot.
    const QString notTemporaries[] = {u"session.json"_s, u".session.json.tmp"_s, u".session.json.0123abc.tmp"_s,
                                      u".session.json.0123ABCD.tmp"_s, u".session.json.0123abcd.tmp.tmp"_s,
                                      u"x.session.json.0123abcd.tmp"_s};
    for (const QString& name : notTemporaries)
        EXPECT_FALSE(isDurableWriteTemporaryName(name, u"session.json"_s)) << name.toStdString();
}
