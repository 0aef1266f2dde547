/*
 * Checks what becomes of the files an import leaves in the Imported folder: a sweep and two
 * clean-ups delete them, and an adoption step ties an extracted audio file back to its note. The
 * tests write real files, set their ages against the fake clock, run the code and then compare the
 * returned byte count with what is still on disk. Whether a file is an orphan depends on the note
 * index, so the clean-up tests put an index in place first. The adoption tests need a genuine m4a
 * and skip that part where ffmpeg is missing.
 */
#include "state/library/imports/ImportLeftovers.h"

#include "core/StoredJson.h"
#include "ImportLibraryFixture.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"
#include "state/library/imports/ImportLeftoverFiles.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/library/LibraryState.h"
#include "state/import/MediaImportState.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

std::shared_ptr<Message> importedNote(bool fromVideo) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1'767'261'600.0,
                                          MessageSourceType::imported, u"talk.mp4"_s);
    note->setText(u"a transcript"_s);
    note->setRawText(u"a transcript"_s);
    // No file is created at this path, and adoption still succeeds, so re-attaching an extraction
    // does not depend on the source video being there.
    if (fromVideo)
        note->setOriginalVideoURLString(u"file:///home/someone/Videos/talk.mp4"_s);
    return note;
}

class ImportLeftoversTest : public ImportLibraryTest {
protected:
    QString imported(const QString& name) const { return importedFolder() + u'/' + name; }
    // The note's id is part of the file name, so a file can be matched to its note even when no
    // note stores its path. The spelling must stay the one the library uses, or the tests would
    // create files that nothing looks for.
    QString extractedAudio(const QUuid& id) const { return imported(u"extracted_audio_"_s + StoredJson::uuidText(id) + u".m4a"_s); }
    QString thumbnail(const QUuid& id) const { return imported(u"video_thumbnail_"_s + StoredJson::uuidText(id) + u".jpg"_s); }
    void writeAged(const QString& path, const QByteArray& bytes, double age) {
        // The write comes first because it sets the modification time to the real present, which
        // setAge then replaces. A negative age puts the time after the fake clock's now.
        writeFile(path, bytes);
        setAge(path, age);
    }

    // Built after the base fixture's members, which context() refers to, and destroyed before the
    // base destructor resets the state.
    ImportLeftovers leftovers{context(), probe};
};

} // namespace

TEST_F(ImportLeftoversTest, startupSweepRemovesOrphansWhateverTheirAgeAndKeepsWhatIsReferenced) {
    const std::shared_ptr<Message> video = importedNote(true);
    const std::shared_ptr<Message> byPath = importedNote(false);
    const QUuid stranger = QUuid::createUuid();
    // This note refers to a file named after an id that no note has. It can be kept only through
    // the stored path, not through its name.
    setAudioFileURL(*byPath, QUrl::fromLocalFile(extractedAudio(stranger)), false, fixture.clock);
    const QUuid quarantinedID = QUuid::createUuid();
    loadLibrary({video, byPath});
    // An undecodable row keeps its note's media too.
    const QString quarantinedRows = indexPath() + u".quarantined-rows-20260101-100000.json"_s;
    writeFile(quarantinedRows, QJsonDocument(QJsonArray{QJsonObject{{u"id"_s, StoredJson::uuidText(quarantinedID)}}}).toJson());
    // The rows file was written behind the storage's back, so the storage has to read it again
    // before the sweep can know of the id.
    storage->refreshQuarantinedMediaReferences();
    ASSERT_TRUE(storage->quarantinedMediaReferences().messageIDs.contains(quarantinedID));

    const QUuid gone = QUuid::createUuid();
    // Five seconds is far below the one-day limit of the other clean-up, so being referenced or
    // not is the only thing that separates these files from the two orphans.
    for (const QString& kept : {extractedAudio(video->id()), thumbnail(video->id()), extractedAudio(stranger),
                                extractedAudio(quarantinedID)})
        writeAged(kept, "kept", 5);
    writeAged(extractedAudio(gone), "orphaned audio", 5);
    writeAged(thumbnail(gone), "orphaned picture", 5);

    // The result is the number of bytes freed: 14 for "orphaned audio" and 16 for "orphaned
    // picture". Deleting one of the four kept files would add 4.
    EXPECT_EQ(runTask(leftovers.cleanupOrphanedVideoExtractionFiles()), 30);
    EXPECT_FALSE(exists(extractedAudio(gone)));
    EXPECT_FALSE(exists(thumbnail(gone)));
    for (const QString& kept : {extractedAudio(video->id()), thumbnail(video->id()), extractedAudio(stranger),
                                extractedAudio(quarantinedID)})
        EXPECT_TRUE(exists(kept)) << kept.toStdString();
    EXPECT_EQ(runTask(leftovers.cleanupOrphanedVideoExtractionFiles()), 0);

    // The note list is read when the sweep is asked for; a file written
    // after that (an import that started meanwhile) is not judged by it.
    const QUuid latecomer = QUuid::createUuid();
    // An age of -5 dates the file five seconds after the fake clock's now, so it is newer than the
    // sweep although no note refers to it.
    writeAged(extractedAudio(latecomer), "written after the sweep began", -5);
    EXPECT_EQ(runTask(leftovers.cleanupOrphanedVideoExtractionFiles()), 0);
    EXPECT_TRUE(exists(extractedAudio(latecomer)));
}

TEST_F(ImportLeftoversTest, staleResidueWaitsWhileAnyImportRuns) {
    loadLibrary({});
    const QString partial = imported(u".audio-import-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                     u".partial"_s);
    // One minute past the limit: age alone would allow removal, so a result of 0 below can come
    // only from the running import.
    writeAged(partial, "stale", kStaleImportResidueAgeSeconds + 60);
    const double now = fixture.clock.nowSeconds();

    const QUuid running = QUuid::createUuid();
    // The three sets of running work are filled one at a time, each emptied before the next, so
    // that every one of them is shown to hold the clean-up back by itself.
    state->mediaImport().activeAudioImportIDs = {running};
    EXPECT_EQ(runTask(leftovers.cleanupStaleImportResidue(now)), 0);
    state->mediaImport().activeAudioImportIDs.clear();
    state->setActiveVideoImportIDs({running});
    EXPECT_EQ(runTask(leftovers.cleanupStaleImportResidue(now)), 0);
    state->setActiveVideoImportIDs({});
    state->mediaImport().activeVideoAudioRecoveryIDs = {running};
    EXPECT_EQ(runTask(leftovers.cleanupStaleImportResidue(now)), 0);
    EXPECT_TRUE(exists(partial));

    state->mediaImport().activeVideoAudioRecoveryIDs.clear();
    // With all three sets empty the same file goes, and its 5 bytes ("stale") are counted. This
    // shows that the earlier zeros were not due to a name or age that did not match.
    EXPECT_EQ(runTask(leftovers.cleanupStaleImportResidue(now)), 5);
    EXPECT_FALSE(exists(partial));
}

// Unlike the start-up sweep, the user's clean-up spares derivatives younger
// than a day.
TEST_F(ImportLeftoversTest, temporaryFileCleanupRemovesOnlyWhatIsOlderThanADay) {
    loadLibrary({importedNote(false)});
    const QUuid gone = QUuid::createUuid();
    const QUuid goneLately = QUuid::createUuid();
    writeAged(extractedAudio(gone), "old audio", kStaleImportResidueAgeSeconds + 60);
    // One minute short of the limit. Together with the file one minute past it, this brackets the
    // one-day boundary.
    writeAged(thumbnail(goneLately), "young picture", kStaleImportResidueAgeSeconds - 60);
    // An unfinished extraction has its own name form, with a second id after ".partial-", and must
    // be recognised beside the finished one.
    const QString extraction = imported(u"extracted_audio_"_s + StoredJson::uuidText(gone) + u".partial-"_s +
                                        StoredJson::uuidText(QUuid::createUuid()) + u".m4a"_s);
    writeAged(extraction, "old output", kStaleImportResidueAgeSeconds + 60);

    // 9 bytes of "old audio" and 10 of "old output". The 13 bytes of "young picture" would make it
    // 32.
    EXPECT_EQ(runTask(leftovers.cleanupTemporaryImportFiles()), 19);
    EXPECT_FALSE(exists(extractedAudio(gone)));
    EXPECT_FALSE(exists(extraction));
    EXPECT_TRUE(exists(thumbnail(goneLately)));
    EXPECT_EQ(runTask(leftovers.cleanupTemporaryImportFiles()), 0);
}

TEST_F(ImportLeftoversTest, temporaryFileCleanupWaitsForALoadedIndexAndForImports) {
    loadLibrary({importedNote(false)});
    const QString orphan = extractedAudio(QUuid::createUuid());
    writeAged(orphan, "old audio", kStaleImportResidueAgeSeconds * 2);
    const QUuid running = QUuid::createUuid();
    // Each case switches on one reason to wait and switches it off again. Without the reset, a
    // reason would leak into later cases and block the final run that must delete the file.
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<void()> reset;
    };
    const Case cases[] = {
        {"index not loaded", [&] { state->library().hasLoadedMessageIndex = false; },
         [&] { state->library().hasLoadedMessageIndex = true; }},
        {"reload required", [&] { storage->setRequiresIndexReloadAfterUnavailableLoad(true); },
         [&] { storage->setRequiresIndexReloadAfterUnavailableLoad(false); }},
        {"audio import", [&] { state->mediaImport().activeAudioImportIDs = {running}; },
         [&] { state->mediaImport().activeAudioImportIDs.clear(); }},
        {"video import", [&] { state->setActiveVideoImportIDs({running}); },
         [&] { state->setActiveVideoImportIDs({}); }},
        {"video audio recovery", [&] { state->mediaImport().activeVideoAudioRecoveryIDs = {running}; },
         [&] { state->mediaImport().activeVideoAudioRecoveryIDs.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(runTask(leftovers.cleanupTemporaryImportFiles()), 0);
        EXPECT_TRUE(exists(orphan));
        c.reset();
    }
    // The orphan outlived all five cases and goes now, 9 bytes, which proves that it was removable
    // all along.
    EXPECT_EQ(runTask(leftovers.cleanupTemporaryImportFiles()), 9);
}

TEST_F(ImportLeftoversTest, temporaryFileCleanupDoesNothingAfterAFailedLoad) {
    const QString orphan = extractedAudio(QUuid::createUuid());
    writeAged(orphan, "old audio", kStaleImportResidueAgeSeconds * 2);
    writeFile(indexPath(), "not json at all");
    // The load is done by hand because loadLibrary asserts that loading succeeded.
    state->setMessages(storage->loadMessages());
    // Set although the load failed, so that the missing-index check passes and the failure itself
    // has to stop the clean-up. With no readable index, every media file would look like an
    // orphan.
    state->library().hasLoadedMessageIndex = true;
    ASSERT_TRUE(storage->didFailToLoadMessageIndex());

    EXPECT_EQ(runTask(leftovers.cleanupTemporaryImportFiles()), 0);
    EXPECT_TRUE(exists(orphan));
}

TEST_F(ImportLeftoversTest, preservedExtractionIsReattachedWithItsThumbnail) {
    const std::shared_ptr<Message> note = importedNote(true);
    if (!writeM4a(extractedAudio(note->id())))
        GTEST_SKIP() << "ffmpeg is not installed";
    writeFile(thumbnail(note->id()), "jpeg bytes");

    ASSERT_TRUE(leftovers.adoptPreservedVideoExtraction(*note));

    ASSERT_TRUE(audioFileURL(*note).has_value());
    EXPECT_EQ(mediaPathOf(*audioFileURL(*note)), extractedAudio(note->id()));
    EXPECT_EQ(note->videoThumbnailFilename(), QFileInfo(thumbnail(note->id())).fileName());
    // The length comes from the fake probe, 96,000 / 48,000 = 2.0 seconds, and not from the file,
    // which ffmpeg made one second long.
    EXPECT_EQ(note->cachedAudioDuration(), 2.0);
    EXPECT_FALSE(leftovers.adoptPreservedVideoExtraction(*note)) << "a note with audio keeps it";
}

TEST_F(ImportLeftoversTest, aLinkInPlaceOfTheThumbnailReattachesTheAudioAlone) {
    const std::shared_ptr<Message> note = importedNote(true);
    // An older thumbnail name is set beforehand, so that the last check shows it being cleared and
    // not merely left empty.
    note->setVideoThumbnailFilename(u"video_thumbnail_old.jpg"_s);
    if (!writeM4a(extractedAudio(note->id())))
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString picture = fixture.root.path() + u"/elsewhere.jpg"_s;
    writeFile(picture, "jpeg bytes");
    ASSERT_EQ(::symlink(QFile::encodeName(picture).constData(), QFile::encodeName(thumbnail(note->id())).constData()),
              0);

    ASSERT_TRUE(leftovers.adoptPreservedVideoExtraction(*note));
    EXPECT_TRUE(audioFileURL(*note).has_value());
    EXPECT_EQ(note->videoThumbnailFilename(), std::nullopt);
}

TEST_F(ImportLeftoversTest, unreadableOrMissingExtractionIsNotReattached) {
    const std::shared_ptr<Message> note = importedNote(true);
    EXPECT_FALSE(leftovers.adoptPreservedVideoExtraction(*note)) << "nothing extracted";

    if (!writeM4a(extractedAudio(note->id())))
        GTEST_SKIP() << "ffmpeg is not installed";
    // The file is a genuine m4a here; the probe's missing answer alone must be enough to refuse
    // it.
    probe.answer = std::nullopt;
    EXPECT_FALSE(leftovers.adoptPreservedVideoExtraction(*note));

    probe.answer = AudioFileLength{48'000, 48'000.0};
    // Now the reverse: the probe answers with a length, but the bytes are not MPEG-4. Both
    // conditions have to hold for an adoption.
    writeFile(extractedAudio(note->id()), QByteArray(200, 'x'));
    EXPECT_FALSE(leftovers.adoptPreservedVideoExtraction(*note)) << "not an MPEG-4 file";
    EXPECT_FALSE(audioFileURL(*note).has_value());
    EXPECT_FALSE(note->cachedAudioDuration().has_value());
}

// A link in place of the extracted audio leads out of the library: the note
// is never pointed at it.
TEST_F(ImportLeftoversTest, anExtractionThatLinksOutOfTheLibraryIsNotReattached) {
    const std::shared_ptr<Message> note = importedNote(true);
    const QString elsewhere = fixture.root.path() + u"/elsewhere.m4a"_s;
    // The link's target is a playable file and the probe would accept it, so the link is the one
    // reason left to refuse.
    if (!writeM4a(elsewhere))
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                        QFile::encodeName(extractedAudio(note->id())).constData()),
              0);
    EXPECT_FALSE(leftovers.adoptPreservedVideoExtraction(*note));
    EXPECT_FALSE(audioFileURL(*note).has_value());
}

TEST_F(ImportLeftoversTest, failedVideoImportAlertShowsTheErrorUnderItsTitle) {
    leftovers.showVideoImportFailedAlert(u"The file has no audio track."_s);

    ASSERT_EQ(fixture.dialogs.count(), 1);
    EXPECT_EQ(fixture.dialogs.last().title, u"Video import failed"_s);
    EXPECT_EQ(fixture.dialogs.last().message, u"The file has no audio track."_s);
    EXPECT_EQ(fixture.dialogs.last().buttons, QStringList{u"OK"_s});
    EXPECT_EQ(fixture.dialogs.last().style, AlertSpec::Style::warning);
}
