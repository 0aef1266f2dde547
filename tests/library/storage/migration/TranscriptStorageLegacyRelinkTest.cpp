/*
 * Tests the relinking of notes whose audio still lies in the container, which works in two steps.
 * makeLegacyAudioRelinkPlan() picks the notes and records what the copy needs. The static
 * relinkLegacyAudio() then works from that plan alone, copies up to a limit and returns the new
 * path for each note it managed. It leaves the notes themselves alone: the caller sets the new
 * references, and that is what takes a note out of the next plan.
 */
#include "library/storage/TranscriptStorage.h"

#include "library/record/MessageAudioReferences.h"
#include "library/storage/migration/MigrationFixture.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class TranscriptStorageLegacyRelinkTest : public ::testing::Test {
protected:
    TranscriptStorageLegacyRelinkTest() : storage(files.makeStorage()) { QDir().mkpath(files.library()); }

    // The folder of recorded audio in the container library, used even for imported notes, since
    // the place of the source does not decide the destination.
    QString inContainer(const QString& name) const {
        return files.legacyContainer() + u"/Data/Documents/Murmurscribe/Audio/Recorded/"_s + name;
    }

    // Declared before the storage because the constructor builds the storage from it, and so
    // destroyed after it.
    MigrationFixture files;
    std::unique_ptr<TranscriptStorage> storage;
};

TEST_F(TranscriptStorageLegacyRelinkTest, plansOnlyNotesWhoseAudioLiesInTheContainer) {
    const auto plainURL = files.noteWithAudio(1, inContainer(u"a.wav"_s));
    const auto plainPath = files.note(2);
    // A bare path instead of a file URL must be recognised too.
    plainPath->setAudioFileURLString(inContainer(u"b.wav"_s));
    const auto video = files.noteWithAudio(3, inContainer(u"c.wav"_s), MessageSourceType::imported);
    video->setOriginalVideoURLString(u"file:///videos/c.mov"_s);
    // The thumbnail name travels in the plan, because the copy step does not see the note.
    video->setVideoThumbnailFilename(u"c.jpg"_s);
    const auto inLibrary = files.noteWithAudio(4, files.library() + u"/Audio/Recorded/d.wav"_s);
    // Names the container, but lies elsewhere.
    const auto lookalike = files.note(5);
    lookalike->setAudioFileURLString(u"file:///elsewhere/Library/Containers/com.corvalune.Quietledger/x.wav"_s);
    const auto escaping = files.note(6);
    // Starts with the container's path but climbs out of it through "..", so comparing prefixes
    // without resolving the path would wrongly accept it.
    escaping->setAudioFileURLString(files.legacyContainer() + u"/../../Documents/e.wav"_s);
    const auto noAudio = files.note(7);

    const auto plan = storage->makeLegacyAudioRelinkPlan({plainURL, plainPath, video, inLibrary, lookalike, escaping,
                                                          noAudio});
    ASSERT_TRUE(plan);
    // Items keep the order of the notes passed in and carry the reference as stored, URL or bare
    // path.
    const QList<TranscriptStorage::LegacyAudioRelinkItem> expected{
        {plainURL->id(), MessageSourceType::recorded, *plainURL->audioFileURLString(), std::nullopt},
        {plainPath->id(), MessageSourceType::recorded, inContainer(u"b.wav"_s), std::nullopt},
        {video->id(), MessageSourceType::imported, *video->audioFileURLString(), u"c.jpg"_s},
    };
    EXPECT_EQ(plan->items, expected);
    EXPECT_EQ(plan->targetDir, files.library());
    EXPECT_EQ(plan->home, files.home);
    EXPECT_EQ(plan->audioSubfolders.value(MessageSourceType::meeting), u"Meetings"_s);

    // No candidate gives no plan at all, rather than an empty one.
    EXPECT_FALSE(storage->makeLegacyAudioRelinkPlan({inLibrary, noAudio}));
}

TEST_F(TranscriptStorageLegacyRelinkTest, makesNoPlanForALibraryInsideTheContainer) {
    const QString containerLibrary = files.containerLibrary();
    QDir().mkpath(containerLibrary);
    files.settings.setValue(u"transcriptBaseDirectoryPath"_s, containerLibrary);
    auto inside = files.makeStorage();
    // Makes sure the setting took effect, otherwise the missing plan could have another cause.
    ASSERT_EQ(inside->baseDirectoryURL(), std::optional<QString>(containerLibrary));
    // The note's audio does lie in the container, so the place of the library alone rules the plan
    // out.
    EXPECT_FALSE(inside->makeLegacyAudioRelinkPlan({files.noteWithAudio(1, inContainer(u"a.wav"_s))}));
}

// 25 notes in the container: a pass takes 20, the next one the other 5.
TEST_F(TranscriptStorageLegacyRelinkTest, copiesAtMostTheLimitPerPass) {
    QList<std::shared_ptr<Message>> notes;
    for (int i = 0; i < 25; ++i)
        notes.append(files.noteWithAudio(i, inContainer(u"n%1.wav"_s.arg(i))));
    LogCapture log;

    const auto plan = storage->makeLegacyAudioRelinkPlan(notes);
    ASSERT_TRUE(plan);
    const QHash<QUuid, QString> first =
        TranscriptStorage::relinkLegacyAudio(*plan, TranscriptStorage::legacyAudioRelinkLimit, files.fileOps);
    // The plan holds 25 items, so the limit cuts the pass off at 20.
    ASSERT_EQ(first.size(), 20);
    EXPECT_TRUE(log.contains(u"TranscriptStorage: relinked 20 of 20 audio file(s) still in the App Store container"_s));
    for (int i = 0; i < 20; ++i) {
        const QString copy = first.value(notes[i]->id());
        EXPECT_EQ(copy, files.library() + u"/Audio/Recorded/n%1.wav"_s.arg(i));
        EXPECT_EQ(MigrationFixture::readFile(copy), MigrationFixture::readFile(inContainer(u"n%1.wav"_s.arg(i))));
        // Does the caller's part. Without it the next plan would list these 20 notes again.
        setAudioFileURL(*notes[i], QUrl::fromLocalFile(copy), false, files.clock);
    }

    const auto rest = storage->makeLegacyAudioRelinkPlan(notes);
    ASSERT_TRUE(rest);
    // 25 notes less the 20 relinked leaves n20 to n24.
    ASSERT_EQ(rest->items.size(), 5);
    const QHash<QUuid, QString> second = TranscriptStorage::relinkLegacyAudio(*rest, 20, files.fileOps);
    EXPECT_EQ(second.size(), 5);
    EXPECT_TRUE(second.contains(notes[24]->id()));
}

// An item whose container file is gone is skipped without counting, so it
// does not use up the limit; a failed copy is counted and logged.
TEST_F(TranscriptStorageLegacyRelinkTest, skipsVanishedFilesAndLogsFailedCopies) {
    const auto vanished = files.noteWithAudio(1, inContainer(u"vanished.wav"_s));
    // The file goes before the plan is made, yet the plan still has three items: planning looks at
    // the reference and not at the file.
    QFile::remove(inContainer(u"vanished.wav"_s));
    const auto failing = files.noteWithAudio(2, inContainer(u"failing.wav"_s));
    const auto fine = files.noteWithAudio(3, inContainer(u"fine.wav"_s));
    const auto plan = storage->makeLegacyAudioRelinkPlan({vanished, failing, fine});
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->items.size(), 3);
    // The copy gets its final name through this operation. The vanished file never reaches it, so
    // the single fault falls on failing.wav.
    files.fileOps.failNext(FileOps::Op::renameNoReplace, EIO);
    LogCapture log;

    // With a limit of 2 the vanished note costs nothing, the failed copy is the first and fine.wav
    // the second, hence "1 of 2" in the log.
    const QHash<QUuid, QString> relinked = TranscriptStorage::relinkLegacyAudio(*plan, 2, files.fileOps);

    EXPECT_EQ(relinked.keys(), QList<QUuid>{fine->id()});
    EXPECT_EQ(log.countStartingWith(u"TranscriptStorage: ⚠️ Audio still in the App Store container not copied (posix#EIO"_s), 1);
    EXPECT_TRUE(log.contains(u"TranscriptStorage: relinked 1 of 2 audio file(s) still in the App Store container"_s));

    // The plan exists, but with nothing attempted the pass must not log a summary either.
    const auto nothing = storage->makeLegacyAudioRelinkPlan({vanished});
    ASSERT_TRUE(nothing);
    log.clear();
    EXPECT_TRUE(TranscriptStorage::relinkLegacyAudio(*nothing, 20, files.fileOps).isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(TranscriptStorageLegacyRelinkTest, copiesTheThumbnailOfAVideoBesideItsAudio) {
    const auto video = files.noteWithAudio(1, inContainer(u"clip.m4a"_s), MessageSourceType::imported);
    MigrationFixture::writeFile(inContainer(u"clip.jpg"_s), "jpeg");
    video->setOriginalVideoURLString(u"file:///videos/clip.mov"_s);
    video->setVideoThumbnailFilename(u"clip.jpg"_s);
    const auto plan = storage->makeLegacyAudioRelinkPlan({video});
    ASSERT_TRUE(plan);

    const QHash<QUuid, QString> relinked = TranscriptStorage::relinkLegacyAudio(*plan, 20, files.fileOps);

    // The source type picks the subfolder: the file comes from Recorded and lands in Imported.
    EXPECT_EQ(relinked.value(video->id()), files.library() + u"/Audio/Imported/clip.m4a"_s);
    EXPECT_EQ(MigrationFixture::readFile(files.library() + u"/Audio/Imported/clip.jpg"_s), "jpeg");
}

} // namespace
