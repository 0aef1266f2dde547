#include "state/import/MediaImportState.h"

#include "StateHarness.h"
#include "core/CancelledError.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeCloudFileStatus.h"
#include "fakes/platform/FakeDialogService.h"
#include "import/ImportStaging.h"
#include "state/import/ImportSaveFailureNotices.h"
#include "state/library/imports/ImportLeftoverFiles.h"
#include "support/RunTask.h"

#include <QFile>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class MediaImportFileWork : public ::testing::Test {
protected:
    MediaImportFileWork() {
        QFile file(sourcePath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'a'));
        file.close();
        state->mediaImport().attachImportLayers(dialogs, stager, cloud);
    }
    ~MediaImportFileWork() override { stager->waitUntilIdle(); }

    QTemporaryDir root;
    QString sourcePath = root.filePath(u"take.wav"_s);
    QString library = root.filePath(u"Imported"_s);
    std::shared_ptr<FaultInjectingFileOps> ops = std::make_shared<FaultInjectingFileOps>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ImportStager> stager = std::make_shared<ImportStager>(ops, clock);
    std::shared_ptr<FakeCloudFileStatus> cloud = std::make_shared<FakeCloudFileStatus>();
    FakeDialogService dialogs;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
};

} // namespace

// Cancelling a note's import (as a Recycle Bin move or a reload does) ends
// its staging at once while the source's read is stuck, marks the running
// import cancelled, and the copy that finishes later leaves nothing.
TEST_F(MediaImportFileWork, cancellingAnImportEndsItsBlockedStaging) {
    MediaImportState& imports = state->mediaImport();
    const QUuid note = QUuid::createUuid();
    imports.activeAudioImportIDs.insert(note);
    ops->holdOpen(sourcePath);
    bool cancelled = false;
    auto staging = [](QCoro::Task<StagedAudioImport> task, bool& out) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const CancelledError&) {
            out = true;
        }
    }(imports.stageImportedAudio(QFile::encodeName(sourcePath), library, note, imports.audioImportStopToken(note)),
      cancelled);
    for (int i = 0; i < 60'000 && !ops->isOpenHeld(); ++i)
        QThread::msleep(1);
    ASSERT_TRUE(ops->isOpenHeld());

    imports.cancelAudioImport(note);
    runTask(std::move(staging));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(imports.cancelledAudioImportIDs.contains(note));

    ops->releaseHeldOpen();
    stager->waitUntilIdle();
    EXPECT_TRUE(QDir(library).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// The state's notices reach the status line and the dialogs it was given,
// and a batch registered through them defers the alert.
TEST_F(MediaImportFileWork, noticesGoThroughTheAttachedDialogs) {
    MediaImportState& imports = state->mediaImport();
    imports.notifyAudioImportPersistFailure(std::nullopt);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().message, imports.saveFailureNotices()->failureText());

    const QUuid batch = QUuid::createUuid();
    imports.saveFailureNotices()->beginBatch(batch);
    imports.notifyVideoImportPersistFailure(batch);
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(imports.deferredMediaImportBatchFailures.contains(batch));
}

// The launch recovery finds a copy by the names staging gives it.
TEST(MediaImportStagingNames, areTheNamesTheLibraryRecoveryLooksFor) {
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(ImportStaging::partialFileName(id), stagedPartialFileName(id));
    EXPECT_TRUE(ImportStaging::stagedFileName(id, "/in/a.wav")
                    .startsWith(u"audio-import-"_s + id.toString(QUuid::WithoutBraces).toLower()));
}

// A staging asked for after its import was cancelled ends at once.
TEST_F(MediaImportFileWork, aStagingOfACancelledImportDoesNotStart) {
    MediaImportState& imports = state->mediaImport();
    const QUuid note = QUuid::createUuid();
    const std::stop_token stop = imports.audioImportStopToken(note);
    imports.cancelAudioImport(note);
    EXPECT_THROW(runTask(imports.stageImportedAudio(QFile::encodeName(sourcePath), library, note, stop)),
                 CancelledError);
    EXPECT_EQ(ops->openedPaths().size(), 0u);
    EXPECT_EQ(stager->runningCount(), 0);
}
