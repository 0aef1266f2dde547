/*
 * Checks how a meeting's manifest.json is written and read back. The write tests lay down revision
 * 1 through the real file operations, then write revision 2 through operations that fail or crash
 * at a chosen step, and look at what is left on disk; the revision number tells old from new. The
 * read tests plant a file, link, pipe or folder at the manifest's path and check which kind of
 * MeetingStoreError comes back.
 */
#include "meeting/store/MeetingStoreFiles.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "meeting/MeetingTestDates.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "support/LogCapture.h"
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
using Op = FileOps::Op;

namespace {

// The segment's id is new on every call, so two records of the same revision differ; a comparison
// of whole records or bytes has to use one saved copy.
MeetingTranscriptData manifestFileRecord(qint64 revision) {
    MeetingTranscriptData data;
    data.sessionID = QUuid::fromString(u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s);
    data.contentRevision = revision;
    data.meetingName = u"Standup"_s;
    data.startDate = meetingDate("2024-05-01T09:30:00Z");
    data.segments = {{QUuid::createUuid(), SpeakerLabel::me(), 1, 2, u"Hello"_s, std::nullopt}};
    return data;
}

class MeetingManifestFiles : public ::testing::Test {
protected:
    QString manifestPath() const { return QDir(folder).filePath(u"manifest.json"_s); }
    QByteArray bytesOnDisk() const {
        QFile file(manifestPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempDir dir;
    QString folder = dir.file(u"2024-05-01/standup-3f2504e0"_s);
};

} // namespace

TEST_F(MeetingManifestFiles, writesTheRecordWholeAndReadsItBack) {
    const MeetingTranscriptData data = manifestFileRecord(1);
    writeMeetingManifest(data, folder, LinuxFileOps::shared());
    EXPECT_EQ(bytesOnDisk(), data.encoded());
    EXPECT_EQ(readMeetingManifest(folder, LinuxFileOps::shared()), data);
    // The mask keeps only the read bits of group and others, so 0 means that neither may read the
    // transcript.
    EXPECT_EQ(QFileInfo(manifestPath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(MeetingManifestFiles, aFailedStepLeavesThePreviousManifestWhole) {
    writeMeetingManifest(manifestFileRecord(1), folder, LinuxFileOps::shared());
    const QByteArray before = bytesOnDisk();
    // Each step fails at its first call (skip 0). For the sync that is the temporary file's; the
    // folder's sync comes after the rename and has its own test below.
    const struct {
        const char* name;
        Op op;
        int skip;
    } steps[] = {{"open", Op::open, 0}, {"write", Op::write, 0}, {"file sync", Op::fsync, 0},
                 {"close", Op::close, 0}, {"rename", Op::rename, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        FaultInjectingFileOps ops;
        ops.failNext(step.op, EIO, step.skip);
        try {
            writeMeetingManifest(manifestFileRecord(2), folder, ops);
            ADD_FAILURE() << "written";
        } catch (const MeetingStoreError& error) {
            EXPECT_EQ(error.kind(), MeetingStoreError::Kind::writeFailed);
        }
        EXPECT_EQ(bytesOnDisk(), before);
        // Hidden files are listed too, so a temporary file left behind under a dotted name would
        // be seen.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"manifest.json"_s});
    }
}

TEST_F(MeetingManifestFiles, aCrashAtAnyStepLeavesTheOldManifestOrTheNew) {
    writeMeetingManifest(manifestFileRecord(1), folder, LinuxFileOps::shared());
    for (const Op op : {Op::open, Op::write, Op::fsync, Op::close, Op::rename}) {
        // The second round aims at the second call of the same operation, such as the folder's
        // sync after the temporary file's. A write that finishes without a crash is accepted as
        // well.
        for (int skip = 0; skip < 2; ++skip) {
            SCOPED_TRACE(int(op) * 10 + skip);
            FaultInjectingFileOps ops;
            ops.crashAfter(op, skip);
            try {
                writeMeetingManifest(manifestFileRecord(2), folder, ops);
            } catch (const SimulatedCrash&) {
            } catch (const MeetingStoreError&) {
            }
            // Read through the real operations, not the faulty ones; a half-written manifest would
            // throw here instead of giving a revision.
            const qint64 revision = readMeetingManifest(folder, LinuxFileOps::shared()).contentRevision;
            EXPECT_TRUE(revision == 1 || revision == 2) << revision;
            // Puts revision 1 back, so that the next round again starts with an old manifest.
            writeMeetingManifest(manifestFileRecord(1), folder, LinuxFileOps::shared());
        }
    }
}

TEST_F(MeetingManifestFiles, aFolderSyncFailureAfterTheRenameCountsAsWritten) {
    writeMeetingManifest(manifestFileRecord(1), folder, LinuxFileOps::shared());
    FaultInjectingFileOps ops;
    // The temporary file's sync passes; the folder's fails.
    ops.failNext(Op::fsync, EIO, 1);
    LogCapture log;
    // The rename has already put revision 2 in place, so an error here would wrongly tell the
    // caller that the old manifest still stands.
    EXPECT_NO_THROW(writeMeetingManifest(manifestFileRecord(2), folder, ops));
    EXPECT_EQ(readMeetingManifest(folder, LinuxFileOps::shared()).contentRevision, 2);
    EXPECT_EQ(log.countStartingWith(u"[MeetingStorage] Folder sync failed after writing manifest.json: "_s), 1)
        << log.lines().join(u'\n').toStdString();
}

TEST_F(MeetingManifestFiles, refusesANonFiniteRecordAndKeepsTheOldFile) {
    writeMeetingManifest(manifestFileRecord(1), folder, LinuxFileOps::shared());
    const QByteArray before = bytesOnDisk();
    MeetingTranscriptData broken = manifestFileRecord(2);
    broken.segments[0].endTime = std::numeric_limits<double>::quiet_NaN();
    FaultInjectingFileOps ops;
    try {
        writeMeetingManifest(broken, folder, ops);
        ADD_FAILURE() << "written";
    } catch (const MeetingStoreError& error) {
        EXPECT_EQ(error.kind(), MeetingStoreError::Kind::encodingFailed);
    }
    // JSON has no form for NaN, so encoding fails; no open at all means that it was tried before a
    // file was touched.
    EXPECT_EQ(ops.count(Op::open), 0);
    EXPECT_EQ(bytesOnDisk(), before);
}

TEST_F(MeetingManifestFiles, readsTheHeaderOfAManifestWhoseFullReadFails) {
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile file(manifestPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The half second in the date breaks only the full read; the header needs the session id
        // and the revision, which are intact.
        file.write(manifestFileRecord(4).encoded().replace("09:30:00Z", "09:30:00.500Z"));
    }
    EXPECT_THROW(readMeetingManifest(folder, LinuxFileOps::shared()), MeetingStoreError);
    EXPECT_EQ(readMeetingManifestHeader(folder, LinuxFileOps::shared()),
              (MeetingManifestHeader{manifestFileRecord(4).sessionID, 4}));

    QFile::remove(manifestPath());
    // The device gives bytes without end, so a header read that followed the link and had no limit
    // would not return.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(manifestPath()).constData()), 0);
    try {
        readMeetingManifestHeader(folder, LinuxFileOps::shared());
        ADD_FAILURE() << "read";
    } catch (const MeetingStoreError& error) {
        EXPECT_EQ(error.kind(), MeetingStoreError::Kind::readFailed);
    }
}

TEST_F(MeetingManifestFiles, readsOnlyARegularFileWithinTheBound) {
    ASSERT_TRUE(QDir().mkpath(folder));
    // A complete manifest outside the folder: a link to it is refused for being a link, not for
    // its content.
    const QString elsewhere = dir.file(u"elsewhere.json"_s);
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(manifestFileRecord(1).encoded());
    }
    const QByteArray path = QFile::encodeName(manifestPath());
    // readFailed stands for a path that is missing, not a regular file or too large,
    // decodingFailed for bytes that were read but make no valid record. The pipe has no writer, so
    // a plain blocking open of it would hang.
    const struct {
        const char* name;
        std::function<void()> plant;
        MeetingStoreError::Kind kind;
    } cases[] = {
        {"missing", [] {}, MeetingStoreError::Kind::readFailed},
        {"a link to a good manifest", [&] { ASSERT_EQ(::symlink(QFile::encodeName(elsewhere), path), 0); },
         MeetingStoreError::Kind::readFailed},
        {"a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", path), 0); },
         MeetingStoreError::Kind::readFailed},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path, 0600), 0); }, MeetingStoreError::Kind::readFailed},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(manifestPath())); }, MeetingStoreError::Kind::readFailed},
        {"past the bound",
         [&] {
             QFile file(manifestPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(kMeetingManifestReadLimit + 1));
         },
         MeetingStoreError::Kind::readFailed},
        {"truncated",
         [&] {
             QFile file(manifestPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(manifestFileRecord(1).encoded().left(40));
         },
         MeetingStoreError::Kind::decodingFailed},
        {"a fractional date",
         [&] {
             QFile file(manifestPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(manifestFileRecord(1).encoded().replace("09:30:00Z", "09:30:00.500Z"));
         },
         MeetingStoreError::Kind::decodingFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the last case planted: remove takes files, links and the pipe, rmdir the
        // folder. The call that does not fit fails without effect, and removing a link leaves its
        // target in place.
        QFile::remove(manifestPath());
        QDir().rmdir(manifestPath());
        c.plant();
        try {
            readMeetingManifest(folder, LinuxFileOps::shared());
            ADD_FAILURE() << "read";
        } catch (const MeetingStoreError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.logDetail().toStdString();
        }
    }
}
