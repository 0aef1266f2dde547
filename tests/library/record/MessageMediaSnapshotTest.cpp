/*
 * Checks the two snapshots that let a change to a note's media be undone: one for the audio
 * attachment and its companions, one for the reference to the original video. The tests take a
 * snapshot, mostly change the note afterwards, restore and compare the fields. Taking the media
 * snapshot must leave the note's persistence generation alone, while restoring either kind must
 * raise it, so that a row cached earlier is not reused. Restoring the video reference also has to
 * close the accesses opened in the meantime.
 */
#include "library/record/MessageMediaAttachmentSnapshot.h"
#include "library/record/MessageOriginalVideoReferenceSnapshot.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeBookmarks.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/video/OriginalVideoAccess.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

std::unique_ptr<Message> makeImportedNote() {
    return std::make_unique<Message>(QUuid::createUuid(), u"2026-01-02 03:04"_s, 1'700'000'000.0,
                                     MessageSourceType::imported, u"talk.mov"_s);
}

// A clock far from every retention start the tests store, so that a restarted
// retention period would show.
const FakeClock kClock{1'800'000'000.0};

// Overwrites the fields the attachment test fills, so one that restore forgot stays visibly wrong.
// The URL is changed first and the reason and retention start are set after it, so whatever
// setAudioFileURL makes of those two is replaced by known values. The reason used here appears in
// none of the cases.
void detachAudio(Message& note) {
    setAudioFileURL(note, std::nullopt, false, kClock);
    note.setAudioRemovalReason(TranscriptAudioRemovalReason::automaticRetention);
    note.setAudioRetentionStartedAt(std::nullopt);
    note.setVideoThumbnailFilename(std::nullopt);
    note.setCachedAudioDuration(std::nullopt);
}

} // namespace

TEST(MessageMediaAttachmentSnapshot, putsBackTheAttachmentAsItWas) {
    const QUrl audio = QUrl::fromLocalFile(u"/data/Audio/Imported/a.m4a"_s);
    // The cases combine a present or absent file with a present or absent reason. A restore that
    // worked out the reason from the URL alone would fail, since the same audio URL appears once
    // without a reason and once with one.
    const struct {
        const char* name;
        std::optional<QUrl> url;
        std::optional<TranscriptAudioRemovalReason> reason;
    } cases[] = {
        {"no audio file", std::nullopt, TranscriptAudioRemovalReason::removedByUser},
        {"audio file without reason", audio, std::nullopt},
        {"audio file with an earlier reason", audio, TranscriptAudioRemovalReason::legacyPrivacyPreference},
        {"no file and no reason", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = makeImportedNote();
        note->setAudioFileURLString(c.url ? std::optional(c.url->toString()) : std::nullopt);
        note->setAudioRemovalReason(c.reason);
        note->setAudioRetentionStartedAt(1'700'000'500.0);
        note->setVideoThumbnailFilename(u"thumb.jpg"_s);
        note->setCachedAudioDuration(42.5);

        const auto snapshot = MessageMediaAttachmentSnapshot::take(*note, NoteMediaReferences::standard());
        EXPECT_EQ(snapshot.audioFileURL, c.url);
        detachAudio(*note);
        snapshot.restore(*note, kClock);

        EXPECT_EQ(note->audioFileURLString(), c.url ? std::optional(c.url->toString()) : std::nullopt);
        EXPECT_EQ(note->audioRemovalReason(), c.reason);
        // A retention period restarted by the restore would read 1'800'000'000 from kClock here,
        // not the stored 1'700'000'500.
        EXPECT_EQ(note->audioRetentionStartedAt(), std::optional(1'700'000'500.0));
        EXPECT_EQ(note->videoThumbnailFilename(), std::optional(u"thumb.jpg"_s));
        EXPECT_EQ(note->cachedAudioDuration(), std::optional(42.5));
    }
}

TEST(MessageMediaAttachmentSnapshot, leavesTheNoteUnchangedWhenTaken) {
    auto note = makeImportedNote();
    note->setAudioFileURLString(u"file:///data/a.m4a"_s);
    const quint64 generation = note->persistenceSnapshotGeneration();

    const auto snapshot = MessageMediaAttachmentSnapshot::take(*note, NoteMediaReferences::standard());

    EXPECT_EQ(note->persistenceSnapshotGeneration(), generation);
    EXPECT_EQ(snapshot.audioFileURL, std::optional(QUrl(u"file:///data/a.m4a"_s)));
}

TEST(MessageMediaAttachmentSnapshot, restoringInvalidatesTheCachedRow) {
    auto note = makeImportedNote();
    const auto snapshot = MessageMediaAttachmentSnapshot::take(*note, NoteMediaReferences::standard());
    // Read after take and with no change before restore, so the note gets back the values it
    // already has. The generation must rise even then.
    const quint64 generation = note->persistenceSnapshotGeneration();

    snapshot.restore(*note, kClock);

    EXPECT_GT(note->persistenceSnapshotGeneration(), generation);
}

TEST(MessageOriginalVideoReferenceSnapshot, putsBackTheReferenceAndClosesEveryOpenAccess) {
    FakeBookmarks bookmarks;
    bookmarks.resolutions.insert(QByteArray("new"), {QUrl(u"file:///videos/new.mov"_s), false});
    auto note = makeImportedNote();
    // The predicate accepts any path, so the invented video files need not exist on disk.
    note->setOriginalVideoAccess(
        std::make_unique<OriginalVideoAccess>(bookmarks, [](const QString&) { return true; }));
    const OriginalVideoSourceIdentity identity{};
    note->setOriginalVideoURLString(u"file:///videos/old.mov"_s);
    // The old reference has a URL but no bookmark. Restoring must therefore remove the bookmark
    // set later, not merely skip a field that was empty.
    note->setOriginalVideoBookmarkData(std::nullopt);
    note->setOriginalVideoSourceIdentity(identity);
    const auto snapshot = MessageOriginalVideoReferenceSnapshot::take(*note);

    note->setOriginalVideoURLString(u"file:///videos/new.mov"_s);
    note->setOriginalVideoBookmarkData(QByteArray("new"));
    note->setOriginalVideoSourceIdentity(std::nullopt);
    // Two starts give more than one hold, so a restore that released a single hold would leave the
    // access open. The assertions prove that something is open; otherwise the zero checks after
    // the restore would mean nothing.
    ASSERT_TRUE(note->originalVideoAccess()->start());
    ASSERT_TRUE(note->originalVideoAccess()->start());
    ASSERT_GT(note->originalVideoAccess()->totalHolds(), 1);
    ASSERT_FALSE(bookmarks.open.isEmpty());
    const quint64 generation = note->persistenceSnapshotGeneration();

    snapshot.restore(*note);

    EXPECT_EQ(note->originalVideoAccess()->totalHolds(), 0);
    EXPECT_TRUE(bookmarks.open.isEmpty());
    EXPECT_EQ(note->originalVideoURLString(), std::optional(u"file:///videos/old.mov"_s));
    EXPECT_EQ(note->originalVideoBookmarkData(), std::nullopt);
    // A default identity is still a present value, so the restore must tell it apart from the
    // nullopt set in between.
    EXPECT_EQ(note->originalVideoSourceIdentity(), std::optional(identity));
    EXPECT_GT(note->persistenceSnapshotGeneration(), generation);
}
