// One audio file becomes a note: the refusal while recording, the note saved
// before any file work, the cloud placeholder, staging and its failures, the
// staged copy recorded on the note, and the names it gets. The model reports
// a load error, so every import that reaches its transcription ends there
// at once, failed for want of a model.
#include "ImportEndToEndSupport.h"
#include "ImportFlowScene.h"

#include "diagnostics/SupportBreadcrumbs.h"
#include "import/CloudPlaceholderDownload.h"
#include "library/record/MessageAudioReferences.h"
#include "state/import/MediaImportSharedOperations.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"

#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Stage = AudioImportStage;

namespace {

// Set as the load error by the fixture and expected again in the receipt's errorDescription, so
// the text must reach the note unchanged.
const QString kModelError = QStringLiteral("The speech model could not be loaded");

// gtest builds a new fixture for each test, so saves, dialogs and notes start afresh there. Inside
// a test that loops over cases they carry over, and the loop must reset them or count differences.
class AudioImportFlow : public ::testing::Test, public ImportFlowScene {
protected:
    // The scene base is complete before this body runs, so the state can be used here, and the
    // load error stands before a test starts an import.
    AudioImportFlow() { state->setModelLoadError(kModelError); }

    // Runs the import to its end and returns its note, or nullptr when none is left to return. A
    // test that has to act in the middle of an import holds a RunningTask instead.
    std::shared_ptr<Message> import(const QString& path) {
        return runTask(state->mediaImport().importAudioFile(fileURLFromFileSystemPath(QFile::encodeName(path)),
                                                            std::nullopt));
    }
    // Names the missing file in the failure, where the digest comparison alone would just show two
    // unequal values.
    static QByteArray sha256Of(const QString& path) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        return ImportEndToEndSupport::sha256Of(path);
    }

    LogCapture log;
};

} // namespace

// The source is an ordinary file that other tests import, so the running recording is the one
// reason for the refusal. It comes before a note is made or a save is asked for.
TEST_F(AudioImportFlow, isRefusedWhileARecordingRuns) {
    state->setRecording(true);
    const QString source = writeSource(u"take.wav"_s);

    EXPECT_EQ(import(source), nullptr);
    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_EQ(index.saveCount, 0);
    EXPECT_TRUE(log.contains(u"[VirevidState] Rejected audio import — a recording is in progress"_s));
    EXPECT_EQ(harness.statusBar.lastStatusText(), u"Stop the current recording before importing a file."_s);
    // No breadcrumb and no dialog here: this refusal is told in the status bar and the log. A
    // refused first save, by contrast, leaves breadcrumbs and opens a dialog.
    EXPECT_FALSE(harness.settings.contains(QString::fromLatin1(SupportBreadcrumbs::kLastImportRejectionKey)));
    EXPECT_EQ(dialogs.count(), 0);
}

// A local file: saved as a placeholder first, staged byte for byte, recorded
// with its receipt, then handed to the transcription.
TEST_F(AudioImportFlow, savesTheNoteFirstThenStagesAndRecordsTheCopy) {
    // The length is 3,145,728 + 5 = 3,145,733 bytes, so a copy made in blocks of a round size must
    // also carry a short last block. The dot inside the name checks that just ".wav" is cut off.
    const QString source = writeSource(u"in/Interview 2024.05.wav"_s, 3 * 1024 * 1024 + 5);
    const std::shared_ptr<Message> note = import(source);
    ASSERT_TRUE(note);

    // One entry per save, in order, with the stage and the text the note had at that moment. The
    // last one comes from the missing model, after staging has succeeded.
    const std::vector<SavedImportStage> expected{
        {Stage::staging, u"Processing audio..."_s},
        {Stage::staged, u"Transcribing..."_s},
        {Stage::failed, u"Audio import failed"_s},
    };
    // The whole list is compared, so a surplus save fails the test just as a missing one does.
    EXPECT_EQ(index.saved, expected);

    EXPECT_EQ(note->sourceType(), MessageSourceType::imported);
    EXPECT_EQ(note->originalFilename(), u"Interview 2024.05"_s);
    EXPECT_EQ(note->title(), u"Interview 2024.05"_s);
    const AudioImportTransactionReceipt& receipt = *note->audioImportTransaction();
    // The transaction has an identity of its own, and the staged file is named after it, not after
    // the note.
    EXPECT_NE(receipt.transactionID, note->id());
    EXPECT_EQ(receipt.generation, 1u);
    EXPECT_EQ(receipt.failureReason, AudioImportFailureReason::modelUnavailable);
    EXPECT_EQ(receipt.errorDescription, kModelError);
    // The failed transcription does not take the copy away: the receipt still owns it. The
    // assertion also guards the dereferences below.
    ASSERT_TRUE(receipt.ownedMedia);
    const QString stagedName = u"audio-import-"_s + receipt.transactionID.toString(QUuid::WithoutBraces).toLower() +
                               u".wav"_s;
    EXPECT_EQ(receipt.ownedMedia->filename, stagedName);
    EXPECT_EQ(receipt.ownedMedia->byteCount, quint64(3 * 1024 * 1024 + 5));
    EXPECT_EQ(receipt.ownedMedia->sha256.toLatin1(), sha256Of(source));
    EXPECT_EQ(receipt.ownedMedia->sourceFileExtension, u"wav"_s);
    EXPECT_EQ(receipt.ownedMedia->sourceDurationSeconds, 12.5);
    const QString stagedPath = importedFolder + u'/' + stagedName;
    EXPECT_EQ(audioFileURL(*note), QUrl::fromLocalFile(stagedPath));
    // Hashing the source again after the import also shows that it still exists, so it was copied
    // and not moved.
    EXPECT_EQ(sha256Of(stagedPath), sha256Of(source));
    // Exactly one entry: no partial or temporary file stays beside the staged copy.
    EXPECT_EQ(folderEntries(), QStringList{stagedName});
    // An import that ends in failure must still leave the active set and let go of the idle sleep
    // hold; otherwise the machine would be kept awake for work that is over.
    EXPECT_TRUE(state->mediaImport().activeAudioImportIDs.isEmpty());
    EXPECT_FALSE(harness.idleSleepHold.isActive(IdleSystemSleepHold::Source::imports, state.get()));
}

// The cloud road over scripted statuses: a placeholder is fetched first, a
// current file passes the download at once, a refused download fails the note.
TEST_F(AudioImportFlow, takesTheCloudRoadForFilesInACloudFolder) {
    using Status = CloudFileStatus::DownloadStatus;
    // One scripted cloud file: the statuses it is given in order, whether its download is refused,
    // and the full list of saves the import must make.
    struct Case {
        const char* name;
        QList<std::optional<Status>> statuses;
        bool refused;
        std::vector<SavedImportStage> saved;
        Stage finalStage;
    };
    // The final stage is failed in all three rows, but for different causes: the first two reach
    // the transcription and lack a model, the third stops at the download. The saved texts and the
    // failure reason tell them apart.
    const std::vector<Case> cases{
        {"placeholder",
         {Status::notDownloaded, Status::notDownloaded, Status::current},
         false,
         {{Stage::downloading, u"Downloading from iCloud..."_s},
          {Stage::staging, u"Processing audio..."_s},
          {Stage::staged, u"Transcribing..."_s},
          {Stage::failed, u"Audio import failed"_s}},
         Stage::failed},
        {"already current",
         {Status::current},
         false,
         {{Stage::staging, u"Processing audio..."_s},
          {Stage::staged, u"Transcribing..."_s},
          {Stage::failed, u"Audio import failed"_s}},
         Stage::failed},
        {"download refused",
         {Status::notDownloaded},
         true,
         {{Stage::downloading, u"Downloading from iCloud..."_s},
          {Stage::failed, u"The file could not be downloaded from the cloud."_s}},
         Stage::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture. The notes and the recorded saves of the row before are
        // dropped, because the saves are compared as a whole list.
        setLibrary(*state, {});
        index.saved.clear();
        // The folder names are those of iCloud Drive. Sources under plain names in the other tests
        // go through no downloading stage.
        const QString source = writeSource(u"Mobile Documents/com~apple~CloudDocs/"_s + QString::fromLatin1(c.name) +
                                           u".m4a"_s);
        // The fake cloud is told about the file by the same encoded bytes from which the import's
        // URL is made.
        const QByteArray path = QFile::encodeName(source);
        cloud->setStatuses(path, c.statuses);
        cloud->setFile(path, 4096);
        // Set in each row, with a null pointer where nothing is refused, so that a refusal cannot
        // carry over into a row added after it.
        cloud->refuseDownloads(c.refused ? std::make_exception_ptr(std::runtime_error("refused")) : nullptr);
        // The request list is not cleared between rows, so the row's own requests are counted as a
        // difference.
        const int requestsBefore = int(cloud->downloadRequests.size());

        // Started without waiting for its end, since the clock has to be moved on while the
        // download is polling.
        RunningTask<std::shared_ptr<Message>> running(
            state->mediaImport().importAudioFile(fileURLFromFileSystemPath(path), std::nullopt));
        // The download polls on the state's timers.
        ASSERT_TRUE(spinUntil([&] {
            // Each check that finds the task unfinished moves the fake clock by half a second, so
            // the polling delays pass without real waiting.
            if (!running.done())
                harness.clock.advance(std::chrono::milliseconds(500));
            return running.done();
        }));
        // A refused download is written on the note and must not escape from the task as an
        // exception, so this holds for the refused row too.
        ASSERT_FALSE(running.outcome->error);
        const std::shared_ptr<Message> note = *running.outcome->result;
        ASSERT_TRUE(note);
        EXPECT_EQ(index.saved, c.saved);
        EXPECT_EQ(note->audioImportTransaction()->stage, c.finalStage);
        // A request is expected when the first status is not current: one for "placeholder" and
        // "download refused", none for "already current".
        const bool downloads = c.statuses.first() != Status::current;
        EXPECT_EQ(int(cloud->downloadRequests.size()) - requestsBefore, downloads ? 1 : 0);
        if (c.refused) {
            EXPECT_EQ(note->audioImportTransaction()->failureReason, AudioImportFailureReason::cloudDownloadFailed);
            // The download failed before staging began, so there is no copy for the receipt to
            // own.
            EXPECT_FALSE(note->audioImportTransaction()->ownedMedia);
            EXPECT_TRUE(log.countStartingWith(u"Failed to import audio: "_s) > 0);
        } else {
            EXPECT_TRUE(note->audioImportTransaction()->ownedMedia);
        }
    }
}

// The source is good but there is no folder to stage into. The note was saved before that came to
// light, so it stays in the library and carries the failure.
TEST_F(AudioImportFlow, failsTheNoteWhenTheLibraryHasNoImportedAudioFolder) {
    harness.library.audioDirectories.clear();
    const std::shared_ptr<Message> note = import(writeSource(u"take.wav"_s));
    ASSERT_TRUE(note);
    const AudioImportTransactionReceipt& receipt = *note->audioImportTransaction();
    EXPECT_EQ(receipt.stage, Stage::failed);
    EXPECT_EQ(receipt.failureReason, AudioImportFailureReason::stagingFailed);
    EXPECT_EQ(receipt.errorDescription, u"Storage directory is not available"_s);
    // A staging failure puts its description after the colon, while a missing model leaves the
    // bare "Audio import failed" as the text.
    EXPECT_EQ(note->text(), u"Audio import failed: Storage directory is not available"_s);
    EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_TRUE(folderEntries().isEmpty());
}

// The file exists and has a length of 0, so its emptiness is what staging refuses. The reason is
// the same stagingFailed as for a missing folder; the description makes the difference.
TEST_F(AudioImportFlow, failsTheNoteWhenStagingRefusesTheSource) {
    const QString empty = writeSource(u"empty.wav"_s, 0);
    const std::shared_ptr<Message> note = import(empty);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->audioImportTransaction()->failureReason, AudioImportFailureReason::stagingFailed);
    EXPECT_EQ(note->text(), u"Audio import failed: The selected audio file is empty"_s);
    EXPECT_TRUE(folderEntries().isEmpty());
}

// The first save is refused: the note goes again, support learns why, and
// the user is told; no file was touched.
TEST_F(AudioImportFlow, aRefusedFirstSaveLeavesNoNote) {
    // Saves are numbered from 1, and 1 is the one that stores the placeholder note.
    index.refusedSaves = {1};
    const QString source = writeSource(u"take.wav"_s);
    EXPECT_EQ(import(source), nullptr);

    EXPECT_TRUE(state->messages().isEmpty());
    EXPECT_TRUE(log.contains(
        u"[Import] rejected reason=persist_failed entry=audio — messages.json could not be saved; placeholder removed"_s));
    EXPECT_EQ(harness.settings.value(QString::fromLatin1(SupportBreadcrumbs::kLastImportRejectionKey)).toString(),
              u"persist_failed"_s);
    // The rejection and the failed save each leave a value and a time of their own, four keys in
    // all. The stream output names the key that is missing.
    for (const char* key : {SupportBreadcrumbs::kLastImportRejectionAtKey, SupportBreadcrumbs::kLastImportPersistFailureKey,
                            SupportBreadcrumbs::kLastImportPersistFailureAtKey})
        EXPECT_TRUE(harness.settings.contains(QString::fromLatin1(key))) << key;
    // The summary is asked for again here and must equal the stored one, which works because the
    // library's state has not changed since the refusal.
    EXPECT_EQ(harness.settings.value(QString::fromLatin1(SupportBreadcrumbs::kLastImportPersistFailureKey)).toString(),
              state->mediaImport().currentLibraryStatusSummary());
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(state->mediaImport().activeAudioImportIDs.isEmpty());
    EXPECT_TRUE(ops->openedPaths().empty());
    EXPECT_TRUE(folderEntries().isEmpty());
}

// The first save fails for a full disk: the window and the caller both
// learn that it was the disk, not the library folder.
TEST_F(AudioImportFlow, aFirstSaveOnAFullDiskSaysTheDiskIsFull) {
    index.refusedSaves = {1};
    index.outOfSpace = true;
    // Starts with a value this import must not give, so the check below proves that the import
    // wrote to it.
    AudioImportRefusal refusal = AudioImportRefusal::recordingInProgress;
    const QString source = writeSource(u"take.wav"_s);
    EXPECT_EQ(runTask(state->mediaImport().importAudioFile(fileURLFromFileSystemPath(QFile::encodeName(source)),
                                                           std::nullopt, &refusal)),
              nullptr);

    const QString diskFull = u"The disk is full, so the imported file could not be saved. Free some space and try again."_s;
    EXPECT_EQ(refusal, AudioImportRefusal::diskFull);
    EXPECT_TRUE(state->messages().isEmpty());
    // Stops the test if there is no dialog, because the lines below read the last one.
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"Audio import failed"_s);
    EXPECT_EQ(dialogs.last().message, diskFull);
    EXPECT_EQ(harness.statusBar.lastStatusText(), diskFull);

    // Another failure is not the disk's.
    index.outOfSpace = false;
    // The count runs on across imports and includes refused saves: the first import used up save
    // 1, so the first save of this one is number 2. The refusal still holds diskFull from before,
    // so notSaved must have been written anew.
    index.refusedSaves = {2};
    EXPECT_EQ(runTask(state->mediaImport().importAudioFile(fileURLFromFileSystemPath(QFile::encodeName(source)),
                                                           std::nullopt, &refusal)),
              nullptr);
    EXPECT_EQ(refusal, AudioImportRefusal::notSaved);
    EXPECT_EQ(dialogs.last().message, u"Recording could not be saved"_s);
}

// The note is deleted while its source is still being read: the copy that
// staging finishes afterwards is removed, and nothing comes back.
TEST_F(AudioImportFlow, aNoteDeletedDuringStagingLosesItsCopy) {
    const QString source = writeSource(u"take.wav"_s);
    // Has to be in place before the import starts, or the source could be opened and copied before
    // the note is gone.
    ops->holdOpen(source);
    RunningTask<std::shared_ptr<Message>> running(
        state->mediaImport().importAudioFile(fileURLFromFileSystemPath(QFile::encodeName(source)), std::nullopt));
    // Once the open is held, the first save is over and staging has begun. Deleting the note
    // earlier would test another path, the one where the first save is still awaited.
    ASSERT_TRUE(spinUntil([&] { return ops->isOpenHeld(); }));
    ASSERT_EQ(state->messages().size(), 1);
    setLibrary(*state, {});

    // The copy can go on from here, though its note is gone; the import must notice that after
    // staging and clean up.
    ops->releaseHeldOpen();
    ASSERT_TRUE(spinUntil([&] { return running.done(); }));
    // A vanished note is an ordinary end: the task gives nullptr and no exception.
    ASSERT_FALSE(running.outcome->error);
    EXPECT_EQ(*running.outcome->result, nullptr);
    EXPECT_TRUE(folderEntries().isEmpty());
    EXPECT_TRUE(state->mediaImport().activeAudioImportIDs.isEmpty());
}

// A cancel (a Recycle Bin move or a reload) while the read is stuck ends the
// import at once; the copy that completes later is removed.
TEST_F(AudioImportFlow, aCancelDuringABlockedStagingEndsTheImport) {
    const QString source = writeSource(u"take.wav"_s);
    ops->holdOpen(source);
    RunningTask<std::shared_ptr<Message>> running(
        state->mediaImport().importAudioFile(fileURLFromFileSystemPath(QFile::encodeName(source)), std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return ops->isOpenHeld(); }));
    // The id is taken from the list because the task has not returned its note yet.
    const QUuid id = state->messages().constFirst()->id();
    state->mediaImport().cancelAudioImport(id);
    // The open is still held at this point, so the import ends without waiting for the blocked
    // read.
    ASSERT_TRUE(spinUntil([&] { return running.done(); }));
    EXPECT_EQ(*running.outcome->result, nullptr);
    // The cancel is not recorded as a failure: the note keeps the stage of its last save.
    EXPECT_EQ(state->messages().constFirst()->audioImportTransaction()->stage, Stage::staging);

    // The order matters: the held open is released first so that the stager can finish, and the
    // folder is looked at once it is idle. Looked at sooner, it could be empty just because the
    // late copy had not arrived.
    ops->releaseHeldOpen();
    stager->waitUntilIdle();
    EXPECT_TRUE(folderEntries().isEmpty());
    EXPECT_FALSE(log.countStartingWith(u"Failed to import audio: "_s) > 0);
}

TEST_F(AudioImportFlow, goesOnWithoutADurationItCannotMeasure) {
    // An unknown length is kept as no value, not as 0, and does not stop the import.
    probe.answer = std::nullopt;
    const std::shared_ptr<Message> note = import(writeSource(u"take.wav"_s));
    ASSERT_TRUE(note && note->audioImportTransaction()->ownedMedia);
    EXPECT_EQ(note->audioImportTransaction()->ownedMedia->sourceDurationSeconds, std::nullopt);
    // The second save is the one after staging, so the import got past the measurement to the
    // transcription.
    EXPECT_EQ(index.saved.at(1), (SavedImportStage{Stage::staged, u"Transcribing..."_s}));
}

// The staged copy is recorded but its save is refused: the note stays as it
// was saved, without audio, and the copy goes.
TEST_F(AudioImportFlow, aRefusedSaveOfTheStagedCopyRemovesIt) {
    // Save 1 stores the placeholder and save 2 the staged copy, so the refusal falls after the
    // file has been copied.
    index.refusedSaves = {2};
    const std::shared_ptr<Message> result = import(writeSource(u"take.wav"_s));
    // The caller gets nullptr although the note is still in the list, so a null result does not
    // mean that the library is unchanged.
    EXPECT_EQ(result, nullptr);
    ASSERT_EQ(state->messages().size(), 1);
    const std::shared_ptr<Message> note = state->messages().constFirst();
    // Stage and text are back at the values of save 1, which is what the index holds, and the
    // audio link is gone because the file it would name is removed.
    EXPECT_EQ(note->audioImportTransaction()->stage, Stage::staging);
    EXPECT_EQ(note->text(), u"Processing audio..."_s);
    EXPECT_EQ(note->audioFileURLString(), std::nullopt);
    EXPECT_TRUE(folderEntries().isEmpty());
    EXPECT_TRUE(state->mediaImport().activeAudioImportIDs.isEmpty());
}

// The original name keeps its blanks and loses one extension; the title is that name trimmed; the
// extension is kept in lower case.
TEST_F(AudioImportFlow, namesTheNoteAfterItsFileWithTheExtensionRemovedOnce) {
    struct Case {
        QString file;
        QString originalFilename;
        // No value when nothing is left after trimming, so the note gets no title made of blanks.
        std::optional<QString> title;
        QString extension;
    };
    // Cutting twice would turn the first name into "Interview 2024". From "  Call notes .M4A" the
    // cut leaves "  Call notes ", trimmed to "Call notes", with "m4a". In "   .wav" three blanks
    // stand before the dot, so it has an extension; in ".hidden" the dot comes first and belongs
    // to the name.
    const std::vector<Case> cases{
        {u"Interview 2024.05.mp3"_s, u"Interview 2024.05"_s, u"Interview 2024.05"_s, u"mp3"_s},
        {u"  Call notes .M4A"_s, u"  Call notes "_s, u"Call notes"_s, u"m4a"_s},
        {u"   .wav"_s, u"   "_s, std::nullopt, u"wav"_s},
        {u"noextension"_s, u"noextension"_s, u"noextension"_s, QString()},
        {u".hidden"_s, u".hidden"_s, u".hidden"_s, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Notes of earlier rows stay in the library; the checks look at the returned note, so no
        // reset is needed.
        const std::shared_ptr<Message> note = import(writeSource(u"names/"_s + c.file));
        ASSERT_TRUE(note && note->audioImportTransaction()->ownedMedia);
        EXPECT_EQ(note->originalFilename(), c.originalFilename);
        EXPECT_EQ(note->title(), c.title);
        EXPECT_EQ(note->audioImportTransaction()->ownedMedia->sourceFileExtension, c.extension);
        const QString stagedName = note->audioImportTransaction()->ownedMedia->filename;
        // The staged file's own name must carry the extension too, and have none where the source
        // had none.
        EXPECT_EQ(QFileInfo(stagedName).suffix().toLower(), c.extension);
    }
}

// A name that is no UTF-8 is opened by its own bytes.
TEST_F(AudioImportFlow, importsAFileWhoseNameIsNoUtf8) {
    // The byte e9 announces a longer UTF-8 sequence, but "-" follows, so the name is invalid. It
    // is kept as bytes throughout because a QString could not be relied on to give the same byte
    // back.
    const QByteArray name = QFile::encodeName(root.path()) + "/caf\xe9-take.wav";
    {
        // Made with the system call, which takes the raw bytes, while writeSource takes a QString.
        // O_EXCL makes a leftover file of that name an error.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "RIFFdata", 8), 8);
        ::close(fd);
    }
    const std::shared_ptr<Message> note =
        runTask(state->mediaImport().importAudioFile(fileURLFromFileSystemPath(name), std::nullopt));
    ASSERT_TRUE(note && note->audioImportTransaction()->ownedMedia);
    // The 8 bytes written above. They are no complete WAV file, yet they are staged: staging does
    // not check the audio format.
    EXPECT_EQ(note->audioImportTransaction()->ownedMedia->byteCount, 8u);
    ::unlink(name.constData());
}

// The same file twice, side by side: two notes, each with its own copy.
TEST_F(AudioImportFlow, theSameFileTwiceGivesTwoNotesWithTheirOwnCopies) {
    const QString source = writeSource(u"take.wav"_s);
    const QUrl url = fileURLFromFileSystemPath(QFile::encodeName(source));
    RunningTask<std::shared_ptr<Message>> first(state->mediaImport().importAudioFile(url, std::nullopt));
    // Started before the first is waited for, so both imports can be under way together.
    RunningTask<std::shared_ptr<Message>> second(state->mediaImport().importAudioFile(url, std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return first.done() && second.done(); }));
    const std::shared_ptr<Message> a = *first.outcome->result;
    const std::shared_ptr<Message> b = *second.outcome->result;
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id(), b->id());
    const OwnedAudioImportReceipt& ownedA = *a->audioImportTransaction()->ownedMedia;
    const OwnedAudioImportReceipt& ownedB = *b->audioImportTransaction()->ownedMedia;
    EXPECT_NE(ownedA.filename, ownedB.filename);
    EXPECT_TRUE(ownedA.filename.contains(a->audioImportTransaction()->transactionID.toString(QUuid::WithoutBraces).toLower()));
    EXPECT_TRUE(ownedB.filename.contains(b->audioImportTransaction()->transactionID.toString(QUuid::WithoutBraces).toLower()));
    // Equal digests under different file names: equal content is not merged into one file, so each
    // note has a copy of its own.
    EXPECT_EQ(ownedA.sha256, ownedB.sha256);
    EXPECT_EQ(folderEntries().size(), 2);
}

// Every save of the import is awaited, so the window stays free while the
// index is written: each step waits for the save before it, and the file is
// not touched before the note's first save has answered.
TEST_F(AudioImportFlow, eachStepWaitsForTheAwaitedSaveBeforeIt) {
    // With this set, a save stays pending until answerHeldSave is called, which lets the test stop
    // the import at each save in turn.
    index.holdAwaitedSaves = true;
    const QString source = writeSource(u"take.wav"_s);
    RunningTask<std::shared_ptr<Message>> running(
        state->mediaImport().importAudioFile(fileURLFromFileSystemPath(QFile::encodeName(source)), std::nullopt));

    // Checked without spinning: starting the task already carries it to its first save, with the
    // note in the list.
    ASSERT_EQ(index.heldSaves.size(), 1u);
    ASSERT_EQ(state->messages().size(), 1);
    EXPECT_TRUE(ops->openedPaths().empty());
    EXPECT_FALSE(running.done());

    ASSERT_TRUE(index.answerHeldSave());
    ASSERT_TRUE(spinUntil([&] { return index.heldSaves.size() == 1; }));
    // A save shows up in the list when it is asked for, not when it is answered, so the held one
    // can be inspected.
    EXPECT_EQ(index.saved.back(), (SavedImportStage{Stage::staged, u"Transcribing..."_s}));
    EXPECT_FALSE(running.done());

    ASSERT_TRUE(index.answerHeldSave());
    ASSERT_TRUE(spinUntil([&] { return index.heldSaves.size() == 1; }));
    EXPECT_EQ(index.saved.back().stage, Stage::failed);
    // Even the save that records the failure is awaited before the import counts as done.
    EXPECT_FALSE(running.done());
    ASSERT_TRUE(index.answerHeldSave());
    ASSERT_TRUE(spinUntil([&] { return running.done(); }));
    // Staging, staged and failed, one save each.
    EXPECT_EQ(index.saveCount, 3);
}

// The note leaves the list while its first save is awaited: nothing is
// staged once the save answers, whatever it answers.
TEST_F(AudioImportFlow, aNoteRemovedWhileItsFirstSaveIsAwaitedIsNeverStaged) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "saved");
        index.holdAwaitedSaves = true;
        // Refuses by a switch and not by number, since the save count runs on from the first round
        // into the second.
        index.refuseAll = refused;
        const QString source = writeSource(u"take.wav"_s);
        RunningTask<std::shared_ptr<Message>> running(
            state->mediaImport().importAudioFile(fileURLFromFileSystemPath(QFile::encodeName(source)), std::nullopt));
        ASSERT_EQ(index.heldSaves.size(), 1u);
        // The note goes while the save is pending, so the import has to look for it again after
        // the answer.
        setLibrary(*state, {});

        ASSERT_TRUE(index.answerHeldSave());
        ASSERT_TRUE(spinUntil([&] { return running.done(); }));
        EXPECT_EQ(*running.outcome->result, nullptr);
        EXPECT_TRUE(state->messages().isEmpty());
        EXPECT_TRUE(ops->openedPaths().empty());
        EXPECT_TRUE(folderEntries().isEmpty());
        EXPECT_TRUE(state->mediaImport().activeAudioImportIDs.isEmpty());
        // The count runs over both rounds: 0 after the accepted save, 1 after the refused one. The
        // user hears of the refused save even though the note is already gone.
        EXPECT_EQ(dialogs.count(), refused ? 1 : 0);
    }
}
