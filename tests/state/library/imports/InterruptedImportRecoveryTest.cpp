/*
 * Exercises the repairs for work that a dead process left half done: audio imports, video imports,
 * re-transcriptions and meetings. Tests build notes in the state such a process leaves behind,
 * write them as the index, load that index and run one repair. Loading creates separate note
 * objects, so results are read through listed() for memory and onDisk() for the saved index. Audio
 * imports without a recorded staged copy may be verified in the background, and those tests spin
 * the event loop before they look. Several tests run a repair twice, since a second run must
 * change nothing.
 */
#include "state/library/imports/InterruptedImportRecovery.h"

#include "core/StoredJson.h"
#include "ImportLibraryFixture.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"
#include "support/PrintTo.h"

#include <QCryptographicHash>
#include <QThreadPool>

#include "library/receipts/ASRRouteReceipt.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The working text of an import. A video note without a recovery state is recognised as
// interrupted by text like this, so the wording matters to the repair.
const QString kImportProcessingAudio = u"Processing audio..."_s;

// Text and raw text start out equal. Tests that need a committed transcript behind a placeholder
// replace the text alone afterwards.
std::shared_ptr<Message> makeImportNote(MessageSourceType source, const QString& text) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1'767'261'600.0, source,
                                          u"interview.m4a"_s);
    note->setText(text);
    note->setRawText(text);
    return note;
}

class InterruptedImportRecoveryTest : public ImportLibraryTest {
protected:
    QString imported(const QString& name) const { return importedFolder() + u'/' + name; }
    double now() const { return fixture.clock.nowSeconds(); }

    // An audio import that was staging or transcribing when the process ended.
    std::shared_ptr<Message> audioImport(AudioImportStage stage, std::optional<OwnedAudioImportReceipt> owned = {}) {
        std::shared_ptr<Message> note = makeImportNote(MessageSourceType::imported, kImportProcessingAudio);
        AudioImportTransactionReceipt receipt = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 100);
        // Distinct starting values for expectMovedTo: a repair must raise the revision from 5 to 6
        // and leave the generation at 2.
        receipt.generation = 2;
        receipt.revision = 5;
        receipt.stage = stage;
        receipt.ownedMedia = std::move(owned);
        note->setAudioImportTransaction(receipt);
        return note;
    }
    // The byte count fits the 5-byte content "audio" that tests write, but the digest is made up.
    // The import with such a receipt is still expected to become recoverable, so that path does
    // not compare digests.
    static OwnedAudioImportReceipt ownedCopy(const QString& filename) {
        OwnedAudioImportReceipt owned;
        owned.filename = filename;
        owned.byteCount = 5;
        owned.sha256 = QString(64, u'a');
        owned.stagedAt = 100;
        return owned;
    }
    std::shared_ptr<Message> videoImport(const QString& text, std::optional<VideoImportRecoveryState> recovery) {
        std::shared_ptr<Message> note = makeImportNote(MessageSourceType::imported, text);
        note->setOriginalVideoURLString(u"file:///home/someone/Videos/talk.mp4"_s);
        note->setVideoImportRecoveryState(recovery);
        // The edit, translation, timestamps and subtitle flag are filled in so that the repair has
        // something to clear.
        note->setEditedText(u"an edit"_s);
        note->setTranslatedText(u"une traduction"_s);
        note->setTimestampedText(u"[00:00] words"_s);
        note->setHasSubtitleEditorEdits(true);
        return note;
    }
    // A meeting whose audio and, when asked, manifest lie in its session folder.
    std::shared_ptr<Message> meeting(const QString& rawText, bool withManifest = true) {
        // The visible text is the placeholder, while the raw text passed in is what was committed
        // before the re-transcription. Restoring a meeting means choosing between the two with the
        // manifest's help.
        std::shared_ptr<Message> note = makeImportNote(MessageSourceType::meeting, u"Transcribing..."_s);
        note->setRawText(rawText);
        const QUuid session = QUuid::createUuid();
        note->setMeetingSessionID(session);
        const QString folder = library() + u"/Audio/Meetings/"_s + StoredJson::uuidText(session);
        // The audio file also fixes where the manifest is looked for, so it is written even for a
        // meeting without a manifest.
        writeFile(folder + u"/combined.m4a"_s, "audio");
        if (withManifest)
            writeFile(folder + u"/manifest.json"_s, "{}");
        setAudioFileURL(*note, QUrl::fromLocalFile(folder + u"/combined.m4a"_s), false, fixture.clock);
        return note;
    }
    // Works out the manifest's path from the folder of the note's audio. The note must have an
    // audio URL, because the optional is dereferenced unchecked.
    static QString manifestOf(const Message& note) {
        return QFileInfo(mediaPathOf(*audioFileURL(note))).path() + u"/manifest.json"_s;
    }

    // Both the list lookup and the receipt are dereferenced unchecked, so the id must belong to a
    // loaded note that carries a receipt.
    const AudioImportTransactionReceipt& receiptOf(const QUuid& id) const {
        return *listed(id)->audioImportTransaction();
    }
    // Checks a finished repair of an audio import in memory and in the saved index. It relies on
    // the revision and generation that audioImport() sets, so it fits only notes made there.
    void expectMovedTo(const QUuid& id, AudioImportStage stage, AudioImportFailureReason reason) const {
        const AudioImportTransactionReceipt& receipt = receiptOf(id);
        EXPECT_EQ(receipt.stage, stage);
        EXPECT_EQ(receipt.failureReason, reason);
        // Exactly one step from 5. A repair that wrote the receipt twice would show 7.
        EXPECT_EQ(receipt.revision, 6u);
        EXPECT_EQ(receipt.generation, 2u);
        EXPECT_EQ(receipt.stageStartedAt, now());
        EXPECT_EQ(receipt.lastHeartbeatAt, now());
        EXPECT_EQ(receipt.errorDescription, std::nullopt);
        // The index is read from disk again, so a repair that changed the note in memory but did
        // not save it fails here.
        const std::shared_ptr<Message> saved = onDisk(id);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->audioImportTransaction(), listed(id)->audioImportTransaction());
        EXPECT_EQ(saved->text(), listed(id)->text());
    }
    // Hidden files are included because the partial copies have names that begin with a dot. A
    // folder that does not exist gives an empty list.
    QStringList quarantined() const {
        return QDir(quarantineFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // What every run of a repair leaves: the index on disk and the folder.
    QByteArray snapshotOfLibrary() const {
        QByteArray all = indexBytes();
        for (const QString& name :
             QDir(importedFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
            all += name.toUtf8() + '\n';
        for (const QString& name : quarantined())
            all += name.toUtf8() + '\n';
        return all;
    }

    // Takes references to the state, storage and probe of the base fixture, so those must exist
    // first; base members are constructed before this one.
    InterruptedImportRecovery recovery{context(), probe};
};

} // namespace

TEST_F(InterruptedImportRecoveryTest, anImportWhoseStagedCopyIsThereBecomesRecoverable) {
    const std::shared_ptr<Message> note = audioImport(AudioImportStage::transcribing, ownedCopy(u"staged.m4a"_s));
    writeFile(imported(u"staged.m4a"_s), "audio");
    loadLibrary({note});

    recovery.recoverInterruptedAudioImports();

    expectMovedTo(note->id(), AudioImportStage::recoverableInterrupted, AudioImportFailureReason::processInterrupted);
    // The receipt of the staged copy must survive the move to the new stage, as it still tells
    // which file belongs to the import.
    EXPECT_EQ(receiptOf(note->id()).ownedMedia, ownedCopy(u"staged.m4a"_s));
    EXPECT_EQ(listed(note->id())->text(), u"Audio import did not finish"_s);
    EXPECT_EQ(listed(note->id())->rawText(), u"Audio import did not finish"_s);
    // The note was built without an audio URL, so this one was attached by the recovery.
    ASSERT_TRUE(audioFileURL(*listed(note->id())));
    EXPECT_EQ(mediaPathOf(*audioFileURL(*listed(note->id()))), imported(u"staged.m4a"_s));

    // A recoverable import is no longer in flight. A second run that took it up again would raise
    // the revision and change the index bytes.
    const QByteArray before = snapshotOfLibrary();
    recovery.recoverInterruptedAudioImports();
    EXPECT_EQ(snapshotOfLibrary(), before);
}

// An Imported folder moved to another disk and linked back: staged copies
// there are found and attached; partial copies there are left where they are.
TEST_F(InterruptedImportRecoveryTest, anImportedFolderLinkedToAnotherDiskIsStillRepaired) {
    const QString otherDisk = fixture.root.path() + u"/other-disk/Imported"_s;
    ASSERT_TRUE(QDir().mkpath(otherDisk));
    // The fixture's constructor has already created this folder, and a link cannot be made where a
    // directory stands.
    ASSERT_TRUE(QDir(importedFolder()).removeRecursively());
    ASSERT_EQ(::symlink(QFile::encodeName(otherDisk).constData(), QFile::encodeName(importedFolder()).constData()), 0);
    const std::shared_ptr<Message> staged = audioImport(AudioImportStage::transcribing, ownedCopy(u"staged.m4a"_s));
    writeFile(otherDisk + u"/staged.m4a"_s, "audio");
    const std::shared_ptr<Message> halfCopied = audioImport(AudioImportStage::staging);
    const QString partial = otherDisk + u"/.audio-import-"_s
                            + StoredJson::uuidFileNameText(halfCopied->audioImportTransaction()->transactionID)
                            + u".partial"_s;
    writeFile(partial, "half a copy");
    loadLibrary({staged, halfCopied});

    recovery.recoverInterruptedAudioImports();

    expectMovedTo(staged->id(), AudioImportStage::recoverableInterrupted, AudioImportFailureReason::processInterrupted);
    ASSERT_TRUE(audioFileURL(*listed(staged->id())));
    // The note keeps the path through the library folder, not the resolved path on the other disk.
    EXPECT_EQ(mediaPathOf(*audioFileURL(*listed(staged->id()))), imported(u"staged.m4a"_s));
    // The import fails in the same way whether or not its partial copy could be moved; the note's
    // outcome does not wait for the quarantine.
    expectMovedTo(halfCopied->id(), AudioImportStage::failed, AudioImportFailureReason::stagedMediaMissing);
    EXPECT_EQ(readFile(partial), QByteArray("half a copy")) << "nothing outside the library folder is moved";
}

// Only a staged copy that is the library's own counts: a name leading out
// of the folder, or a link to a file elsewhere, is never attached.
TEST_F(InterruptedImportRecoveryTest, anImportWhoseStagedCopyIsGoneOrNotOursFails) {
    const QString elsewhere = fixture.root.path() + u"/elsewhere.m4a"_s;
    writeFile(elsewhere, "not ours");
    // The link sits inside the folder under a plain name and its target exists, so neither a check
    // of the name nor one for existence would turn it away.
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                        QFile::encodeName(imported(u"linked.m4a"_s)).constData()),
              0);
    const std::shared_ptr<Message> gone = audioImport(AudioImportStage::staged, ownedCopy(u"staged.m4a"_s));
    const std::shared_ptr<Message> outward =
        audioImport(AudioImportStage::waitingForModel, ownedCopy(u"../../../../../elsewhere.m4a"_s));
    const std::shared_ptr<Message> linked = audioImport(AudioImportStage::transcribing, ownedCopy(u"linked.m4a"_s));
    loadLibrary({gone, outward, linked});

    recovery.recoverInterruptedAudioImports();

    // Three different causes, a missing file, a name that climbs out and a link, must all end in
    // the same failure with no audio attached.
    for (const std::shared_ptr<Message>& note : {gone, outward, linked}) {
        SCOPED_TRACE(note->audioImportTransaction()->ownedMedia->filename.toStdString());
        expectMovedTo(note->id(), AudioImportStage::failed, AudioImportFailureReason::stagedMediaMissing);
        EXPECT_EQ(listed(note->id())->text(), u"Imported audio is missing"_s);
        EXPECT_FALSE(audioFileURL(*listed(note->id())).has_value());
    }
    // The foreign file must also stay as it was: refusing it does not mean moving or deleting it.
    EXPECT_EQ(readFile(elsewhere), QByteArray("not ours"));
}

// The import stopped while it copied: only the hidden partial copy exists.
TEST_F(InterruptedImportRecoveryTest, aHalfCopiedImportFailsAndItsPartialCopyIsQuarantined) {
    const std::shared_ptr<Message> note = audioImport(AudioImportStage::staging);
    const QUuid transaction = note->audioImportTransaction()->transactionID;
    // Named after the transaction, not the note, and with the leading dot that marks a copy still
    // being written. Finished staged copies carry the same stem without the dot.
    const QString partial = imported(u".audio-import-"_s + StoredJson::uuidFileNameText(transaction) + u".partial"_s);
    writeFile(partial, "half a copy");
    loadLibrary({note});

    recovery.recoverInterruptedAudioImports();

    expectMovedTo(note->id(), AudioImportStage::failed, AudioImportFailureReason::stagedMediaMissing);
    EXPECT_EQ(listed(note->id())->text(), u"Imported audio is missing"_s);
    EXPECT_EQ(listed(note->id())->rawText(), u"Imported audio is missing"_s);
    EXPECT_FALSE(exists(partial));
    ASSERT_EQ(quarantined().size(), 1);
    // The quarantined name begins with the transaction id and a dash, so the file can still be
    // traced to its import.
    EXPECT_TRUE(quarantined().first().startsWith(StoredJson::uuidFileNameText(transaction) + u'-'));

    // The second run finds an ended import and no partial copy, so nothing may be added to the
    // quarantine or saved.
    const QByteArray before = snapshotOfLibrary();
    recovery.recoverInterruptedAudioImports();
    EXPECT_EQ(snapshotOfLibrary(), before);
}

TEST_F(InterruptedImportRecoveryTest, oneVisibleStagedCopyIsVerifiedBeforeTheNoteChanges) {
    const std::shared_ptr<Message> note = audioImport(AudioImportStage::staging);
    const QString stem = u"audio-import-"_s + StoredJson::uuidFileNameText(note->audioImportTransaction()->transactionID);
    const QByteArray bytes("the whole staged copy");
    writeFile(imported(stem + u".m4a"_s), bytes);
    loadLibrary({note});
    // A copy of the receipt as it was loaded, to compare with while the verification is held.
    const AudioImportTransactionReceipt before = *note->audioImportTransaction();

    // The verification stops at its open of the copy: one that has already
    // ended when the recovery awaits it would resume within the call.
    fixture.fileOps.holdOpen(imported(stem + u".m4a"_s));
    recovery.recoverInterruptedAudioImports();
    // Waits until the verification has really reached its open. Without this, the checks that
    // follow could pass simply because it had not started.
    ASSERT_TRUE(spinUntil([&] { return fixture.fileOps.isOpenHeld(); }));
    EXPECT_EQ(receiptOf(note->id()), before) << "nothing changes until the verification ends";
    EXPECT_EQ(listed(note->id())->text(), kImportProcessingAudio);
    fixture.fileOps.releaseHeldOpen();

    // The outcome arrives through the event loop, so the test spins until the stage has left the
    // in-flight ones.
    ASSERT_TRUE(spinUntil([&] { return !audioImportStageIsInFlight(receiptOf(note->id()).stage); }));
    expectMovedTo(note->id(), AudioImportStage::recoverableInterrupted, AudioImportFailureReason::processInterrupted);
    // The receipt had no staged copy recorded. Name, size and digest are all taken from the file
    // found: 21 bytes and the SHA-256 of exactly that content.
    const std::optional<OwnedAudioImportReceipt>& owned = receiptOf(note->id()).ownedMedia;
    ASSERT_TRUE(owned.has_value());
    EXPECT_EQ(owned->filename, stem + u".m4a"_s);
    EXPECT_EQ(owned->byteCount, quint64(bytes.size()));
    EXPECT_EQ(owned->sha256,
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(listed(note->id())->text(), u"Audio import did not finish"_s);
    ASSERT_TRUE(audioFileURL(*listed(note->id())));
    // Compares the resolved files, so a different spelling of the same path does not fail the
    // test.
    EXPECT_EQ(QFileInfo(mediaPathOf(*audioFileURL(*listed(note->id())))).canonicalFilePath(),
              QFileInfo(imported(stem + u".m4a"_s)).canonicalFilePath());
}

TEST_F(InterruptedImportRecoveryTest, noneOrSeveralVisibleCopiesFailAtOnce) {
    // Two files share the stem and differ in their extension, so it cannot be told which is the
    // staged copy; the import fails and neither is picked.
    const std::shared_ptr<Message> twice = audioImport(AudioImportStage::staging);
    const QString twiceStem = u"audio-import-"_s + StoredJson::uuidFileNameText(twice->audioImportTransaction()->transactionID);
    writeFile(imported(twiceStem + u".m4a"_s), "one");
    writeFile(imported(twiceStem + u".wav"_s), "two");
    const std::shared_ptr<Message> none = audioImport(AudioImportStage::downloading);
    // Only the stem itself or the stem and a dot name a staged copy.
    const QString noneStem = u"audio-import-"_s + StoredJson::uuidFileNameText(none->audioImportTransaction()->transactionID);
    writeFile(imported(noneStem + u"-old.m4a"_s), "other");
    loadLibrary({twice, none});

    recovery.recoverInterruptedAudioImports();

    // There is no spinning before these checks: with no single candidate there is nothing to
    // verify, and the notes must have failed by the time the call returns.
    for (const std::shared_ptr<Message>& note : {twice, none}) {
        expectMovedTo(note->id(), AudioImportStage::failed, AudioImportFailureReason::stagedMediaMissing);
        EXPECT_EQ(listed(note->id())->text(), u"Imported audio is missing"_s);
    }
}

TEST_F(InterruptedImportRecoveryTest, aStagedCopyThatCannotBeFingerprintedFailsAsChanged) {
    const std::shared_ptr<Message> note = audioImport(AudioImportStage::transcribing);
    // The file has the right name but is empty, so it is found as the single candidate and then
    // yields no fingerprint.
    writeFile(imported(u"audio-import-"_s + StoredJson::uuidFileNameText(note->audioImportTransaction()->transactionID) + u".m4a"_s), {});
    loadLibrary({note});

    recovery.recoverInterruptedAudioImports();
    ASSERT_TRUE(spinUntil([&] { return !audioImportStageIsInFlight(receiptOf(note->id()).stage); }));

    // "Changed" and not "missing", because a copy was there. The text shown to the user differs in
    // the same way.
    expectMovedTo(note->id(), AudioImportStage::failed, AudioImportFailureReason::stagedMediaChanged);
    EXPECT_EQ(receiptOf(note->id()).ownedMedia, std::nullopt);
    EXPECT_EQ(listed(note->id())->text(), u"Imported audio is missing or changed"_s);
    EXPECT_FALSE(audioFileURL(*listed(note->id())).has_value());
}

// The import went on meanwhile (the user restarted it, it ended, the note
// went to the Recycle Bin): a verification that arrives late changes nothing.
TEST_F(InterruptedImportRecoveryTest, aLateVerificationGivesWayToWhatHappenedMeanwhile) {
    const std::shared_ptr<Message> note = audioImport(AudioImportStage::transcribing);
    const QString staged = imported(u"audio-import-x.m4a"_s);
    writeFile(staged, "audio");
    loadLibrary({note});
    const AudioImportTransactionReceipt receipt = *note->audioImportTransaction();
    OwnedAudioImportReceipt fingerprint = ownedCopy(u"audio-import-x.m4a"_s);

    // The first two cases differ in the transaction or generation handed to the call; for
    // "restarted" that is generation 3 against the 2 in the receipt. The other two change the note
    // before the call.
    struct Case {
        const char* name;
        QUuid transactionID;
        quint64 generation;
        std::function<void(Message&)> meanwhile;
    };
    const Case cases[] = {
        {"restarted", receipt.transactionID, receipt.generation + 1, [](Message&) {}},
        {"another transaction", QUuid::createUuid(), receipt.generation, [](Message&) {}},
        {"completed",
         receipt.transactionID,
         receipt.generation,
         [&](Message& n) {
             AudioImportTransactionReceipt done = receipt;
             done.stage = AudioImportStage::completed;
             n.setAudioImportTransaction(done);
         }},
        {"in the Recycle Bin", receipt.transactionID, receipt.generation, [](Message& n) { n.setIsDeleted(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Receipt and bin flag are put back each round, because the "completed" and "Recycle Bin"
        // cases change them.
        note->setAudioImportTransaction(receipt);
        note->setIsDeleted(false);
        c.meanwhile(*note);
        const std::optional<AudioImportTransactionReceipt> expected = note->audioImportTransaction();
        recovery.applyStagedAudioVerification(note->id(), c.transactionID, c.generation, staged, fingerprint);
        EXPECT_EQ(note->audioImportTransaction(), expected);
        EXPECT_EQ(note->text(), kImportProcessingAudio);
        EXPECT_FALSE(audioFileURL(*note).has_value());
    }
    // An id that belongs to no note: the call has to return quietly with nothing to work on.
    recovery.applyStagedAudioVerification(QUuid::createUuid(), receipt.transactionID, receipt.generation, staged,
                                          fingerprint);
}

TEST_F(InterruptedImportRecoveryTest, aVerificationWhoseRecoveryOrStateIsGoneDoesNothing) {
    const std::shared_ptr<Message> note = audioImport(AudioImportStage::transcribing);
    writeFile(imported(u"audio-import-"_s + StoredJson::uuidFileNameText(note->audioImportTransaction()->transactionID) + u".m4a"_s),
              "audio");
    loadLibrary({note});
    const AudioImportTransactionReceipt before = *note->audioImportTransaction();

    auto early = std::make_unique<InterruptedImportRecovery>(context(), probe);
    early->recoverInterruptedAudioImports();
    // The recovery is destroyed right after it started its background check, so the check finishes
    // with nobody left to receive it.
    early.reset();
    QThreadPool::globalInstance()->waitForDone();
    // A finished worker hands its result back through the event loop, and handling one event may
    // queue another, so the loop is turned several times.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(note->audioImportTransaction(), before);

    recovery.recoverInterruptedAudioImports();
    // This time the recovery lives on and the state it refers to goes away. The fixture's
    // destructor resets the state again, which does nothing on an empty pointer.
    state.reset();
    QThreadPool::globalInstance()->waitForDone();
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(note->audioImportTransaction(), before);
}

TEST_F(InterruptedImportRecoveryTest, theAudioRepairLeavesVideoNotesDeletedNotesAndEndedImports) {
    // Every note here lacks just one condition for the repair: it comes from a video, is deleted,
    // has already ended, or is not an import. None has a staged file, so any of them would fail at
    // once if it were taken up.
    const std::shared_ptr<Message> video = audioImport(AudioImportStage::staging);
    video->setOriginalVideoURLString(u"file:///home/someone/Videos/talk.mp4"_s);
    const std::shared_ptr<Message> deleted = audioImport(AudioImportStage::staging);
    deleted->setIsDeleted(true);
    const std::shared_ptr<Message> ended = audioImport(AudioImportStage::recoverableInterrupted);
    const std::shared_ptr<Message> recorded = makeImportNote(MessageSourceType::recorded, kImportProcessingAudio);
    recorded->setAudioImportTransaction(*video->audioImportTransaction());
    loadLibrary({video, deleted, ended, recorded});
    const QByteArray before = indexBytes();

    recovery.recoverInterruptedAudioImports();
    // A verification started by mistake would report late, so the pool and the event loop are
    // drained before the comparison.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();

    EXPECT_EQ(indexBytes(), before);
    for (const std::shared_ptr<Message>& note : state->messages())
        EXPECT_EQ(note->audioImportTransaction()->revision, 5u);
}

TEST_F(InterruptedImportRecoveryTest, interruptedVideoImportsBecomeRetryable) {
    // A note in the active state is repaired whatever its text says. Without a state, the text
    // must be a known working text, in German too. The three settled states are left alone even
    // with the working text.
    struct Case {
        const char* name;
        std::shared_ptr<Message> note;
        bool repaired;
    };
    const Case cases[] = {
        {"active", videoImport(u"a transcript"_s, VideoImportRecoveryState::active), true},
        {"German placeholder", videoImport(u"Audio wird verarbeitet..."_s, std::nullopt), true},
        {"cloud download", videoImport(u"Downloading from iCloud..."_s, std::nullopt), true},
        {"loading model", videoImport(u"Loading model..."_s, std::nullopt), true},
        {"ordinary transcript", videoImport(u"a transcript"_s, std::nullopt), false},
        {"retry offered", videoImport(kImportProcessingAudio, VideoImportRecoveryState::retryAvailable), false},
        {"source gone", videoImport(kImportProcessingAudio, VideoImportRecoveryState::sourceUnavailable), false},
        {"failed", videoImport(kImportProcessingAudio, VideoImportRecoveryState::failed), false},
        {"not from a video", makeImportNote(MessageSourceType::imported, kImportProcessingAudio), false},
    };
    QList<std::shared_ptr<Message>> notes;
    for (const Case& c : cases)
        notes.append(c.note);
    loadLibrary(notes);
    const QByteArray before = indexBytes();

    recovery.recoverInterruptedVideoImports();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Message> note = listed(c.note->id());
        if (!c.repaired) {
            EXPECT_EQ(*onDisk(c.note->id())->videoImportRecoveryState(), *note->videoImportRecoveryState());
            EXPECT_NE(note->text(), u"Video import did not finish"_s);
            continue;
        }
        // A repaired note offers a retry and counts as failed, yet it carries no failure detail or
        // error message, since the import was cut off and did not report an error.
        EXPECT_EQ(note->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
        EXPECT_EQ(note->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_EQ(note->transcriptionFailureDetail(), std::nullopt);
        EXPECT_EQ(note->videoImportErrorMessage(), std::nullopt);
        EXPECT_EQ(note->text(), u"Video import did not finish"_s);
        EXPECT_EQ(note->rawText(), u"Video import did not finish"_s);
        // Everything derived from the unfinished text is cleared; otherwise an old edit or
        // translation would stay beside the new message.
        EXPECT_EQ(note->editedText(), std::nullopt);
        EXPECT_EQ(note->translatedText(), std::nullopt);
        EXPECT_EQ(note->timestampedText(), std::nullopt);
        EXPECT_EQ(note->rawTimestampedText(), std::nullopt);
        EXPECT_FALSE(note->hasSubtitleEditorEdits());
        const std::shared_ptr<Message> saved = onDisk(c.note->id());
        EXPECT_EQ(saved->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
        EXPECT_EQ(saved->text(), note->text());
    }
    EXPECT_NE(indexBytes(), before);
    // One line for the whole run, not one for each note. The 4 are the cases marked true above.
    EXPECT_EQ(ownLines(), QStringList{u"Recovered 4 interrupted video import(s)"_s});

    log.clear();
    const QByteArray repaired = indexBytes();
    // The notes now offer a retry, which is one of the states left alone, so the second run
    // neither saves nor logs.
    recovery.recoverInterruptedVideoImports();
    EXPECT_EQ(indexBytes(), repaired);
    EXPECT_TRUE(ownLines().isEmpty());
}

TEST_F(InterruptedImportRecoveryTest, aVideoNoteInTheRecycleBinGetsItsExtractionBackButNoRepair) {
    const std::shared_ptr<Message> note = videoImport(kImportProcessingAudio, VideoImportRecoveryState::active);
    note->setIsDeleted(true);
    // The file carries the note's id, which is how the recovery finds it; the note itself has no
    // audio URL yet.
    if (!writeM4a(imported(u"extracted_audio_"_s + StoredJson::uuidText(note->id()) + u".m4a"_s)))
        GTEST_SKIP() << "ffmpeg is not installed";
    loadLibrary({note});

    recovery.recoverInterruptedVideoImports();

    const std::shared_ptr<Message> saved = onDisk(note->id());
    ASSERT_TRUE(audioFileURL(*saved).has_value());
    EXPECT_EQ(QFileInfo(mediaPathOf(*audioFileURL(*saved))).fileName(),
              u"extracted_audio_"_s + StoredJson::uuidText(note->id()) + u".m4a"_s);
    // The state stays active and the text stays the working text. The adoption was saved all the
    // same, as these values are read from disk.
    EXPECT_EQ(saved->videoImportRecoveryState(), VideoImportRecoveryState::active);
    EXPECT_EQ(saved->text(), kImportProcessingAudio);
    EXPECT_TRUE(ownLines().isEmpty()) << "an adoption alone repairs no import";
}

TEST_F(InterruptedImportRecoveryTest, aVideoRepairThatCannotBeSavedStaysInMemoryWithoutItsLine) {
    const std::shared_ptr<Message> note = videoImport(kImportProcessingAudio, VideoImportRecoveryState::active);
    loadLibrary({note});
    const QByteArray before = indexBytes();
    // Set after the load, so the notes are there but the storage refuses to write the index.
    storage->setRequiresIndexReloadAfterUnavailableLoad(true);

    recovery.recoverInterruptedVideoImports();

    // The repair holds for the running session. The index keeps the old state, so the next launch
    // finds the note interrupted again and can repeat it.
    EXPECT_EQ(listed(note->id())->videoImportRecoveryState(), VideoImportRecoveryState::retryAvailable);
    EXPECT_EQ(indexBytes(), before);
    EXPECT_EQ(log.countStartingWith(u"Recovered "_s), 0);
}

TEST_F(InterruptedImportRecoveryTest, aReTranscribedNoteGetsItsCommittedTranscriptBack) {
    const QString audio = library() + u"/Audio/Recorded/output_1.wav"_s;
    writeFile(audio, "audio");
    // Changes the note it is given and returns the same pointer, so that it can wrap the call that
    // creates the note.
    const auto withAudio = [&](std::shared_ptr<Message> note) {
        setAudioFileURL(*note, QUrl::fromLocalFile(audio), false, fixture.clock);
        return note;
    };
    const std::shared_ptr<Message> restored = withAudio(makeImportNote(MessageSourceType::recorded, u"the words"_s));
    // Only the visible text is replaced; the raw text still holds "the words", and this is what
    // the recovery puts back.
    restored->setText(u"Transcribing..."_s);
    restored->setEditedText(u""_s);
    const std::shared_ptr<Message> german = withAudio(makeImportNote(MessageSourceType::fnQuick, u"die Wörter"_s));
    german->setText(u"Transkribieren..."_s);
    // Text and raw text are both the placeholder, so there is no committed transcript to return
    // to.
    const std::shared_ptr<Message> placeholderOnly =
        withAudio(makeImportNote(MessageSourceType::recorded, u"Transcribing..."_s));
    placeholderOnly->setAsrRouteReceipt(
        ASRRouteReceipt::atDispatch(100, u"parakeet"_s, u"parakeet-tdt-0.6b-v3"_s, u"auto"_s, u"model_auto"_s, true));
    // Killed while it waited for the transcription gate: never dispatched,
    // so without a route receipt, and as surely cut off.
    const std::shared_ptr<Message> waitedForGate =
        withAudio(makeImportNote(MessageSourceType::recorded, u"Transcribing..."_s));
    // It has committed words but no audio, and is expected to stay on its placeholder: this repair
    // passes over notes without audio.
    const std::shared_ptr<Message> withoutAudio = makeImportNote(MessageSourceType::recorded, u"kept words"_s);
    withoutAudio->setText(u"Transcribing..."_s);
    loadLibrary({restored, german, placeholderOnly, waitedForGate, withoutAudio});

    recovery.recoverInterruptedReTranscriptions();

    EXPECT_EQ(onDisk(restored->id())->text(), u"the words"_s);
    EXPECT_EQ(onDisk(german->id())->text(), u"die Wörter"_s);
    // A first transcription cut off before it had any text must not show
    // its working text for ever: it fails with its audio kept, to be
    // transcribed again.
    const QString interrupted = u"The transcription was interrupted before it finished. Your audio was kept."_s;
    for (const std::shared_ptr<Message>& cutOff : {placeholderOnly, waitedForGate}) {
        SCOPED_TRACE(StoredJson::uuidText(cutOff->id()).toStdString());
        // The visible text is the detail with "Error: " in front, while the failure detail is
        // stored without that prefix.
        EXPECT_EQ(onDisk(cutOff->id())->text(), u"Error: "_s + interrupted);
        EXPECT_EQ(onDisk(cutOff->id())->transcriptionStatus(), MessageTranscriptionStatus::failed);
        EXPECT_EQ(onDisk(cutOff->id())->transcriptionFailureDetail(), interrupted);
        EXPECT_TRUE(audioFileURL(*onDisk(cutOff->id())));
    }
    EXPECT_EQ(onDisk(withoutAudio->id())->text(), u"Transcribing..."_s);
    const QString tail = u" from its committed text after an interrupted re-transcription"_s;
    // The lines follow the order of the notes in the list. The note without audio leaves no line
    // at all.
    EXPECT_EQ(ownLines(), (QStringList{u"[Recovery] restored transcript of "_s + StoredJson::uuidText(restored->id()) + tail,
                                        u"[Recovery] restored transcript of "_s + StoredJson::uuidText(german->id()) + tail,
                                        u"[Recovery] transcription of "_s + StoredJson::uuidText(placeholderOnly->id()) +
                                            u" was interrupted before it had a transcript — marked failed, its "
                                            u"audio kept"_s,
                                        u"[Recovery] transcription of "_s + StoredJson::uuidText(waitedForGate->id()) +
                                            u" was interrupted before it had a transcript — marked failed, its "
                                            u"audio kept"_s}));

    log.clear();
    const QByteArray before = indexBytes();
    // Restored notes no longer show a placeholder and failed ones show an error, so neither kind
    // matches a second time.
    recovery.recoverInterruptedReTranscriptions();
    EXPECT_EQ(indexBytes(), before);
    EXPECT_TRUE(ownLines().isEmpty());
}

// While a transcription runs or waits for the gate (a reload in the middle
// of work), a note without text that shows the working text may be that
// work's; so may a note whose audio is gone or an import still in flight.
TEST_F(InterruptedImportRecoveryTest, aPlaceholderWithoutTextIsLeftWhileWorkMayOwnIt) {
    const QString audio = library() + u"/Audio/Recorded/output_2.wav"_s;
    writeFile(audio, "audio");
    const ASRRouteReceipt dispatched =
        ASRRouteReceipt::atDispatch(100, u"parakeet"_s, u"parakeet-tdt-0.6b-v3"_s, u"auto"_s, u"model_auto"_s, true);
    // This note meets every condition for being failed: placeholder, no committed text, audio
    // present. Whatever holds the repair back must therefore come from outside the note.
    const std::shared_ptr<Message> waiting = makeImportNote(MessageSourceType::recorded, u"Transcribing..."_s);
    waiting->setAsrRouteReceipt(dispatched);
    setAudioFileURL(*waiting, QUrl::fromLocalFile(audio), false, fixture.clock);
    const std::shared_ptr<Message> audioGone = makeImportNote(MessageSourceType::recorded, u"Transcribing..."_s);
    audioGone->setAsrRouteReceipt(dispatched);
    // The URL is set but no file is written there, so it is the missing file that counts and not a
    // missing reference.
    setAudioFileURL(*audioGone, QUrl::fromLocalFile(library() + u"/Audio/Recorded/gone.wav"_s), false, fixture.clock);
    loadLibrary({waiting, audioGone});

    harness.transcriptionGate.hold();
    // Makes sure that the gate really counts as taken; otherwise the next check would not be
    // testing it.
    ASSERT_TRUE(harness.transcriptionGate.activeLease());
    recovery.recoverInterruptedReTranscriptions();
    EXPECT_EQ(onDisk(waiting->id())->text(), u"Transcribing..."_s);
    harness.transcriptionGate.release();

    // The gate is free again here. Being the note now transcribed must protect it without the
    // gate's help.
    state->setCurrentTranscribingMessage(listed(waiting->id()));
    recovery.recoverInterruptedReTranscriptions();
    EXPECT_EQ(onDisk(waiting->id())->text(), u"Transcribing..."_s);
    state->setCurrentTranscribingMessage(nullptr);

    // With both protections gone the same note is failed at last, while the one whose audio is
    // missing still keeps its placeholder.
    recovery.recoverInterruptedReTranscriptions();
    EXPECT_EQ(onDisk(waiting->id())->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(onDisk(audioGone->id())->text(), u"Transcribing..."_s);
}

// "Loading model..." is written into a note only by a transcription that
// admitted it and waits for its model, so a note left on it (the program quit
// or was killed during a long first load) was cut off as surely as one left
// on "Transcribing..." with its route receipt: it gets its committed text
// back, or fails with its audio kept. Not while work may still own it.
TEST_F(InterruptedImportRecoveryTest, aNoteLeftWaitingForItsModelIsGivenBack) {
    const QString audio = library() + u"/Audio/Recorded/output_3.wav"_s;
    writeFile(audio, "audio");
    // Raw and visible text are both the loading text, so this first run has nothing to return to.
    // The re-run below differs only in having committed words.
    const std::shared_ptr<Message> firstRun = makeImportNote(MessageSourceType::recorded, u"Loading model..."_s);
    setAudioFileURL(*firstRun, QUrl::fromLocalFile(audio), false, fixture.clock);
    const std::shared_ptr<Message> reRun = makeImportNote(MessageSourceType::recorded, u"the words"_s);
    reRun->setText(u"Loading model..."_s);
    setAudioFileURL(*reRun, QUrl::fromLocalFile(audio), false, fixture.clock);
    loadLibrary({firstRun, reRun});

    // While the gate is held, both notes could belong to a transcription that is still waiting for
    // its model, even the one whose words could be restored at once.
    harness.transcriptionGate.hold();
    recovery.recoverInterruptedReTranscriptions();
    EXPECT_EQ(onDisk(firstRun->id())->text(), u"Loading model..."_s);
    EXPECT_EQ(onDisk(reRun->id())->text(), u"Loading model..."_s);
    harness.transcriptionGate.release();

    recovery.recoverInterruptedReTranscriptions();
    const QString interrupted = u"The transcription was interrupted before it finished. Your audio was kept."_s;
    // Neither note has a route receipt, so the loading text together with the audio is enough to
    // treat the run as cut off.
    EXPECT_EQ(onDisk(firstRun->id())->text(), u"Error: "_s + interrupted);
    EXPECT_EQ(onDisk(firstRun->id())->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_TRUE(audioFileURL(*onDisk(firstRun->id())));
    EXPECT_EQ(onDisk(reRun->id())->text(), u"the words"_s);
}

TEST_F(InterruptedImportRecoveryTest, aMeetingLeavesItsPlaceholderAsItsManifestSays) {
    const std::shared_ptr<Message> spoken = meeting(u"hello everyone"_s);
    const std::shared_ptr<Message> nothingToPutBack = meeting(u"Transcribing..."_s);
    const std::shared_ptr<Message> noSpeech = meeting(u"No speech detected"_s);
    const std::shared_ptr<Message> failed = meeting(u"Error: the model stopped"_s);
    const std::shared_ptr<Message> silentTranscript = meeting(u"a few words"_s);
    const std::shared_ptr<Message> unreadable = meeting(u"words"_s);
    const std::shared_ptr<Message> noManifest = meeting(u"words"_s, false);
    const std::shared_ptr<Message> running = meeting(u"words"_s);
    // The fake answers by path alone and does not open the files. The two meetings without an
    // entry here, "unreadable" and "noManifest", get the answer for a manifest that cannot be
    // read.
    meetings.spokenByManifest = {{manifestOf(*spoken), true},         {manifestOf(*nothingToPutBack), true},
                                 {manifestOf(*noSpeech), false},      {manifestOf(*failed), false},
                                 {manifestOf(*silentTranscript), false}, {manifestOf(*running), false}};
    // Its manifest would allow a change, so the running re-transcription is the one reason for
    // leaving this meeting alone.
    meetings.reTranscribing = {running->id()};
    // The raw text is "hello everyone" and the edit adds time and speaker. The edited form is the
    // one expected back, so edits take precedence over raw text.
    spoken->setEditedText(u"[00:01] Me: hello everyone"_s);
    loadLibrary({spoken, nothingToPutBack, noSpeech, failed, silentTranscript, unreadable, noManifest, running});

    // Counts the meetings that were changed: spoken, noSpeech, failed and silentTranscript. The
    // other four keep their placeholder.
    EXPECT_EQ(recovery.restoreInterruptedMeetingReTranscriptions(), 4);

    EXPECT_EQ(listed(spoken->id())->text(), u"[00:01] Me: hello everyone"_s);
    // The manifest reports speech but the note's own text is the placeholder too. It is left alone
    // and not failed, since a transcript does exist in the manifest.
    EXPECT_EQ(listed(nothingToPutBack->id())->text(), u"Transcribing..."_s);
    EXPECT_EQ(listed(noSpeech->id())->text(), u"No speech detected"_s);
    EXPECT_EQ(listed(noSpeech->id())->transcriptionStatus(), MessageTranscriptionStatus::noSpeech);
    EXPECT_EQ(listed(failed->id())->text(), u"Error: the model stopped"_s);
    EXPECT_EQ(listed(failed->id())->transcriptionStatus(), MessageTranscriptionStatus::failed);
    // The detail is won back from the committed text by dropping its "Error: " prefix.
    EXPECT_EQ(listed(failed->id())->transcriptionFailureDetail(), u"the model stopped"_s);
    // The manifest reports no speech while the note has words that are neither an error nor the
    // no-speech text. The two contradict each other, so the words are not restored and the meeting
    // fails without a detail.
    EXPECT_EQ(listed(silentTranscript->id())->text(), u"No transcript available"_s);
    EXPECT_EQ(listed(silentTranscript->id())->transcriptionStatus(), MessageTranscriptionStatus::failed);
    EXPECT_EQ(listed(silentTranscript->id())->transcriptionFailureDetail(), std::nullopt);
    for (const std::shared_ptr<Message>& left : {unreadable, noManifest, running})
        EXPECT_EQ(listed(left->id())->text(), u"Transcribing..."_s);
    EXPECT_FALSE(meetings.manifestQueries.contains(manifestOf(*running))) << "its re-transcription still runs";

    const auto id = [](const std::shared_ptr<Message>& note) { return StoredJson::uuidText(note->id()); };
    const QString unreadableTail =
        u" still shows the re-transcription placeholder; its manifest cannot be read now — left for the next launch"_s;
    // Seven lines for eight meetings, in list order; the running one is passed over silently. An
    // unreadable manifest and an absent one get the same wording.
    EXPECT_EQ(ownLines(),
              (QStringList{
                  u"[Recovery] restored the text of meeting "_s + id(spoken) + u" after an interrupted re-transcription"_s,
                  u"[Recovery] meeting "_s + id(nothingToPutBack) +
                      u" has text in its manifest but none of its own to put back — left as it is"_s,
                  u"[Recovery] meeting "_s + id(noSpeech) +
                      u" is back in its no_speech state after an interrupted re-transcription"_s,
                  u"[Recovery] meeting "_s + id(failed) +
                      u" is back in its failed state after an interrupted re-transcription"_s,
                  u"[Recovery] meeting "_s + id(silentTranscript) +
                      u" is back in its failed state after an interrupted re-transcription"_s,
                  u"[Recovery] meeting "_s + id(unreadable) + unreadableTail,
                  u"[Recovery] meeting "_s + id(noManifest) + unreadableTail,
              }));
}

TEST_F(InterruptedImportRecoveryTest, restoredTranscriptsThatCannotBeSavedAreTriedAgainNextLaunch) {
    const std::shared_ptr<Message> note = meeting(u"No speech detected"_s);
    meetings.spokenByManifest = {{manifestOf(*note), false}};
    loadLibrary({note});
    const QByteArray before = indexBytes();
    // Blocks saving after the load, so the restored state can reach memory but not the index.
    storage->setRequiresIndexReloadAfterUnavailableLoad(true);

    // Called through the general repair and not the meeting function, which shows that the general
    // one covers meetings as well and does the saving.
    recovery.recoverInterruptedReTranscriptions();

    EXPECT_EQ(listed(note->id())->transcriptionStatus(), MessageTranscriptionStatus::noSpeech);
    EXPECT_EQ(indexBytes(), before);
    // The count is the number of notes restored in memory. The placeholder is still in the index,
    // so the next launch starts from the same state.
    EXPECT_TRUE(log.contains(u"[Recovery] could not persist 1 restored transcript(s); will retry next launch"_s));
}

TEST_F(InterruptedImportRecoveryTest, aVideoImportIsBusyWhileItRunsAndIsNotBeingTranscribed) {
    // Neither note is loaded into the library: the answer depends on the note passed in, the set
    // of active ids and the message being transcribed.
    const std::shared_ptr<Message> note = videoImport(kImportProcessingAudio, VideoImportRecoveryState::active);
    const std::shared_ptr<Message> other = videoImport(kImportProcessingAudio, VideoImportRecoveryState::active);
    struct Case {
        const char* name;
        std::optional<VideoImportRecoveryState> recovery;
        bool listedAsActive;
        std::shared_ptr<Message> transcribing;
        bool busy;
    };
    // Busy needs three things at once: the active state, the id in the active set, and the note
    // not being the one transcribed. Every case with false breaks exactly one of them.
    const Case cases[] = {
        {"running", VideoImportRecoveryState::active, true, nullptr, true},
        {"another note transcribed", VideoImportRecoveryState::active, true, other, true},
        {"itself transcribed", VideoImportRecoveryState::active, true, note, false},
        {"not running", VideoImportRecoveryState::active, false, nullptr, false},
        {"retry offered", VideoImportRecoveryState::retryAvailable, true, nullptr, false},
        {"no state", std::nullopt, true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three inputs are set anew in each round, so no case depends on the one before it.
        note->setVideoImportRecoveryState(c.recovery);
        state->setActiveVideoImportIDs(c.listedAsActive ? QSet<QUuid>{note->id()} : QSet<QUuid>{});
        state->setCurrentTranscribingMessage(c.transcribing);
        EXPECT_EQ(recovery.isVideoImportBusy(*note), c.busy);
    }
}
