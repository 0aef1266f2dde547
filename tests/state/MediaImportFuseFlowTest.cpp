// Whole audio imports of files served by the import test file system, over
// the program's own stager and file calls and its library over a fixture
// folder: a slow mount imports whole and transcribes, a read error fails
// the note and leaves nothing behind, and a read that never returns ends
// the import as soon as the note goes to the Recycle Bin.
#include "state/import/MediaImportState.h"

#include "RealAudioPipeline.h"
#include "StateHarness.h"
#include "core/LinuxFileOps.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "fakes/platform/FakeCloudFileStatus.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/runtimes/FakeVirevidRuntime.h"
#include "import/ImportStaging.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "platform/speech/SpeechFixtures.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "state/import/MediaImportSharedOperations.h"
#include "state/library/LibraryState.h"
#include "state/library/StateLibraryLifecycle.h"
#include "state/models/ModelsState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PrivateFuseMount.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ImportEndToEndSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace Qt::Literals::StringLiterals;
using Stage = AudioImportStage;

namespace {

using ImportEndToEndSupport::sha256Of;

constexpr qint64 kFlowMiB = 1'048'576;


class MediaImportFuseFlow : public ::testing::Test, public RealAudioPipeline {
protected:
    MediaImportFuseFlow() {
        storage->setLegacyDataMigrated(true);
        importedFolder = storage->audioDirectory(MessageSourceType::imported);
        harness.transcriptionGateOverride = &gate;
        harness.virevidRuns.decoder = &decoder;
        harness.virevidRuns.normalizer = &normalizer;
        state = std::make_unique<VirevidState>(
            harness.servicesWith(harness.settings, harness.clock, lifecycle, *storage), true);
        lifecycle.attach(*state, harness.clock);
        state->setStatusBarController(harness.statusBar.create());
        state->mediaImport().attachImportLayers(dialogs, stager, cloud);
        state->setMessages(storage->loadMessages());
        state->library().hasLoadedMessageIndex = true;
    }
    // A test that stopped early may leave a read waiting: it goes on first,
    // so the stager's thread can end.
    ~MediaImportFuseFlow() override {
        if (fuse)
            fuse->release();
        stager->waitUntilIdle();
        state.reset();
        storage->waitForPendingSaves();
    }

    void SetUp() override { REQUIRE_PRIVATE_FUSE_MOUNT(); }

    // Mounts `files`; called under ASSERT_NO_FATAL_FAILURE.
    void mount(const QList<PrivateFuseMount::File>& files) {
        fuse = std::make_unique<PrivateFuseMount>(files);
        ASSERT_TRUE(fuse->isMounted()) << fuse->error().toStdString();
    }

    RunningTask<std::shared_ptr<Message>> start(const QByteArray& name) {
        return RunningTask<std::shared_ptr<Message>>(
            state->mediaImport().importAudioFile(fileURLFromFileSystemPath(fuse->path(name)), std::nullopt));
    }

    // The Virevid model loaded on its scripted runtime, with one decode
    // that says `words`.
    void loadModel(const std::string& words) { harness.loadScriptedVirevidModel(*state, words); }

    // Until the import ends; the engine reads its copy on threads of its own.
    bool finish(const RunningTask<std::shared_ptr<Message>>& running) {
        return spinUntil([&] { return running.done(); }, std::chrono::seconds(120));
    }

    QStringList importedEntries() const {
        return QDir(importedFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                              QDir::Name);
    }
    std::shared_ptr<Message> listedNote() const {
        EXPECT_EQ(state->messages().size(), 1);
        return state->messages().isEmpty() ? nullptr : state->messages().constFirst();
    }

    // Declared first, so the mount outlives every file call of the test.
    std::unique_ptr<PrivateFuseMount> fuse;
    LogCapture log;
    StateHarness harness;
    TranscriptionOperationGate gate{harness.clock, harness.clock, nullptr};
    TranscriptStorageFixture storageFixture;
    std::unique_ptr<TranscriptStorage> storage = storageFixture.makeStorage();
    StateLibraryLifecycle lifecycle{*storage};
    std::shared_ptr<ImportStager> stager =
        std::make_shared<ImportStager>(std::make_shared<LinuxFileOps>(), std::make_shared<FakeClock>(1'800'000'000.0));
    // No statuses: a FUSE file is no cloud placeholder.
    std::shared_ptr<FakeCloudFileStatus> cloud = std::make_shared<FakeCloudFileStatus>();
    FakeDialogService dialogs;
    std::unique_ptr<VirevidState> state;
    QString importedFolder;
};

} // namespace

// Spoken English served in short, slow reads: the library's copy is the
// recording byte for byte, its SHA-256 is on the note's receipt, and the
// note goes on to its transcription and ends with the engine's words.
TEST_F(MediaImportFuseFlow, aSlowMountImportsTheRecordingWholeAndTranscribesIt) {
    const QString recording = storageFixture.root.path() + u"/speech.wav"_s;
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(recording, SpeechFixtures::kSentence));
    const QByteArray recordingHash = sha256Of(recording);
    const qint64 recordingSize = QFileInfo(recording).size();
    ASSERT_GT(recordingSize, ImportStaging::kChunkBytes / 8);
    ASSERT_NO_FATAL_FAILURE(mount({{"Interview 2024.05.wav", 0, PrivateFuseMount::Mode::slow, 0,
                                    QFile::encodeName(recording)}}));
    ASSERT_NO_FATAL_FAILURE(loadModel(" Words from the mount."));

    RunningTask<std::shared_ptr<Message>> running = start("Interview 2024.05.wav");
    ASSERT_TRUE(finish(running));
    const std::shared_ptr<Message> note = running.result();
    ASSERT_TRUE(note);

    const AudioImportTransactionReceipt& receipt = *note->audioImportTransaction();
    EXPECT_EQ(receipt.stage, Stage::completed);
    EXPECT_EQ(note->text(), u"Words from the mount."_s);
    EXPECT_EQ(note->title(), u"Interview 2024.05"_s);
    ASSERT_TRUE(receipt.ownedMedia);
    EXPECT_EQ(receipt.ownedMedia->byteCount, quint64(recordingSize));
    EXPECT_EQ(receipt.ownedMedia->sha256.toLatin1(), recordingHash);
    const QString staged = audioFileURL(*note)->toLocalFile();
    EXPECT_EQ(QFileInfo(staged).fileName(), receipt.ownedMedia->filename);
    EXPECT_EQ(sha256Of(staged), recordingHash);
    EXPECT_EQ(importedEntries(), QStringList{receipt.ownedMedia->filename});
    // Short reads, many of them: the copy was put together from pieces.
    EXPECT_GT(fuse->servedReads(), 4);
    EXPECT_GT(log.countStartingWith(u"[TranscriptionGate] acquired operation=file-transcription"_s), 0);
    EXPECT_TRUE(state->mediaImport().activeAudioImportIDs.isEmpty());

    // What the library holds on disk says the same.
    const std::shared_ptr<Message> stored = storageFixture.reloadedNote(*storage, note->id());
    ASSERT_TRUE(stored && stored->audioImportTransaction() && stored->audioImportTransaction()->ownedMedia);
    EXPECT_EQ(stored->audioImportTransaction()->stage, Stage::completed);
    EXPECT_EQ(stored->text(), note->text());
    EXPECT_EQ(stored->audioImportTransaction()->ownedMedia->sha256.toLatin1(), recordingHash);
}

// A read that fails, at the start or after whole chunks: the note ends
// failed at staging with the read's error on it, and the imported-audio
// folder holds neither a partial nor a staged copy.
TEST_F(MediaImportFuseFlow, aReadErrorFailsTheNoteAndLeavesNoFile) {
    const qint64 size = 3 * kFlowMiB;
    const qint64 limits[] = {0, ImportStaging::kChunkBytes * 2 + 17};
    QList<PrivateFuseMount::File> files;
    for (const qint64 limit : limits)
        files.append({"fails-at-" + QByteArray::number(limit) + ".wav", size, PrivateFuseMount::Mode::eio, limit});
    ASSERT_NO_FATAL_FAILURE(mount(files));
    const QString readError = QString::fromLocal8Bit(std::strerror(EIO));

    for (const PrivateFuseMount::File& file : std::as_const(files)) {
        SCOPED_TRACE(file.name.toStdString());
        setLibrary(*state, {});
        RunningTask<std::shared_ptr<Message>> running = start(file.name);
        ASSERT_TRUE(finish(running));
        const std::shared_ptr<Message> note = running.result();
        ASSERT_TRUE(note);

        const AudioImportTransactionReceipt& receipt = *note->audioImportTransaction();
        EXPECT_EQ(receipt.stage, Stage::failed);
        EXPECT_EQ(receipt.failureReason, AudioImportFailureReason::stagingFailed);
        const QString description = receipt.errorDescription.value_or(QString());
        EXPECT_TRUE(description.contains(readError)) << description.toStdString();
        EXPECT_EQ(note->text(), u"Audio import failed: "_s + description);
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_FALSE(receipt.ownedMedia);
        EXPECT_EQ(note->audioFileURLString(), std::nullopt);
        EXPECT_EQ(importedEntries(), QStringList());
        EXPECT_TRUE(state->mediaImport().activeAudioImportIDs.isEmpty());
    }
}

// The note goes to the Recycle Bin while staging waits in a read: the
// import ends at once, the read still waiting. Once the read goes on, the
// late copy is removed, and the note in the Recycle Bin has no audio.
TEST_F(MediaImportFuseFlow, aRecycleBinMoveEndsAnImportBlockedInARead) {
    ASSERT_NO_FATAL_FAILURE(
        mount({{"stuck.wav", 3 * kFlowMiB, PrivateFuseMount::Mode::block, ImportStaging::kChunkBytes + 5}}));

    RunningTask<std::shared_ptr<Message>> running = start("stuck.wav");
    ASSERT_TRUE(fuse->waitUntilBlocked());
    ASSERT_FALSE(running.done());
    const std::shared_ptr<Message> note = listedNote();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->audioImportTransaction()->stage, Stage::staging);

    ASSERT_TRUE(state->library().moveToRecycleBin({note}));
    ASSERT_TRUE(spinUntil([&] { return running.done(); }));
    EXPECT_EQ(running.result(), nullptr);
    EXPECT_EQ(fuse->blockedReads(), 1);

    ASSERT_TRUE(fuse->release());
    stager->waitUntilIdle();
    EXPECT_EQ(fuse->blockedReads(), 0);
    EXPECT_EQ(importedEntries(), QStringList());
    const std::shared_ptr<Message> recycled = listedNote();
    ASSERT_TRUE(recycled);
    EXPECT_EQ(recycled->id(), note->id());
    EXPECT_TRUE(recycled->isDeleted());
    EXPECT_EQ(recycled->audioFileURLString(), std::nullopt);
    EXPECT_FALSE(recycled->audioImportTransaction() && recycled->audioImportTransaction()->ownedMedia);
    EXPECT_TRUE(state->mediaImport().activeAudioImportIDs.isEmpty());
}
