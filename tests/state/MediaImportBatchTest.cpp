#include "state/import/MediaImportState.h"

#include "StateHarness.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeCloudFileStatus.h"
#include "fakes/platform/FakeDialogService.h"
#include "import/ImportStaging.h"
#include "state/import/ImportSaveFailureNotices.h"
#include "state/import/MediaImportSharedOperations.h"
#include "state/import/StateExternalImports.h"
#include "state/import/StateMediaImportControl.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kBatchSaveFailed = u"Recording could not be saved"_s;
const QString kBatchReconnectText = kBatchSaveFailed + u" — "_s + u"Reconnect the storage folder"_s;

QCoro::Task<> flagBatchDone(QCoro::Task<> task, bool& done) {
    co_await std::move(task);
    done = true;
}

class MediaImportBatch : public ::testing::Test {
protected:
    MediaImportBatch() {
        harness.library.baseDirectory = u"/library"_s;
        // The imports' awaited saves answer at once.
        harness.messageIndex.backgroundSaveResult = true;
        state->completeInitialization();
        runPostedWork();
        imports().attachImportLayers(dialogs, stager, cloud);
        dialogs.clear();
        harness.statusBar.statusTexts.clear();
    }
    ~MediaImportBatch() override { stager->waitUntilIdle(); }

    MediaImportState& imports() { return state->mediaImport(); }

    static QList<QUrl> files(const QStringList& names) {
        QList<QUrl> urls;
        for (const QString& name : names)
            urls.append(QUrl::fromLocalFile(u"/media/"_s + name));
        return urls;
    }

    // Records each file with the batch it was given; a file named in
    // `failing` cannot be saved, as the flows report it.
    MediaImportState::BatchFileImport perFile() {
        return [this](QUrl url, std::optional<QUuid> batch) -> QCoro::Task<void> {
            imported.append(url);
            batchIDs.append(batch);
            registeredWhileImporting.append(batch && imports().activeMediaImportBatches.contains(*batch));
            if (failing.contains(url.fileName()))
                imports().notifyAudioImportPersistFailure(batch);
            if (throwing.contains(url.fileName()))
                throw std::runtime_error("unexpected");
            co_return;
        };
    }

    QStringList batchLines() const {
        QStringList out;
        for (const QString& line : log.lines())
            // The placeholder flows of this build throw, which the batch
            // logs apart; that line is not the batch's own.
            if (line.startsWith(u"[Import] batch"_s) && !line.contains(u" import failed: "_s))
                out.append(line);
        return out;
    }

    std::shared_ptr<FaultInjectingFileOps> ops = std::make_shared<FaultInjectingFileOps>();
    std::shared_ptr<FakeClock> stagingClock = std::make_shared<FakeClock>();
    std::shared_ptr<ImportStager> stager = std::make_shared<ImportStager>(ops, stagingClock);
    std::shared_ptr<FakeCloudFileStatus> cloud = std::make_shared<FakeCloudFileStatus>();
    FakeDialogService dialogs;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    LogCapture log;
    QList<QUrl> imported;
    QList<std::optional<QUuid>> batchIDs;
    QList<bool> registeredWhileImporting;
    QStringList failing;
    QStringList throwing;
};

} // namespace

// A file whose note cannot be saved: the status line says so at once, the
// batch stops before its next file (or after its last) with one alert that
// counts the failed file and every file left, and a batch of one shows the
// bare text.
TEST_F(MediaImportBatch, aFailedSaveStopsTheBatchWithOneAlert) {
    struct Case {
        const char* name;
        QStringList names;
        QString failing;
        qsizetype importedCount;
        int notImported;
    };
    const Case cases[] = {
        {"first of 3", {u"a.wav"_s, u"b.wav"_s, u"c.wav"_s}, u"a.wav"_s, 1, 3},
        {"last of 3", {u"a.wav"_s, u"b.wav"_s, u"c.wav"_s}, u"c.wav"_s, 3, 1},
        {"middle of 3", {u"a.wav"_s, u"b.wav"_s, u"c.wav"_s}, u"b.wav"_s, 2, 2},
        {"only one", {u"a.wav"_s}, u"a.wav"_s, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        imported.clear();
        dialogs.clear();
        harness.statusBar.statusTexts.clear();
        failing = {c.failing};
        const QList<QUrl> urls = files(c.names);

        bool done = false;
        QCoro::Task<> running = flagBatchDone(imports().importMediaBatch(urls, u"drop"_s, std::chrono::milliseconds(200),
                                                                        perFile()),
                                             done);
        ASSERT_TRUE(spinUntil([&] { return dialogs.count() == 1; }));
        EXPECT_FALSE(done) << "the batch returns only once the alert is dismissed";
        EXPECT_EQ(imported, urls.first(c.importedCount));
        EXPECT_EQ(harness.statusBar.statusTexts.value(0), kBatchSaveFailed);
        const QString expected =
            c.names.size() >= 2
                ? kBatchSaveFailed + u"\n\nImport stopped. Files not imported: "_s + QString::number(c.notImported)
                : kBatchSaveFailed;
        EXPECT_EQ(dialogs.last().title, u"Audio import failed"_s);
        EXPECT_EQ(dialogs.last().message, expected);

        QStringList lines;
        for (qsizetype i = 0; i < c.importedCount; ++i)
            lines.append(u"[Import] batch entry=drop %1/%2: %3"_s.arg(i + 1).arg(c.names.size()).arg(c.names.at(i)));
        lines.append(u"[Import] batch entry=drop stopped: storage unavailable or index not saved, not imported=%1"_s
                         .arg(c.notImported));
        EXPECT_EQ(batchLines(), lines);

        dialogs.press(0);
        runTask(std::move(running));
        EXPECT_TRUE(imports().activeMediaImportBatches.isEmpty());
        EXPECT_TRUE(imports().deferredMediaImportBatchFailures.isEmpty());
    }
}

// A library that cannot save stops the batch before its first file: all
// four are counted, the text asks for the folder, nothing is imported.
TEST_F(MediaImportBatch, unavailableStorageStopsBeforeTheFirstFile) {
    harness.library.folderUnreachable = true;
    bool done = false;
    QCoro::Task<> running = flagBatchDone(
        imports().importMediaBatch(files({u"a.wav"_s, u"b.mp4"_s, u"c.wav"_s, u"d.wav"_s}), u"button"_s,
                                   std::chrono::milliseconds(200), perFile()),
        done);
    ASSERT_TRUE(spinUntil([&] { return dialogs.count() == 1; }));
    EXPECT_TRUE(imported.isEmpty());
    EXPECT_EQ(dialogs.last().message, kBatchReconnectText + u"\n\nImport stopped. Files not imported: 4"_s);
    EXPECT_EQ(harness.statusBar.lastStatusText(), kBatchReconnectText);
    EXPECT_EQ(batchLines(),
              QStringList{u"[Import] batch entry=button stopped: storage unavailable or index not saved, not imported=4"_s});
    dialogs.press(0);
    runTask(std::move(running));
    EXPECT_TRUE(imports().activeMediaImportBatches.isEmpty());
}

// The same holds for a library whose folder is not known, or whose index
// must be read again first.
TEST_F(MediaImportBatch, storageCountsAsUnavailableWithoutAFolderOrWithAStaleIndex) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        dialogs.clear();
        imported.clear();
        harness.library.baseDirectory = variant == 0 ? std::nullopt : std::optional<QString>(u"/library"_s);
        harness.library.requiresReload = variant == 1;
        QCoro::Task<> running =
            imports().importMediaBatch(files({u"a.wav"_s}), u"drop"_s, std::chrono::milliseconds(200), perFile());
        ASSERT_TRUE(spinUntil([&] { return dialogs.count() == 1; }));
        EXPECT_EQ(dialogs.last().message, kBatchReconnectText);
        EXPECT_TRUE(imported.isEmpty());
        dialogs.press(0);
        runTask(std::move(running));
    }
}

// Every file gets the batch's own id, registered while it imports and gone
// once the batch ends; each batch has its own.
TEST_F(MediaImportBatch, eachFileImportsInOrderUnderItsBatchID) {
    const QList<QUrl> urls = files({u"a.wav"_s, u"b.mov"_s, u"c.wav"_s});
    runTask(imports().importMediaBatch(urls, u"drop"_s, std::chrono::milliseconds(200), perFile()));
    runTask(imports().importMediaBatch(files({u"d.wav"_s}), u"drop"_s, std::chrono::milliseconds(200), perFile()));
    EXPECT_EQ(imported, urls + files({u"d.wav"_s}));
    ASSERT_EQ(batchIDs.size(), 4);
    ASSERT_TRUE(batchIDs.at(0).has_value());
    EXPECT_EQ(batchIDs.at(1), batchIDs.at(0));
    EXPECT_EQ(batchIDs.at(2), batchIDs.at(0));
    EXPECT_NE(batchIDs.at(3), batchIDs.at(0));
    EXPECT_EQ(registeredWhileImporting, (QList<bool>{true, true, true, true}));
    EXPECT_TRUE(imports().activeMediaImportBatches.isEmpty());
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(batchLines(), (QStringList{u"[Import] batch entry=drop 1/3: a.wav"_s, u"[Import] batch entry=drop 2/3: b.mov"_s,
                                         u"[Import] batch entry=drop 3/3: c.wav"_s, u"[Import] batch entry=drop 1/1: d.wav"_s}));
}

// An empty list imports nothing, logs nothing and leaves no batch behind.
TEST_F(MediaImportBatch, anEmptyListDoesNothing) {
    runTask(imports().importMediaBatch({}, u"drop"_s, std::chrono::milliseconds(200), perFile()));
    EXPECT_TRUE(imported.isEmpty());
    EXPECT_EQ(log.countStartingWith(u"[Import]"_s), 0);
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_TRUE(imports().activeMediaImportBatches.isEmpty());
}

// A file whose import throws past its flow does not end the batch, nor
// leave it registered.
TEST_F(MediaImportBatch, aFileThatThrowsDoesNotEndTheBatch) {
    throwing = {u"a.wav"_s};
    const QList<QUrl> urls = files({u"a.wav"_s, u"b.wav"_s});
    EXPECT_NO_THROW(runTask(imports().importMediaBatch(urls, u"drop"_s, std::chrono::milliseconds(200), perFile())));
    EXPECT_EQ(imported, urls);
    EXPECT_TRUE(imports().activeMediaImportBatches.isEmpty());
    EXPECT_EQ(dialogs.count(), 0);
}

// A file whose turn comes while a recording runs waits, with one line, and
// is imported at the first check after the recording stopped.
TEST_F(MediaImportBatch, waitsWhileARecordingRuns) {
    const QList<QUrl> urls = files({u"a.wav"_s, u"b.wav"_s});
    state->setRecording(true);
    bool done = false;
    QCoro::Task<> running = flagBatchDone(
        imports().importMediaBatch(urls, u"drop"_s, std::chrono::milliseconds(200), perFile()), done);
    for (int i = 0; i < 5; ++i)
        harness.clock.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(imported.isEmpty());
    EXPECT_EQ(batchLines(), QStringList{u"[Import] batch entry=drop waiting for a recording to finish before 1/2"_s});

    state->setRecording(false);
    harness.clock.advance(std::chrono::milliseconds(199));
    EXPECT_TRUE(imported.isEmpty());
    harness.clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(imported, urls);
    EXPECT_EQ(log.countStartingWith(u"[Import] batch entry=drop waiting"_s), 1);
    runTask(std::move(running));
}

// Opened files with the system speech analyser active go to the batch at
// once, whatever the model of ours does.
TEST_F(MediaImportBatch, openedFilesSkipTheModelWaitForTheSystemSpeechAnalyser) {
    state->setActiveBackend(u"appleSpeechTranscriber"_s);
    state->setCanTranscribe(false);
    bool done = false;
    QCoro::Task<> running = flagBatchDone(imports().importExternallyOpenedFiles(files({u"a.wav"_s})), done);
    // The batch starts once the window has had a turn.
    EXPECT_EQ(batchLines(), QStringList{});
    harness.clock.advance(std::chrono::milliseconds(0));
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(log.contains(u"[Import] batch entry=external 1/1: a.wav"_s));
    runTask(std::move(running));
}

// Opened files while the model loads are imported at the first 50 ms check
// after it can transcribe.
TEST_F(MediaImportBatch, openedFilesWaitForTheModel) {
    state->setActiveBackend(u"parakeet"_s);
    state->setCanTranscribe(false);
    state->setModelLoadError(std::nullopt);
    bool done = false;
    QCoro::Task<> running = flagBatchDone(imports().importExternallyOpenedFiles(files({u"a.wav"_s, u"b.wav"_s})), done);
    for (int i = 0; i < 10; ++i)
        harness.clock.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(batchLines(), QStringList{});
    state->setCanTranscribe(true);
    harness.clock.advance(std::chrono::milliseconds(50));
    // The batch then starts once the window has had a turn.
    ASSERT_TRUE(spinUntil([&] {
        harness.clock.advance(std::chrono::milliseconds(0));
        return done;
    }));
    EXPECT_EQ(batchLines().value(0), u"[Import] batch entry=external 1/2: a.wav"_s);
    runTask(std::move(running));
}

// A failed model load drops the opened files with its line, status text and
// alert at once; a later successful load does not bring them back.
TEST_F(MediaImportBatch, openedFilesAfterAFailedLoadAreDropped) {
    state->setActiveBackend(u"parakeet"_s);
    state->setCanTranscribe(false);
    state->setModelLoadError(u"The model file is damaged"_s);
    runTask(imports().importExternallyOpenedFiles(files({u"a.wav"_s, u"b.wav"_s})));
    EXPECT_TRUE(log.contains(u"[VirevidState] Dropping 2 externally opened file(s) — model failed to load"_s));
    EXPECT_EQ(harness.statusBar.lastStatusText(), u"Error: The model file is damaged"_s);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"Transcription error"_s);
    EXPECT_EQ(dialogs.last().message, u"The model file is damaged"_s);
    EXPECT_EQ(dialogs.last().buttons, QStringList{u"OK"_s});
    EXPECT_EQ(dialogs.last().style, AlertSpec::Style::warning);

    state->setModelLoadError(std::nullopt);
    state->setCanTranscribe(true);
    harness.clock.advance(std::chrono::seconds(1));
    runPostedWork();
    EXPECT_EQ(batchLines(), QStringList{});
}

// The program's external imports reach the slice once a state is attached:
// one delivery is one batch "external", its files in order.
TEST_F(MediaImportBatch, externalImportsReachTheBatchOnceAttached) {
    state->setActiveBackend(u"appleSpeechTranscriber"_s);
    StateExternalImports external;
    external.importFiles(files({u"x.wav"_s}), ExternalImportEntry::finder);
    EXPECT_TRUE(log.contains(u"[Import] import skipped reason=import_unavailable count=1 entry=finder"_s));

    external.attach(state.get());
    external.importFiles(files({u"a.wav"_s, u"b.mov"_s, u"c.wav"_s}), ExternalImportEntry::dock);
    harness.clock.advance(std::chrono::milliseconds(0));
    ASSERT_TRUE(spinUntil([&] { return batchLines().size() == 3; }));
    EXPECT_EQ(batchLines(), (QStringList{u"[Import] batch entry=external 1/3: a.wav"_s,
                                         u"[Import] batch entry=external 2/3: b.mov"_s,
                                         u"[Import] batch entry=external 3/3: c.wav"_s}));
    ASSERT_TRUE(spinUntil([&] { return imports().activeMediaImportBatches.isEmpty(); }));
}

// The main window's batch goes through the slice with the window's own
// per-file step.
TEST_F(MediaImportBatch, theControlHandsTheBatchToTheSlice) {
    StateMediaImportControl control(imports());
    EXPECT_TRUE(control.isImportAvailable());
    const QList<QUrl> urls = files({u"a.wav"_s, u"b.wav"_s});
    runTask(control.importMediaBatch(urls, u"button"_s, std::chrono::milliseconds(200), perFile()));
    EXPECT_EQ(imported, urls);
    EXPECT_EQ(batchLines().value(1), u"[Import] batch entry=button 2/2: b.wav"_s);
}

// A name that is no UTF-8 keeps its bytes in the line, percent-encoded.
TEST_F(MediaImportBatch, theLineKeepsTheBytesOfANameThatIsNoUTF8) {
    const QUrl url = fileURLFromFileSystemPath(QByteArray("/media/caf\xe9 r\xc3\xa9union.wav"));
    runTask(imports().importMediaBatch({url}, u"drop"_s, std::chrono::milliseconds(200), perFile()));
    EXPECT_EQ(batchLines(), QStringList{u"[Import] batch entry=drop 1/1: caf%E9 réunion.wav"_s});
    ASSERT_EQ(imported.size(), 1);
    EXPECT_EQ(fileSystemPathOf(imported.at(0)), QByteArray("/media/caf\xe9 r\xc3\xa9union.wav"));
}

// Two deliveries during start-up (2 files, then 1) are kept with a line
// each and become one import of 3 in arrival order once start-up is done;
// the main window comes up.
TEST(MediaImportOpenedFiles, deliveriesDuringStartUpBecomeOneBatch) {
    StateHarness harness;
    auto state = harness.makeState();
    QStringList openedWindows;
    state->openWindowByID = [&](const QString& id) { openedWindows.append(id); };
    const QUrl a = QUrl::fromLocalFile(u"/media/a.wav"_s);
    const QUrl b = QUrl::fromLocalFile(u"/media/b.mp4"_s);
    const QUrl c = QUrl::fromLocalFile(u"/media/c.wav"_s);
    LogCapture log;
    state->openExternalFiles({a, b}, ExternalImportEntry::finder);
    state->openExternalFiles({c}, ExternalImportEntry::finder);
    QStringList stashed;
    for (const QString& line : log.lines())
        if (line.startsWith(u"[VirevidState] Stashed"_s))
            stashed.append(line);
    EXPECT_EQ(stashed, (QStringList{u"[VirevidState] Stashed 2 externally opened file(s) until init completes"_s,
                                    u"[VirevidState] Stashed 1 externally opened file(s) until init completes"_s}));
    runPostedWork();
    EXPECT_TRUE(harness.imports.requests.isEmpty());

    state->completeInitialization();
    runPostedWork();
    ASSERT_EQ(harness.imports.requests.size(), 1);
    EXPECT_EQ(harness.imports.requests.at(0).urls, (QList<QUrl>{a, b, c}));
    EXPECT_EQ(openedWindows, QStringList{u"main"_s});
}
