/*
 * Checks how a note's stored audio text becomes a URL and how changing it affects the rest of the
 * note. Stored references are resolved against files really created under a temporary home,
 * through an existence cache that has to be cleared whenever a test changes the disk. Setting new
 * audio also cancels a running measurement and forgets an earlier failure. The remaining tests
 * derive thumbnails, import state and meeting files from the note's fields, its source type and
 * the files beside the audio.
 */
#include "library/record/MessageAudioReferences.h"

#include "library/record/RecordTestNotes.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "fakes/core/FakeClock.h"
#include "library/record/LibraryFolders.h"
#include "library/record/AudioMetadataFetch.h"
#include "library/record/Message.h"
#include "library/status/FileExistenceCache.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Creates missing parent folders first, since opening a file for writing does not. A failed
// assertion here returns only from this helper, so the calling test goes on with the failure
// recorded.
void touch(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Percent-encodes the path the way a stored reference has it, so a space becomes %20.
QString fileURLText(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Answers for imported notes only, and with nullopt for every other source, so code that asks for
// the wrong source finds no folder.
class FixedLibraryFolders final : public LibraryFolders {
public:
    std::optional<QString> imported;
    std::optional<QString> storageDirectory(MessageSourceType source) const override {
        return source == MessageSourceType::imported ? imported : std::nullopt;
    }
};

// A home folder with the earlier edition's container inside it.
class LegacyHome {
public:
    LegacyHome() : locations(LegacyMediaLocations::forHome(dir.path())) {}
    QString documents(const QString& relative) const { return dir.path() + u"/Documents/"_s + relative; }
    QString container(const QString& relative) const {
        return locations.legacyContainerPath + u"/Documents/"_s + relative;
    }
    // A path under the home but not under Documents, where no repair may take place.
    QString outside(const QString& relative) const { return dir.path() + u"/elsewhere/"_s + relative; }

    // Declared first: the locations are built from it.
    TempDir dir;
    LegacyMediaLocations locations;
};

} // namespace

// A reference may be out of date because files were moved. Each case creates only the listed files
// and expects the path that the lookup settles on, which is the stored path itself when no repair
// applies.
TEST(MessageAudioReferences, resolvesStoredReferencesToTheFileWhereItNowLies) {
    struct Case {
        const char* name;
        QString stored;
        std::vector<QString> existing;
        QString expectedPath;
    };
    const LegacyHome home;
    // The move adds a folder level: Murmurscribe/Quick/a.m4a is looked for at
    // Murmurscribe/Audio/Quick/a.m4a, under the same Documents folder.
    const QString quick = u"Murmurscribe/Quick/a.m4a"_s;
    // Meeting audio is not looked for in the Audio folder. With a copy only there the stored path
    // comes back unchanged; with a copy in the container that one is used.
    const QString meeting = u"Murmurscribe/Meetings/m1/mic.m4a"_s;
    // Where both the Audio folder and the container hold the file, the container is chosen.
    // Outside Documents even an existing container copy is ignored.
    const std::vector<Case> cases = {
        {"file in place", fileURLText(home.documents(quick)), {home.documents(quick)}, home.documents(quick)},
        {"moved into the Audio folder", fileURLText(home.documents(quick)),
         {home.documents(u"Murmurscribe/Audio/Quick/a.m4a"_s)}, home.documents(u"Murmurscribe/Audio/Quick/a.m4a"_s)},
        {"container copy wins", fileURLText(home.documents(quick)),
         {home.documents(u"Murmurscribe/Audio/Quick/a.m4a"_s), home.container(quick)}, home.container(quick)},
        {"imported folder moved too", fileURLText(home.documents(u"Murmurscribe/Imported/b.wav"_s)),
         {home.documents(u"Murmurscribe/Audio/Imported/b.wav"_s)},
         home.documents(u"Murmurscribe/Audio/Imported/b.wav"_s)},
        {"meeting audio only in the container", fileURLText(home.documents(meeting)),
         {home.documents(u"Murmurscribe/Audio/Meetings/m1/mic.m4a"_s)}, home.documents(meeting)},
        {"meeting audio found in the container", fileURLText(home.documents(meeting)), {home.container(meeting)},
         home.container(meeting)},
        {"missing everywhere", fileURLText(home.documents(quick)), {}, home.documents(quick)},
        {"outside Documents", fileURLText(home.outside(u"a.m4a"_s)), {home.container(u"a.m4a"_s)},
         home.outside(u"a.m4a"_s)},
        {"plain path moved into the Audio folder", home.documents(quick),
         {home.documents(u"Murmurscribe/Audio/Quick/a.m4a"_s)}, home.documents(u"Murmurscribe/Audio/Quick/a.m4a"_s)},
        // Parsed as a URL first, so the escape is decoded.
        {"plain path that parses as a URL", home.outside(u"x%20y.m4a"_s), {home.outside(u"x y.m4a"_s)},
         home.outside(u"x y.m4a"_s)},
        // Not a valid URL: taken as a path as it stands.
        {"plain path that is no URL", home.outside(u"a b.m4a"_s), {home.outside(u"a b.m4a"_s)},
         home.outside(u"a b.m4a"_s)},
        {"file URL that is no URL", u"file://"_s + home.outside(u"100%.m4a"_s), {home.outside(u"100%.m4a"_s)},
         home.outside(u"100%.m4a"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& path : c.existing)
            touch(path);
        // Many cases share the same paths, and the cache may still hold the answer of the case
        // before. It has to be cleared after the files are created and before the lookup.
        clearFileExistsCache();
        EXPECT_EQ(resolveStoredMediaURL(c.stored, home.locations).path(QUrl::FullyDecoded), c.expectedPath);
        // A file left behind would be found by the next case that uses the same path and change
        // its result.
        for (const QString& path : c.existing)
            QFile::remove(path);
    }
}

// The kind of URL depends on whether a repair happened. A repaired path becomes a file URL; an
// unrepaired plain path stays a URL without a scheme, so isLocalFile is false and callers must
// read it through path.
TEST(MessageAudioReferences, repairedReferencesAreFileURLsAndPlainPathsStayAsParsed) {
    const LegacyHome home;
    touch(home.documents(u"Murmurscribe/Audio/Recorded/r.m4a"_s));
    clearFileExistsCache();
    const QUrl repaired = resolveStoredMediaURL(home.documents(u"Murmurscribe/Recorded/r.m4a"_s), home.locations);
    EXPECT_TRUE(repaired.isLocalFile());
    const QUrl plain = resolveStoredMediaURL(home.outside(u"missing.m4a"_s), home.locations);
    EXPECT_FALSE(plain.isLocalFile());
    EXPECT_EQ(plain.path(), home.outside(u"missing.m4a"_s));
}

TEST(MessageAudioReferences, countsEveryEvaluationOfTheAudioURL) {
    const LegacyHome home;
    auto note = makeNote();
    const PersistenceBenchmark& benchmark = PersistenceBenchmark::shared();
    // The benchmark is shared by the whole process and other tests may have raised it, so only the
    // difference from here is checked.
    const qint64 before = benchmark.audioURLEvaluations();
    // A note without a stored reference returns early and is not counted.
    EXPECT_FALSE(audioFileURL(*note, home.locations).has_value());
    EXPECT_EQ(benchmark.audioURLEvaluations(), before);

    note->setAudioFileURLString(fileURLText(home.outside(u"a.m4a"_s)));
    // The file was never created, yet a URL comes back: a value says that a reference is stored,
    // not that the file exists.
    EXPECT_EQ(audioFileURL(*note, home.locations)->path(), home.outside(u"a.m4a"_s));
    EXPECT_TRUE(audioFileURL(*note, home.locations).has_value());
    // Two calls after the reference was set add two, so the result is worked out anew each time.
    EXPECT_EQ(benchmark.audioURLEvaluations(), before + 2);
}

// Removing the reference is not the same as attaching audio. The reason for removal, the retention
// start and the measured duration remain, so the note can still tell about audio it no longer has.
TEST(MessageAudioReferences, settingNoAudioClearsOnlyTheReference) {
    FakeClock clock;
    auto note = makeNote();
    note->setAudioFileURLString(u"file:///old.m4a"_s);
    note->setAudioRemovalReason(TranscriptAudioRemovalReason::removedByUser);
    note->setAudioRetentionStartedAt(5.0);
    note->setCachedAudioDuration(7.0);
    // The flag asks for a retention restart, but without a URL it has no effect and the start
    // stays 5.0.
    setAudioFileURL(*note, std::nullopt, true, clock);
    EXPECT_FALSE(note->audioFileURLString().has_value());
    EXPECT_EQ(note->audioRemovalReason(), TranscriptAudioRemovalReason::removedByUser);
    EXPECT_EQ(note->audioRetentionStartedAt(), 5.0);
    EXPECT_EQ(note->cachedAudioDuration(), 7.0);
}

// Attaching a file clears the removal reason in every case, whereas the retention start moves to
// the clock's time only when the flag is set. The cached duration of 7.0 survives here as well.
TEST(MessageAudioReferences, settingAFileStoresAFileURLAndRestartsRetentionOnlyWhenAsked) {
    struct Case {
        const char* name;
        QUrl url;
        bool restartsRetention;
        QString expectedStored;
        std::optional<double> expectedRetention;
    };
    FakeClock clock(1'800'000'000.0);
    const Case cases[] = {
        {"file URL, retention restarted", QUrl::fromLocalFile(u"/data/a b.m4a"_s), true, u"file:///data/a%20b.m4a"_s,
         1'800'000'000.0},
        {"file URL, retention kept", QUrl::fromLocalFile(u"/data/a.m4a"_s), false, u"file:///data/a.m4a"_s, 5.0},
        {"scheme-less URL", QUrl(u"/data/c.wav"_s), false, u"file:///data/c.wav"_s, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = makeNote();
        note->setAudioRemovalReason(TranscriptAudioRemovalReason::removedByUser);
        note->setAudioRetentionStartedAt(5.0);
        note->setCachedAudioDuration(7.0);
        setAudioFileURL(*note, c.url, c.restartsRetention, clock);
        EXPECT_EQ(note->audioFileURLString(), c.expectedStored);
        EXPECT_FALSE(note->audioRemovalReason().has_value());
        EXPECT_EQ(note->audioRetentionStartedAt(), c.expectedRetention);
        EXPECT_EQ(note->cachedAudioDuration(), 7.0);
    }
}

TEST(MessageAudioReferences, settingTheAudioResetsTheMeasurementAndTheExistenceCache) {
    const TempDir dir;
    FakeClock clock;
    auto note = makeNote();
    // The test keeps its own shared pointer, so it can still ask the fetch whether it was
    // cancelled after the note has let go of it.
    const auto running = std::make_shared<AudioMetadataFetch>();
    note->setAudioMetadataFetchTask(running);
    // An arbitrary start value; one change of audio must raise it by exactly one, to 42. A load
    // that compares generations can then tell that its result is out of date.
    note->setAudioMetadataFetchGeneration(41);
    note->setFailedAudioMetadataURL(QUrl::fromLocalFile(u"/old.m4a"_s));
    note->setFailedAudioMetadataAt(10.0);

    const QString path = dir.file(u"new.m4a"_s);
    // This question also puts the answer "missing" into the cache. Unless setting the audio drops
    // that entry, the last check would still get false for a file that now exists.
    EXPECT_FALSE(cachedFileExists(path));
    touch(path);
    setAudioFileURL(*note, QUrl::fromLocalFile(path), false, clock);

    EXPECT_TRUE(running->isCancelled());
    EXPECT_EQ(note->audioMetadataFetchTask(), nullptr);
    EXPECT_EQ(note->audioMetadataFetchGeneration(), 42u);
    // URL and time form one memo and must go together, or the new file could inherit the waiting
    // period of the old one.
    EXPECT_FALSE(note->failedAudioMetadataURL().has_value());
    EXPECT_FALSE(note->failedAudioMetadataAt().has_value());
    EXPECT_TRUE(cachedFileExists(path));
}

// The result is put together from names alone; none of these files exist. The audio's own folder
// comes first, and the imported folder serves only when the note has no audio.
TEST(MessageAudioReferences, thumbnailLiesBesideTheAudioOrInTheImportedFolder) {
    struct Case {
        const char* name;
        std::optional<QString> thumbnail;
        std::optional<QString> audio;
        std::optional<QString> importedFolder;
        std::optional<QString> expectedPath;
    };
    // With audio at /lib/Imported/v.m4a the thumbnail is /lib/Imported/thumb.jpg, although the
    // folder provider says /other. A name must be a single file name: "sub/thumb.jpg" and ".."
    // give nothing, so a stored name cannot lead out of the folder.
    const Case cases[] = {
        {"beside the audio", u"thumb.jpg"_s, u"file:///lib/Imported/v.m4a"_s, u"/other"_s,
         u"/lib/Imported/thumb.jpg"_s},
        {"no audio: imported folder", u"thumb.jpg"_s, std::nullopt, u"/lib/Audio/Imported"_s,
         u"/lib/Audio/Imported/thumb.jpg"_s},
        {"no audio and no folder", u"thumb.jpg"_s, std::nullopt, std::nullopt, std::nullopt},
        {"no name", std::nullopt, u"file:///lib/v.m4a"_s, std::nullopt, std::nullopt},
        {"empty name", u""_s, u"file:///lib/v.m4a"_s, std::nullopt, std::nullopt},
        {"name with a separator", u"sub/thumb.jpg"_s, u"file:///lib/v.m4a"_s, std::nullopt, std::nullopt},
        {"parent folder", u".."_s, u"file:///lib/v.m4a"_s, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = makeNote(MessageSourceType::imported);
        note->setVideoThumbnailFilename(c.thumbnail);
        note->setAudioFileURLString(c.audio);
        FixedLibraryFolders folders;
        folders.imported = c.importedFolder;
        const std::optional<QUrl> url = videoThumbnailURL(*note, folders);
        EXPECT_EQ(url ? std::optional<QString>(url->toLocalFile()) : std::nullopt, c.expectedPath);
    }
}

// The first predicate looks at the stage alone. The second also needs owned media, so an
// interrupted import that owns none is reported as interrupted but not as recoverable.
TEST(MessageAudioReferences, importPredicatesFollowTheStageAndTheOwnedMedia) {
    struct Case {
        std::optional<AudioImportStage> stage;
        bool ownsMedia;
        bool interruptedOrFailed;
        bool recoverable;
    };
    const Case cases[] = {
        {std::nullopt, false, false, false},
        {AudioImportStage::recoverableInterrupted, true, true, true},
        {AudioImportStage::recoverableInterrupted, false, true, false},
        {AudioImportStage::failed, true, true, true},
        {AudioImportStage::transcribing, true, false, false},
        {AudioImportStage::cancelled, true, false, false},
        {AudioImportStage::completed, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage ? audioImportStageRawText(*c.stage).toStdString() : std::string("none"));
        auto note = makeNote(MessageSourceType::imported);
        // Without a stage the note gets no transaction at all, and both predicates must then
        // answer false.
        if (c.stage) {
            AudioImportTransactionReceipt receipt;
            receipt.stage = *c.stage;
            // An empty receipt is enough, because it is its presence that counts here, not its
            // contents.
            if (c.ownsMedia)
                receipt.ownedMedia = OwnedAudioImportReceipt{};
            note->setAudioImportTransaction(receipt);
        }
        EXPECT_EQ(isAudioImportInterruptedOrFailed(*note), c.interruptedOrFailed);
        EXPECT_EQ(hasRecoverableImportMedia(*note), c.recoverable);
    }
}

// Builds the meeting folder up file by file and asks again after each step, so each answer can be
// traced to the one file just added.
TEST(MessageAudioReferences, meetingFolderNeedsItsManifestAndCombinedAudioItsFile) {
    const TempDir dir;
    const LegacyMediaLocations locations = LegacyMediaLocations::forHome(dir.file(u"home"_s));
    const QString folder = dir.file(u"Meetings/m1"_s);
    const QString audio = folder + u"/mic.m4a"_s;
    auto meeting = makeNote(MessageSourceType::meeting);
    meeting->setAudioFileURLString(fileURLText(audio));
    // Has the same audio path as the meeting note, so the source type is the only thing that can
    // make the answers differ.
    auto recorded = makeNote(MessageSourceType::recorded);
    recorded->setAudioFileURLString(fileURLText(audio));
    auto withoutAudio = makeNote(MessageSourceType::meeting);

    touch(audio);
    // Each new file needs a fresh cache, since the earlier questions may have stored that it was
    // missing.
    clearFileExistsCache();
    EXPECT_FALSE(meetingManifestURL(*meeting, locations).has_value());

    touch(folder + u"/manifest.json"_s);
    clearFileExistsCache();
    // Despite the function's name the result is the folder that holds manifest.json, not the
    // manifest file itself.
    EXPECT_EQ(meetingManifestURL(*meeting, locations), QUrl::fromLocalFile(folder));
    EXPECT_FALSE(meetingManifestURL(*recorded, locations).has_value());
    EXPECT_FALSE(meetingManifestURL(*withoutAudio, locations).has_value());
    // A manifest alone does not produce combined audio; that file is checked for separately.
    EXPECT_FALSE(meetingCombinedAudioURL(*meeting, locations).has_value());

    touch(folder + u"/combined.m4a"_s);
    clearFileExistsCache();
    EXPECT_EQ(meetingCombinedAudioURL(*meeting, locations), QUrl::fromLocalFile(folder + u"/combined.m4a"_s));
    EXPECT_FALSE(meetingCombinedAudioURL(*recorded, locations).has_value());
}
