/*
 * Checks the snapshot of managed audio storage that the state builds from its notes and from the
 * library's folders. The tests set folders on the fake library, hand the state a list of notes and
 * compare the snapshot's items, root lists and fallback folder. Items come from the notes alone,
 * whereas the roots are filled even when no note counts.
 */
#include "app/state/VirevidState.h"

#include "StateHarness.h"
#include "app/state/ManagedStorageSnapshot.h"
#include "library/record/Message.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A missing audio argument leaves the note without an audio file, which the fallback cases rely
// on.
std::shared_ptr<Message> makeNote(MessageSourceType source, std::optional<QString> audio = std::nullopt) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, source, std::nullopt);
    note->setAudioFileURLString(audio);
    return note;
}

// An imported note that also names its original video; this is what puts it under
// videoExtractedAudio in the expected items.
std::shared_ptr<Message> makeVideoNote(std::optional<QString> audio, std::optional<QString> thumbnail) {
    auto note = makeNote(MessageSourceType::imported, std::move(audio));
    note->setOriginalVideoURLString(u"/Videos/talk.mp4"_s);
    note->setVideoThumbnailFilename(thumbnail);
    return note;
}

// The state is declared after the harness that made it, so it is destroyed first, while the fake
// library still exists.
struct StorageHarness {
    StateHarness harness;
    std::unique_ptr<VirevidState> state;

    StorageHarness() {
        FakeLibraryLifecycle& library = harness.library;
        library.mediaRoots = {{MessageSourceType::recorded, {u"/lib/Audio/Recorded"_s}},
                              {MessageSourceType::imported, {u"/lib/Audio/Imported"_s}}};
        // Meeting folders sit in a list of their own, apart from the roots that are keyed by
        // source.
        library.meetingRoots = {u"/lib/Audio/Meetings"_s};
        library.audioDirectories = {{MessageSourceType::imported, u"/lib/Audio/Imported"_s}};
        state = harness.makeState();
    }
};

} // namespace

TEST(VirevidState, storageSnapshotCopiesCountedNotesInListOrder) {
    StorageHarness h;
    // The quick note has an audio file and still must not appear, so it is the source that leaves
    // it out and not a lack of audio. The other three keep their list order.
    h.state->setMessages({makeNote(MessageSourceType::fnQuick, u"/lib/Audio/Quick/q.m4a"_s),
                          makeVideoNote(u"/lib/Audio/Imported/v.m4a"_s, u"v.jpg"_s),
                          makeNote(MessageSourceType::meeting, u"/lib/Audio/Meetings/s1/combined.m4a"_s),
                          makeNote(MessageSourceType::recorded, u"file:///lib/Audio/Recorded/r.m4a"_s)});
    const VirevidState::ManagedStorageSnapshot snapshot = h.state->managedStorageSnapshot();

    using C = ManagedAudioStorageCategory;
    const QList<ManagedStorageSnapshot::Item> expected{
        {C::videoExtractedAudio, MessageSourceType::imported, u"/lib/Audio/Imported/v.m4a"_s, u"v.jpg"_s},
        {C::meeting, MessageSourceType::meeting, u"/lib/Audio/Meetings/s1/combined.m4a"_s, std::nullopt},
        {C::recorded, MessageSourceType::recorded, u"file:///lib/Audio/Recorded/r.m4a"_s, std::nullopt},
    };
    EXPECT_EQ(snapshot.items, expected);
    EXPECT_FALSE(snapshot.canonicalRoots.contains(MessageSourceType::meeting));
    EXPECT_EQ(snapshot.canonicalRoots.value(MessageSourceType::recorded), QStringList{u"/lib/Audio/Recorded"_s});
    EXPECT_EQ(snapshot.meetingRoots, QStringList{u"/lib/Audio/Meetings"_s});
    // The video note has a thumbnail, but its audio path is known too, so no fallback folder is
    // given.
    EXPECT_EQ(snapshot.importedAudioDirectoryFallback, std::nullopt);
}

// Only quick notes: nothing is counted, yet the folders still come from the
// library, which without a folder knows empty lists (and no meeting entry).
TEST(VirevidState, storageSnapshotOfQuickNotesStillNamesTheFolders) {
    StateHarness harness;
    harness.library.mediaRoots = {{MessageSourceType::recorded, {}}, {MessageSourceType::imported, {}}};
    auto state = harness.makeState();
    state->setMessages({makeNote(MessageSourceType::fnQuick), makeNote(MessageSourceType::fnQuick)});
    const VirevidState::ManagedStorageSnapshot snapshot = state->managedStorageSnapshot();
    EXPECT_TRUE(snapshot.items.isEmpty());
    EXPECT_EQ(snapshot.canonicalRoots.size(), 2);
    EXPECT_TRUE(snapshot.canonicalRoots.contains(MessageSourceType::recorded));
    // Reading an absent key would give an empty list as well, so it takes the size and contains
    // checks to tell a source without folders from a source without an entry.
    EXPECT_TRUE(snapshot.canonicalRoots.value(MessageSourceType::imported).isEmpty());
    EXPECT_FALSE(snapshot.canonicalRoots.contains(MessageSourceType::meeting));
    EXPECT_TRUE(snapshot.meetingRoots.isEmpty());
}

TEST(VirevidState, importedFolderFallbackOnlyForAThumbnailWithoutAudio) {
    struct Case {
        const char* name;
        std::optional<QString> audio;
        std::optional<QString> thumbnail;
        std::optional<QString> fallback;
    };
    // The fallback needs a thumbnail name that isn't empty and a missing audio path. With audio
    // and v.jpg the first condition holds but the second fails, so the result is nullopt; with
    // v.jpg alone both hold and the imported folder is returned.
    const Case cases[] = {
        {"audio and thumbnail", u"/lib/Audio/Imported/v.m4a"_s, u"v.jpg"_s, std::nullopt},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"empty thumbnail name", std::nullopt, u""_s, std::nullopt},
        {"thumbnail only", std::nullopt, u"v.jpg"_s, u"/lib/Audio/Imported"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case keeps the notes of one case out of the next snapshot.
        StorageHarness h;
        // An audio-only import without any thumbnail never asks for the folder.
        h.state->setMessages({makeNote(MessageSourceType::imported), makeVideoNote(c.audio, c.thumbnail)});
        EXPECT_EQ(h.state->managedStorageSnapshot().importedAudioDirectoryFallback, c.fallback);
    }
}
