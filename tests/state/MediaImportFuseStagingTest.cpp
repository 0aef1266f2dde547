#include "state/import/MediaImportState.h"

#include "StateHarness.h"
#include "core/CancelledError.h"
#include "core/LinuxFileOps.h"
#include "core/PosixError.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "fakes/platform/FakeCloudFileStatus.h"
#include "fakes/platform/FakeDialogService.h"
#include "import/ImportStaging.h"
#include "library/record/Message.h"
#include "state/library/LibraryState.h"
#include "state/library/StateLibraryLifecycle.h"
#include "support/PrintTo.h"
#include "support/PrivateFuseMount.h"
#include "support/RunTask.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kMiB = 1'048'576;

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stagings through the state's import slice of files served by the import
// test file system, over the system's own file calls: what a user's import
// from a mount that fetches on demand goes through. The state's library is
// the program's own over a fixture folder, so its Recycle Bin is the real one.
class MediaImportFuseStaging : public ::testing::Test {
protected:
    MediaImportFuseStaging() {
        lifecycle.attach(*state, harness.clock);
        state->mediaImport().attachImportLayers(dialogs, stager, cloud);
    }
    // A test that stopped early may leave a read waiting: it goes on first.
    ~MediaImportFuseStaging() override {
        if (fuse)
            fuse->release();
        stager->waitUntilIdle();
    }

    void SetUp() override { REQUIRE_PRIVATE_FUSE_MOUNT(); }

    // Mounts `files`; called under ASSERT_NO_FATAL_FAILURE.
    void mount(const QList<PrivateFuseMount::File>& files) {
        fuse = std::make_unique<PrivateFuseMount>(files);
        ASSERT_TRUE(fuse->isMounted()) << fuse->error().toStdString();
    }

    QCoro::Task<StagedAudioImport> stageInto(const QString& folder, const QByteArray& name, const QUuid& note) {
        MediaImportState& imports = state->mediaImport();
        return imports.stageImportedAudio(fuse->path(name), folder, note, imports.audioImportStopToken(note));
    }

    // Declared first, so the mount outlives every file call of the test.
    std::unique_ptr<PrivateFuseMount> fuse;
    QTemporaryDir root;
    QString library = root.filePath(u"Imported"_s);
    std::shared_ptr<LinuxFileOps> ops = std::make_shared<LinuxFileOps>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(1'800'000'000.0);
    std::shared_ptr<ImportStager> stager = std::make_shared<ImportStager>(ops, clock);
    std::shared_ptr<FakeCloudFileStatus> cloud = std::make_shared<FakeCloudFileStatus>();
    FakeDialogService dialogs;
    StateHarness harness;
    TranscriptStorageFixture storageFixture;
    std::unique_ptr<TranscriptStorage> storage = storageFixture.makeStorage();
    StateLibraryLifecycle lifecycle{*storage};
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(
        harness.servicesWith(harness.settings, harness.clock, lifecycle, harness.messageIndex), true);
};

} // namespace

// Reads that each return a short count after a pause still stage the whole
// file, byte for byte, with its size and SHA-256 in the receipt: the
// pattern under a plain name, and a copy of other bytes under a name that is
// no UTF-8.
TEST_F(MediaImportFuseStaging, stagesASlowFileWhole) {
    const qint64 size = 5 * kMiB;
    QByteArray copied(size + 333, Qt::Uninitialized);
    QRandomGenerator generator(48);
    for (char& byte : copied)
        byte = static_cast<char>(generator.generate() & 0xff);
    const QString copiedPath = root.filePath(u"recording.wav"_s);
    {
        QFile file(copiedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(copied), copied.size());
    }
    const PrivateFuseMount::File slowCopy{"take \xff\xfe.wav", 0, PrivateFuseMount::Mode::slow, 0,
                                          QFile::encodeName(copiedPath)};
    ASSERT_NO_FATAL_FAILURE(mount({{"slow take.wav", size, PrivateFuseMount::Mode::slow}, slowCopy}));
    const struct {
        QByteArray name;
        QByteArray content;
        QString sha256;
    } cases[] = {
        {"slow take.wav", PrivateFuseMount::content(size), PrivateFuseMount::sha256Hex(size)},
        {"take \xff\xfe.wav", copied,
         QString::fromLatin1(QCryptographicHash::hash(copied, QCryptographicHash::Sha256).toHex())},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const int readsBefore = fuse->servedReads();
        const QUuid note = QUuid::createUuid();
        const QString folder = library + u'/' + note.toString(QUuid::WithoutBraces);

        const StagedAudioImport staged = runTask(stageInto(folder, c.name, note));

        EXPECT_EQ(readFile(staged.path), c.content);
        EXPECT_EQ(staged.receipt.byteCount, quint64(c.content.size()));
        EXPECT_EQ(staged.receipt.sha256, c.sha256);
        EXPECT_EQ(entriesOf(folder), QStringList{ImportStaging::stagedFileName(note, c.name)});
        // Many more reads than chunks: the short counts reached the copy.
        EXPECT_GT(fuse->servedReads() - readsBefore, 4 * (c.content.size() / ImportStaging::kChunkBytes));
    }
}

// A read that fails fails the staging with that read's error, and neither a
// partial nor a staged file stays behind, wherever in the file it fails.
TEST_F(MediaImportFuseStaging, aReadErrorLeavesNothingInTheFolder) {
    const qint64 size = 3 * kMiB;
    const qint64 limits[] = {0, ImportStaging::kChunkBytes, ImportStaging::kChunkBytes * 3 / 2 + 17};
    QList<PrivateFuseMount::File> files;
    for (const qint64 limit : limits)
        files.append({"fails-at-" + QByteArray::number(limit) + ".wav", size, PrivateFuseMount::Mode::eio, limit});
    ASSERT_NO_FATAL_FAILURE(mount(files));

    for (const PrivateFuseMount::File& file : std::as_const(files)) {
        SCOPED_TRACE(file.name.toStdString());
        const QString folder = library + u'/' + QString::fromLatin1(file.name);
        int errorNumber = 0;
        QString detail;
        try {
            runTask(stageInto(folder, file.name, QUuid::createUuid()));
        } catch (const PosixError& error) {
            errorNumber = error.errorNumber();
            detail = error.logDetail();
        }
        EXPECT_EQ(errorNumber, EIO);
        EXPECT_TRUE(detail.startsWith(u"op=read "_s)) << detail.toStdString();
        EXPECT_EQ(entriesOf(folder), QStringList());
    }
}

// A staging whose read is blocked ends at once when its note's import is
// cancelled, directly or by the note's move to the Recycle Bin, while the
// read still waits; once the read goes on, the late copy leaves nothing in
// the folder.
TEST_F(MediaImportFuseStaging, cancellingEndsAStagingBlockedInARead) {
    const struct {
        const char* name;
        std::function<void(VirevidState&, const std::shared_ptr<Message>&)> cancel;
    } cases[] = {
        {"cancelAudioImport",
         [](VirevidState& s, const std::shared_ptr<Message>& note) { s.mediaImport().cancelAudioImport(note->id()); }},
        {"moveToRecycleBin",
         [](VirevidState& s, const std::shared_ptr<Message>& note) {
             ASSERT_TRUE(s.library().moveToRecycleBin({note}));
         }},
    };
    const qint64 size = 3 * kMiB;
    const qint64 limit = ImportStaging::kChunkBytes + 5;
    MediaImportState& imports = state->mediaImport();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh mount each time: a release lets every later read through.
        ASSERT_NO_FATAL_FAILURE(mount({{"stuck.wav", size, PrivateFuseMount::Mode::block, limit}}));
        const auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-28 09:00"_s, 1'798'448'400.0,
                                                    MessageSourceType::imported, std::nullopt);
        state->setMessages({note});
        imports.activeAudioImportIDs.insert(note->id());
        const QString folder = library + u'/' + QString::fromLatin1(c.name);
        bool cancelled = false;
        auto staging = [](QCoro::Task<StagedAudioImport> task, bool& out) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (const CancelledError&) {
                out = true;
            }
        }(stageInto(folder, "stuck.wav", note->id()), cancelled);

        ASSERT_TRUE(fuse->waitUntilBlocked());
        EXPECT_EQ(entriesOf(folder), QStringList{ImportStaging::partialFileName(note->id())});

        c.cancel(*state, note);
        runTask(std::move(staging));
        EXPECT_TRUE(cancelled);
        EXPECT_TRUE(imports.cancelledAudioImportIDs.contains(note->id()));
        EXPECT_EQ(fuse->blockedReads(), 1);

        ASSERT_TRUE(fuse->release());
        stager->waitUntilIdle();
        EXPECT_EQ(fuse->blockedReads(), 0);
        EXPECT_EQ(entriesOf(folder), QStringList());
        fuse.reset();
    }
}
