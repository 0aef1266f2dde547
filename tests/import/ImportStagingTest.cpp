#include "import/ImportStaging.h"

#include "core/CancelledError.h"
#include "core/PosixError.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "import/AudioImportError.h"
#include "support/RunTask.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QUuid kID = QUuid::fromString(u"5C0FFEE0-1234-4ABC-8DEF-00112233AABB"_s);
const QString kIDText = u"5c0ffee0-1234-4abc-8def-00112233aabb"_s;
constexpr double kNow = 1'800'000'000.0;

QByteArray randomBytes(qint64 size) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(static_cast<quint32>(size));
    for (qint64 i = 0; i < size; ++i)
        data[i] = static_cast<char>(generator.generate() & 0xff);
    return data;
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file of `size` bytes that holds `data` at each offset and holes
// elsewhere (a trailing hole included when the last piece ends early).
void writeSparseFile(const QString& path, qint64 size, const std::vector<std::pair<qint64, QByteArray>>& pieces) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const auto& [offset, data] : pieces) {
        ASSERT_TRUE(file.seek(offset));
        ASSERT_EQ(file.write(data), data.size());
    }
    ASSERT_TRUE(file.resize(size));
}

qint64 allocatedBytes(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<qint64>(info.st_blocks) * 512;
}

mode_t permissionBits(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

QString sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What a staging call threw, as the tests compare it.
struct Thrown {
    QString domain;
    qint64 code = 0;
    bool operator==(const Thrown&) const = default;
};

void PrintTo(const Thrown& thrown, std::ostream* out) {
    *out << thrown.domain.toStdString() << '#' << thrown.code;
}

Thrown thrownBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& error) {
        return {error.errorDomain(), error.domainCode()};
    }
    return {u"none"_s, 0};
}

class ImportStagingTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString sourceFolder = root.filePath(u"source"_s);
    QString library = root.filePath(u"library/Imported"_s);
    FaultInjectingFileOps ops;
    FakeClock clock{kNow};

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(sourceFolder)); }

    QString source(const QString& name, const QByteArray& data) {
        const QString path = sourceFolder + u'/' + name;
        writeFile(path, data);
        return path;
    }

    StagedAudioImport stage(const QString& sourcePath, std::stop_token stop = {}) {
        return ImportStaging::stageImportedAudio(QFile::encodeName(sourcePath), library, kID, ops, clock, stop);
    }
};

} // namespace

// The staged name keeps the extension as spelled, unless it is empty, holds
// a scalar outside letters, marks and numbers, or is longer than 16
// characters; the partial name is hidden and fixed.
TEST(ImportStagingNames, keepOnlyAPlainExtensionAsSpelled) {
    struct Case {
        QByteArray source;
        QString staged;
    };
    const QString base = u"audio-import-"_s + kIDText;
    const Case cases[] = {
        {"/in/Interview.MP3", base + u".MP3"_s},
        {"/in/Interview", base},
        {"/in/take.m4a-1", base},
        {"/in/take.m 4a", base},
        {"/in/Interview 2024.05.mp3", base + u".mp3"_s},
        {"/in/a.abcdefghijklmnop", base + u".abcdefghijklmnop"_s},
        {"/in/a.abcdefghijklmnopq", base},
        {"/in/.hidden", base},
        {"/in/trailing.", base},
        {"/in/stück.wäv", base + u".wäv"_s},
        {"/in/e\xCC\x81.e\xCC\x81", base + u".e\u0301"_s},
        {"/in/bytes.m\xFF" "a", base},
        {"/in.d/noext", base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        EXPECT_EQ(ImportStaging::stagedFileName(kID, c.source), c.staged);
    }
    EXPECT_EQ(ImportStaging::partialFileName(kID), u".audio-import-"_s + kIDText + u".partial"_s);
}

// Sources around the chunk size arrive byte for byte, with their size and
// SHA-256, into a folder created with its parents; nothing else is left.
TEST_F(ImportStagingTest, copiesEveryByteAndHashesIt) {
    const qint64 chunk = ImportStaging::kChunkBytes;
    for (const qint64 size : {qint64(1), chunk - 1, chunk, chunk + 1, 3 * chunk + 17}) {
        SCOPED_TRACE(size);
        QDir(library).removeRecursively();
        const QByteArray data = randomBytes(size);
        const StagedAudioImport staged = stage(source(u"take.wav"_s, data));

        const QString name = u"audio-import-"_s + kIDText + u".wav"_s;
        EXPECT_EQ(staged.path, library + u'/' + name);
        EXPECT_EQ(readFile(staged.path), data);
        EXPECT_EQ(staged.receipt.filename, name);
        EXPECT_EQ(staged.receipt.byteCount, quint64(size));
        EXPECT_EQ(staged.receipt.sha256,
                  QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
        EXPECT_EQ(staged.receipt.stagedAt, kNow);
        // Private as the library's other files, whatever the source's mode.
        EXPECT_EQ(permissionBits(staged.path), mode_t(0600));
        EXPECT_FALSE(staged.receipt.sourceFileExtension.has_value());
        EXPECT_FALSE(staged.receipt.decoder.has_value());
        EXPECT_EQ(entriesOf(library), QStringList{name});
    }
}

// The digest is the one the system's own tool gives for the source, and
// the data is forced to disk once, then the new name with its folder.
TEST_F(ImportStagingTest, theDigestIsTheSourcesSha256AndTheCopyIsSyncedOnce) {
    const QString path = source(u"long.flac"_s, randomBytes(2 * ImportStaging::kChunkBytes + 5));
    QProcess tool;
    tool.start(u"sha256sum"_s, {path});
    ASSERT_TRUE(tool.waitForFinished(60'000));
    const QString expected = QString::fromLatin1(tool.readAllStandardOutput()).section(u' ', 0, 0);
    ASSERT_EQ(expected.size(), 64);

    const StagedAudioImport staged = stage(path);
    EXPECT_EQ(staged.receipt.sha256, expected);
    // One for the data, one for the folder that holds the new name.
    EXPECT_EQ(ops.count(FileOps::Op::fsync), 2);
    EXPECT_EQ(ops.count(FileOps::Op::renameNoReplace), 1);
    EXPECT_EQ(ops.count(FileOps::Op::rename), 0);
}

// A sparse source (a little audio header, holes of many chunks, a piece of
// data between them that straddles a chunk's end) is copied with its holes:
// the copy reads back byte for byte and hashes as the source reads, yet
// takes no more disk than the data. A file system that cannot tell holes
// gets the whole copy instead.
TEST_F(ImportStagingTest, aSparseSourceKeepsItsHolesInTheCopy) {
    constexpr qint64 kSize = qint64(96) << 20;
    const QByteArray header = randomBytes(4096);
    const QByteArray middle = randomBytes(ImportStaging::kChunkBytes + 100);
    const QString path = sourceFolder + u"/sparse.wav"_s;
    writeSparseFile(path, kSize, {{0, header}, {(qint64(40) << 20) + 1000, middle}});
    if (allocatedBytes(path) >= kSize / 2)
        GTEST_SKIP() << "the temporary folder's file system keeps no holes";
    const QString expected = sha256Of(path);

    const StagedAudioImport staged = stage(path);
    EXPECT_EQ(staged.receipt.byteCount, quint64(kSize));
    EXPECT_EQ(QFileInfo(staged.path).size(), kSize);
    EXPECT_EQ(staged.receipt.sha256, expected);
    EXPECT_EQ(sha256Of(staged.path), expected);
    EXPECT_LT(allocatedBytes(staged.path), qint64(16) << 20);
    EXPECT_EQ(ops.count(FileOps::Op::ftruncate), 1); // the trailing hole
}

TEST_F(ImportStagingTest, aFileSystemWithoutHoleSearchGetsAFullCopy) {
    constexpr qint64 kSize = qint64(24) << 20;
    const QByteArray header = randomBytes(4096);
    const QString path = sourceFolder + u"/sparse.m4a"_s;
    writeSparseFile(path, kSize, {{0, header}, {qint64(9) << 20, header}});
    if (allocatedBytes(path) >= kSize / 2)
        GTEST_SKIP() << "the temporary folder's file system keeps no holes";
    ops.failNext(FileOps::Op::lseek, EINVAL);

    const StagedAudioImport staged = stage(path);
    EXPECT_EQ(readFile(staged.path), readFile(path));
    EXPECT_EQ(staged.receipt.sha256, sha256Of(path));
    EXPECT_GE(allocatedBytes(staged.path), kSize);
}

// A partial copy left by an earlier attempt of the same transaction is
// replaced by the new copy.
TEST_F(ImportStagingTest, replacesAnEarlierPartialCopy) {
    ASSERT_TRUE(QDir().mkpath(library));
    writeFile(library + u'/' + ImportStaging::partialFileName(kID), "stale half copy");
    const StagedAudioImport staged = stage(source(u"a.ogg"_s, "fresh"));
    EXPECT_EQ(readFile(staged.path), "fresh");
    EXPECT_EQ(entriesOf(library), QStringList{staged.receipt.filename});
}

// Every refusal and failure leaves neither a partial nor a staged file, and
// names itself: the import's own codes, or the file call's errno.
TEST_F(ImportStagingTest, refusalsAndFailuresLeaveNothingBehind) {
    const QString posix = u"posix"_s;
    const QString own = u"Murmurscribe.AudioImport"_s;
    const QByteArray twoChunks = randomBytes(2 * ImportStaging::kChunkBytes);
    struct Case {
        const char* name;
        std::function<QString()> prepare;
        Thrown expected;
    };
    const Case cases[] = {
        {"a FIFO would hang the copy",
         [&] {
             const QString path = sourceFolder + u"/pipe.wav"_s;
             EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
             return path;
         },
         {own, 6}},
        {"/dev/zero would fill the disk", [] { return u"/dev/zero"_s; }, {own, 6}},
        {"a folder is no file", [&] { return sourceFolder; }, {own, 6}},
        {"an empty source", [&] { return source(u"empty.wav"_s, {}); }, {own, 3}},
        {"a missing source", [&] { return sourceFolder + u"/gone.wav"_s; }, {posix, ENOENT}},
        {"an unreadable source",
         [&] {
             const QString path = source(u"locked.wav"_s, "x");
             ops.failPath(FileOps::Op::open, path, EACCES);
             return path;
         },
         {posix, EACCES}},
        {"a read error",
         [&] {
             ops.failNext(FileOps::Op::read, EIO, 1);
             return source(u"bad.wav"_s, twoChunks);
         },
         {posix, EIO}},
        {"a full disk",
         [&] {
             ops.failNext(FileOps::Op::write, ENOSPC, 1);
             return source(u"big.wav"_s, twoChunks);
         },
         {posix, ENOSPC}},
        {"a failed sync",
         [&] {
             ops.failNext(FileOps::Op::fsync, EIO);
             return source(u"a.wav"_s, "data");
         },
         {posix, EIO}},
        {"a failed seek in a sparse source",
         [&] {
             const QString path = sourceFolder + u"/holes.wav"_s;
             writeSparseFile(path, 8 * ImportStaging::kChunkBytes,
                             {{0, "head"}, {5 * ImportStaging::kChunkBytes, "tail"}});
             ops.failNext(FileOps::Op::lseek, EIO, 1);
             return path;
         },
         {posix, EIO}},
        {"a failed close",
         [&] {
             ops.failNext(FileOps::Op::close, EIO);
             return source(u"a.wav"_s, "data");
         },
         {posix, EIO}},
        {"a failed rename",
         [&] {
             ops.failNext(FileOps::Op::renameNoReplace, EXDEV);
             return source(u"a.wav"_s, "data");
         },
         {posix, EXDEV}},
        {"a partial file that cannot be created",
         [&] {
             ops.failPath(FileOps::Op::open, library + u'/' + ImportStaging::partialFileName(kID), EROFS);
             return source(u"a.wav"_s, "data");
         },
         {own, 2}},
        {"a folder that cannot be created",
         [&] {
             ops.failNext(FileOps::Op::mkdir, EACCES);
             return source(u"a.wav"_s, "data");
         },
         {posix, EACCES}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(library).removeRecursively();
        ops.clearFaults();
        const QString path = c.prepare();
        EXPECT_EQ(thrownBy([&] { stage(path); }), c.expected);
        EXPECT_EQ(entriesOf(library), QStringList());
    }
}

// A completed file of the transaction is never touched: before the copy it
// is refused at once, and one that appears while the copy runs makes the
// no-replace rename fail.
TEST_F(ImportStagingTest, neverReplacesACompletedFile) {
    const QString name = u"audio-import-"_s + kIDText + u".wav"_s;
    const QString path = source(u"a.wav"_s, "new bytes");
    ASSERT_TRUE(QDir().mkpath(library));

    writeFile(library + u'/' + name, "first copy");
    writeFile(library + u'/' + ImportStaging::partialFileName(kID), "residue");
    EXPECT_EQ(thrownBy([&] { stage(path); }), (Thrown{u"Murmurscribe.AudioImport"_s, 1}));
    EXPECT_EQ(readFile(library + u'/' + name), "first copy");
    EXPECT_EQ(readFile(library + u'/' + ImportStaging::partialFileName(kID)), "residue");

    QDir(library).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(library));
    ops.runAfter(FileOps::Op::fsync, [&] { writeFile(library + u'/' + name, "appeared meanwhile"); });
    EXPECT_EQ(thrownBy([&] { stage(path); }), (Thrown{u"posix"_s, EEXIST}));
    EXPECT_EQ(readFile(library + u'/' + name), "appeared meanwhile");
    EXPECT_EQ(entriesOf(library), QStringList{name});
}

// A stop between two chunks ends the copy as cancelled, without residue.
TEST_F(ImportStagingTest, aStopBetweenChunksEndsTheCopy) {
    std::stop_source stop;
    ops.runAfter(FileOps::Op::read, [&] { stop.request_stop(); });
    const QString path = source(u"a.wav"_s, randomBytes(3 * ImportStaging::kChunkBytes));
    EXPECT_THROW(stage(path, stop.get_token()), CancelledError);
    EXPECT_EQ(entriesOf(library), QStringList());
}

namespace {

class ImportStagerTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString sourcePath = root.filePath(u"take.wav"_s);
    QString library = root.filePath(u"Imported"_s);
    std::shared_ptr<FaultInjectingFileOps> ops = std::make_shared<FaultInjectingFileOps>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kNow);
    ImportStager stager{ops, clock};

    void SetUp() override { writeFile(sourcePath, randomBytes(ImportStaging::kChunkBytes + 3)); }
    void TearDown() override { stager.waitUntilIdle(); }

    QCoro::Task<StagedAudioImport> stage(std::stop_token stop) {
        return stager.stage(QFile::encodeName(sourcePath), library, kID, stop);
    }

    // Until the staging thread waits in the held open; bounded, never timed.
    void waitForHeldOpen() {
        for (int i = 0; i < 60'000 && !ops->isOpenHeld(); ++i)
            QThread::msleep(1);
        ASSERT_TRUE(ops->isOpenHeld());
    }
};

} // namespace

// The copy runs on a thread of its own and resumes the caller with it.
TEST_F(ImportStagerTest, stagesOnAThreadOfItsOwn) {
    const Qt::HANDLE caller = QThread::currentThreadId();
    Qt::HANDLE reader = caller;
    ops->runAfter(FileOps::Op::read, [&] { reader = QThread::currentThreadId(); });
    const StagedAudioImport staged = runTask(stage({}));
    EXPECT_NE(reader, caller);
    EXPECT_EQ(readFile(staged.path), readFile(sourcePath));
    stager.waitUntilIdle();
    EXPECT_EQ(stager.runningCount(), 0);
}

// A read that never returns (a mount that fetches on demand and hangs) must
// not hold up the note that is deleted or reloaded: the stop ends the await
// at once, and when the read comes back at last nothing of it remains.
TEST_F(ImportStagerTest, aStopEndsABlockedStagingAtOnce) {
    ops->holdOpen(sourcePath);
    std::stop_source stop;
    QCoro::Task<StagedAudioImport> staging = stage(stop.get_token());
    bool cancelled = false;
    auto watching = [](QCoro::Task<StagedAudioImport> task, bool& out) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const CancelledError&) {
            out = true;
        }
    }(std::move(staging), cancelled);
    waitForHeldOpen();
    stop.request_stop();
    runTask(std::move(watching));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(stager.runningCount(), 1);

    ops->releaseHeldOpen();
    stager.waitUntilIdle();
    EXPECT_EQ(entriesOf(library), QStringList());
}

// A stop that comes after the copy was renamed into place, but before its
// caller took it, leaves no file that nobody owns.
TEST_F(ImportStagerTest, aCopyCompletedAfterItsStopIsRemoved) {
    std::stop_source stop;
    ops->runAfter(FileOps::Op::renameNoReplace, [&] { stop.request_stop(); });
    EXPECT_THROW(runTask(stage(stop.get_token())), CancelledError);
    stager.waitUntilIdle();
    EXPECT_EQ(entriesOf(library), QStringList());
}
