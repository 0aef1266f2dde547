/*
 * Checks how a note's audio and video references, its removal reason and the state of the files
 * turn into one availability answer for each medium. resolve() gets its file checks, home folder
 * and reference resolvers through a context, so most tests run on fake sets of paths and touch no
 * disk. Audio has to be readable, or openable when it lies in the legacy container, while a video
 * only has to exist. The last test runs the real file checks against a temporary folder.
 */
#include "library/record/TranscriptMediaAvailability.h"

#include "library/record/RecordTestNotes.h"
#include "fakes/library/FakeMediaFileChecks.h"
#include "fakes/platform/FakeBookmarks.h"
#include "library/record/Message.h"
#include "library/record/SystemMediaFileChecks.h"
#include "library/video/OriginalVideoAccess.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kHome = u"/home/ada"_s;
const QString kContainer = u"/home/ada/Library/Containers/com.corvalune.Quietledger"_s;

// The context keeps only a pointer to the checks, so they must outlive it.
MediaAvailabilityContext contextWith(const FakeMediaFileChecks& checks) {
    return {NoteMediaReferences::standard(), &checks, kHome};
}

// Maps to the sets of the fake: absent is in neither, unreadable only in existing, readable in
// both.
enum class FileState { absent, unreadable, readable };

struct AudioCase {
    const char* name;
    // Without a path the note gets no audio URL at all, which differs from a URL whose file is
    // gone.
    std::optional<QString> storedPath;
    std::optional<TranscriptAudioRemovalReason> reason;
    FileState file;
    TranscriptAudioAvailability expected;
};

} // namespace

// The rules in order: a readable file is available, even with a removal reason; otherwise a reason
// means removed; otherwise a named file is missing and keeps its URL; otherwise nothing is
// attached. So an unreadable file with removedByUser reports removed, and the same file without a
// reason reports missing.
TEST(TranscriptMediaAvailability, decidesTheAudioStateByTheFirstRuleThatApplies) {
    const QString path = u"/data/Audio/Recorded/a.m4a"_s;
    const QUrl url = QUrl::fromLocalFile(path);
    const auto automatic = TranscriptAudioRemovalReason::automaticRetention;
    const AudioCase cases[] = {
        {"readable file wins over a reason", path, automatic, FileState::readable,
         TranscriptAudioAvailability::available(url)},
        {"readable file", path, std::nullopt, FileState::readable, TranscriptAudioAvailability::available(url)},
        {"unreadable file without reason", path, std::nullopt, FileState::unreadable,
         TranscriptAudioAvailability::missing(url)},
        {"absent file without reason", path, std::nullopt, FileState::absent,
         TranscriptAudioAvailability::missing(url)},
        {"reason and a vanished file", path, automatic, FileState::absent,
         TranscriptAudioAvailability::removed(automatic)},
        {"reason and an unreadable file", path, TranscriptAudioRemovalReason::removedByUser, FileState::unreadable,
         TranscriptAudioAvailability::removed(TranscriptAudioRemovalReason::removedByUser)},
        {"reason and no file named", std::nullopt, TranscriptAudioRemovalReason::voiceTypingCompleted,
         FileState::absent, TranscriptAudioAvailability::removed(TranscriptAudioRemovalReason::voiceTypingCompleted)},
        {"nothing named, no reason", std::nullopt, std::nullopt, FileState::absent,
         TranscriptAudioAvailability::notAttached()},
    };
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMediaFileChecks checks;
        // The two checks build on each other: a readable file passes both and lands in both sets.
        if (c.file != FileState::absent)
            checks.existing.insert(path);
        if (c.file == FileState::readable)
            checks.readable.insert(path);
        auto note = makeNote();
        if (c.storedPath)
            note->setAudioFileURLString(QUrl::fromLocalFile(*c.storedPath).toString());
        note->setAudioRemovalReason(c.reason);

        const auto media = TranscriptMediaAvailability::resolve(*note, contextWith(checks));

        EXPECT_EQ(media.audio, c.expected);
        // These notes carry no video reference, so the audio rules must leave the video answer at
        // notVideo.
        EXPECT_EQ(media.videoSource, TranscriptVideoSourceAvailability::notVideo());
    }
}

// Inside the legacy container, existing and readable don't suffice; only opening the file counts.
// The first half has both and still gets missing.
TEST(TranscriptMediaAvailability, requiresFilesInTheLegacyContainerToOpen) {
    const QString path = kContainer + u"/Data/Documents/Murmurscribe/Quick/a.m4a"_s;
    FakeMediaFileChecks checks;
    checks.existing.insert(path);
    checks.readable.insert(path);
    auto note = makeNote();
    note->setAudioFileURLString(QUrl::fromLocalFile(path).toString());

    EXPECT_EQ(TranscriptMediaAvailability::resolve(*note, contextWith(checks)).audio,
              TranscriptAudioAvailability::missing(QUrl::fromLocalFile(path)));

    // Now the file is openable but no longer listed as readable, and the answer turns to
    // available. That shows the open check replaces the readable check here and isn't added to it.
    checks.readable.clear();
    checks.openable.insert(path);
    EXPECT_EQ(TranscriptMediaAvailability::resolve(*note, contextWith(checks)).audio,
              TranscriptAudioAvailability::available(QUrl::fromLocalFile(path)));
}

TEST(TranscriptMediaAvailability, tellsWhichPathsLieInsideTheLegacyContainer) {
    // The comparison goes by whole folders on a cleaned path. The container itself counts as
    // inside, and "other/.." is folded away first. "QuietledgerBeta" begins with the same text but
    // is another folder, so it is outside, as is the same container under another user's home.
    const struct {
        QString path;
        bool inside;
    } cases[] = {
        {kContainer, true},
        {kContainer + u"/"_s, true},
        {kContainer + u"/Data/a.m4a"_s, true},
        {u"/home/ada/Library/Containers/other/../com.corvalune.Quietledger/a.m4a"_s, true},
        {kContainer + u"Beta/a.m4a"_s, false},
        {u"/home/ada/Documents/a.m4a"_s, false},
        {u"/home/bob/Library/Containers/com.corvalune.Quietledger/a.m4a"_s, false},
        {u""_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(isInsideLegacyContainer(c.path, kHome), c.inside);
    }
}

TEST(TranscriptMediaAvailability, decidesTheVideoStateFromTheReferenceAndTheFile) {
    const QString videoPath = u"/videos/talk.mov"_s;
    // An unreadable video still counts as available, unlike audio. When the file is gone, the name
    // shown comes from the URL first: talk.mov wins over the original name import.mov. A note with
    // only a bookmark falls back to the original name, and without one the answer carries no name.
    const struct {
        const char* name;
        std::optional<QString> urlString;
        std::optional<QByteArray> bookmark;
        std::optional<QString> originalFilename;
        FileState file;
        TranscriptVideoSourceAvailability expected;
    } cases[] = {
        {"present file", QUrl::fromLocalFile(videoPath).toString(), std::nullopt, std::nullopt, FileState::readable,
         TranscriptVideoSourceAvailability::available(QUrl::fromLocalFile(videoPath))},
        {"present but unreadable file", QUrl::fromLocalFile(videoPath).toString(), std::nullopt, std::nullopt,
         FileState::unreadable, TranscriptVideoSourceAvailability::available(QUrl::fromLocalFile(videoPath))},
        {"moved file", QUrl::fromLocalFile(videoPath).toString(), std::nullopt, u"import.mov"_s, FileState::absent,
         TranscriptVideoSourceAvailability::unavailable(u"talk.mov"_s)},
        {"unresolvable bookmark with an original name", std::nullopt, QByteArray("stale"), u"import.mov"_s,
         FileState::absent, TranscriptVideoSourceAvailability::unavailable(u"import.mov"_s)},
        {"unresolvable bookmark without a name", std::nullopt, QByteArray("stale"), std::nullopt, FileState::absent,
         TranscriptVideoSourceAvailability::unavailable(std::nullopt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMediaFileChecks checks;
        if (c.file != FileState::absent)
            checks.existing.insert(videoPath);
        if (c.file == FileState::readable)
            checks.readable.insert(videoPath);
        // Left without resolutions, so the bookmark in the last two rows can't be resolved to a
        // file.
        FakeBookmarks bookmarks;
        auto note = makeNote(MessageSourceType::imported, c.originalFilename);
        // The access asks the same fake as the context, so both agree on whether the file exists.
        // Its lambda refers to checks, which is declared before the note and therefore destroyed
        // after it.
        note->setOriginalVideoAccess(std::make_unique<OriginalVideoAccess>(
            bookmarks, [&checks](const QString& path) { return checks.exists(path); }));
        note->setOriginalVideoURLString(c.urlString);
        note->setOriginalVideoBookmarkData(c.bookmark);

        EXPECT_EQ(TranscriptMediaAvailability::resolve(*note, contextWith(checks)).videoSource, c.expected);
    }
}

// Neither the imported source type nor a file name such as clip.mp4 makes a note a video; that
// takes a stored URL or bookmark.
TEST(TranscriptMediaAvailability, treatsANoteWithoutVideoReferencesAsNotVideoWhateverItsSource) {
    FakeMediaFileChecks checks;
    for (MessageSourceType source : allMessageSourceTypes()) {
        SCOPED_TRACE(messageSourceTypeRawText(source).toStdString());
        auto note = makeNote(source, u"clip.mp4"_s);
        EXPECT_EQ(TranscriptMediaAvailability::resolve(*note, contextWith(checks)).videoSource,
                  TranscriptVideoSourceAvailability::notVideo());
    }
}

TEST(TranscriptMediaAvailability, resolvesTheAudioThroughTheGivenResolver) {
    const QString repaired = u"/data/Audio/Quick/a.m4a"_s;
    FakeMediaFileChecks checks;
    // Only the repaired path is known to the fake. The path stored in the note, /data/Quick/a.m4a,
    // would come out as missing.
    checks.addReadableFile(repaired);
    auto note = makeNote();
    note->setAudioFileURLString(u"file:///data/Quick/a.m4a"_s);
    MediaAvailabilityContext context{NoteMediaReferences::standard(), &checks, kHome};
    // Replaces just the audio resolver and leaves the other standard ones in place. The lambda
    // refers to the local path, so the context must not be used beyond this test.
    context.references.audioFileURL = [&](const Message&) { return std::optional(QUrl::fromLocalFile(repaired)); };

    EXPECT_EQ(TranscriptMediaAvailability::resolve(*note, context).audio,
              TranscriptAudioAvailability::available(QUrl::fromLocalFile(repaired)));
}

TEST(SystemMediaFileChecks, answersFromTheFileSystem) {
    TempDir dir;
    const QString present = dir.file(u"a.wav"_s);
    {
        // The inner scope destroys the file object, which closes it and flushes its bytes before
        // the checks run.
        QFile file(present);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }
    const SystemMediaFileChecks checks;
    EXPECT_TRUE(checks.exists(present));
    EXPECT_TRUE(checks.isReadable(present));
    EXPECT_TRUE(checks.opensReadOnly(present));
    // A folder counts as existing too, so exists() alone doesn't prove that there is a file to
    // play.
    EXPECT_TRUE(checks.exists(dir.path()));

    const QString absent = dir.file(u"gone.wav"_s);
    EXPECT_FALSE(checks.exists(absent));
    EXPECT_FALSE(checks.isReadable(absent));
    EXPECT_FALSE(checks.opensReadOnly(absent));
    // A null path is answered with false.
    EXPECT_FALSE(checks.exists(QString()));
}
