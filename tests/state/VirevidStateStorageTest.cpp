/*
 * Checks in two stages how the library's audio files are gathered for storage accounting. First
 * the state's library turns the note list and folder lists into a ManagedStorageSnapshot; these
 * tests use paths that need not exist. Then the static LibraryState::managedStoragePaths turns a
 * snapshot into a path list per category; those tests build the snapshot by hand and set it
 * against real files and links in a temporary folder. LibraryState::directorySize is tested
 * separately on such a folder.
 */
#include "state/VirevidState.h"

#include "StateHarness.h"
#include "state/ManagedStorageSnapshot.h"
#include "library/record/Message.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "state/library/LibraryState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

std::shared_ptr<Message> makeNoteWithAudio(MessageSourceType source, std::optional<QString> audio = std::nullopt) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, source, std::nullopt);
    note->setAudioFileURLString(audio);
    return note;
}

// The original video URL sets this note apart from a plain import: the snapshot is expected to
// file it under videoExtractedAudio although its source is imported.
std::shared_ptr<Message> makeStorageVideoNote(std::optional<QString> audio, std::optional<QString> thumbnail) {
    auto note = makeNoteWithAudio(MessageSourceType::imported, std::move(audio));
    note->setOriginalVideoURLString(u"/Videos/talk.mp4"_s);
    note->setVideoThumbnailFilename(thumbnail);
    return note;
}

// The folders are filled in before makeState, and state is declared after harness so that it is
// destroyed first, while the fakes it was made from still exist.
struct StorageHarness {
    StateHarness harness;
    std::unique_ptr<VirevidState> state;

    StorageHarness() {
        FakeLibraryLifecycle& library = harness.library;
        library.mediaRoots = {{MessageSourceType::recorded, {u"/lib/Audio/Recorded"_s}},
                              {MessageSourceType::imported, {u"/lib/Audio/Imported"_s}}};
        library.meetingRoots = {u"/lib/Audio/Meetings"_s};
        // The same folder as the imported root above. It is the fallback the snapshot should name,
        // and managedStoragePaths accepts a fallback only from among the imported roots.
        library.audioDirectories = {{MessageSourceType::imported, u"/lib/Audio/Imported"_s}};
        state = harness.makeState();
    }
};

} // namespace

// The quick note leads the list yet yields no item. The others keep their list order instead of
// being grouped by category, and their audio strings are copied untouched, so the file URL is
// still a URL here.
TEST(VirevidState, storageSnapshotCopiesCountedNotesInListOrder) {
    StorageHarness h;
    h.state->setMessages({makeNoteWithAudio(MessageSourceType::fnQuick, u"/lib/Audio/Quick/q.m4a"_s),
                          makeStorageVideoNote(u"/lib/Audio/Imported/v.m4a"_s, u"v.jpg"_s),
                          makeNoteWithAudio(MessageSourceType::meeting, u"/lib/Audio/Meetings/s1/combined.m4a"_s),
                          makeNoteWithAudio(MessageSourceType::recorded, u"file:///lib/Audio/Recorded/r.m4a"_s)});
    const ManagedStorageSnapshot snapshot = h.state->library().managedStorageSnapshot();

    using C = ManagedAudioStorageCategory;
    const QList<ManagedStorageSnapshot::Item> expected{
        {C::videoExtractedAudio, MessageSourceType::imported, u"/lib/Audio/Imported/v.m4a"_s, u"v.jpg"_s},
        {C::meeting, MessageSourceType::meeting, u"/lib/Audio/Meetings/s1/combined.m4a"_s, std::nullopt},
        {C::recorded, MessageSourceType::recorded, u"file:///lib/Audio/Recorded/r.m4a"_s, std::nullopt},
    };
    EXPECT_EQ(snapshot.items, expected);
    // Meeting folders travel in meetingRoots, not under a meeting key here.
    EXPECT_FALSE(snapshot.canonicalRoots.contains(MessageSourceType::meeting));
    EXPECT_EQ(snapshot.canonicalRoots.value(MessageSourceType::recorded), QStringList{u"/lib/Audio/Recorded"_s});
    EXPECT_EQ(snapshot.meetingRoots, QStringList{u"/lib/Audio/Meetings"_s});
    EXPECT_EQ(snapshot.importedAudioDirectoryFallback, std::nullopt);
}

// Only quick notes: nothing is counted, yet the folders still come from the
// library, which without a folder knows empty lists (and no meeting entry).
TEST(VirevidState, storageSnapshotOfQuickNotesStillNamesTheFolders) {
    StateHarness harness;
    harness.library.mediaRoots = {{MessageSourceType::recorded, {}}, {MessageSourceType::imported, {}}};
    auto state = harness.makeState();
    state->setMessages({makeNoteWithAudio(MessageSourceType::fnQuick), makeNoteWithAudio(MessageSourceType::fnQuick)});
    const ManagedStorageSnapshot snapshot = state->library().managedStorageSnapshot();
    EXPECT_TRUE(snapshot.items.isEmpty());
    // value() returns an empty list for an absent key too, so the size and contains checks are
    // what tell an entry with no folders from no entry.
    EXPECT_EQ(snapshot.canonicalRoots.size(), 2);
    EXPECT_TRUE(snapshot.canonicalRoots.contains(MessageSourceType::recorded));
    EXPECT_TRUE(snapshot.canonicalRoots.value(MessageSourceType::imported).isEmpty());
    EXPECT_FALSE(snapshot.canonicalRoots.contains(MessageSourceType::meeting));
    EXPECT_TRUE(snapshot.meetingRoots.isEmpty());
}

// A thumbnail is looked up beside its note's audio, so the folder is needed just when there is a
// thumbnail name and no audio to locate it by. An empty name counts as no thumbnail.
TEST(VirevidState, importedFolderFallbackOnlyForAThumbnailWithoutAudio) {
    struct Case {
        const char* name;
        std::optional<QString> audio;
        std::optional<QString> thumbnail;
        std::optional<QString> fallback;
    };
    const Case cases[] = {
        {"audio and thumbnail", u"/lib/Audio/Imported/v.m4a"_s, u"v.jpg"_s, std::nullopt},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"empty thumbnail name", std::nullopt, u""_s, std::nullopt},
        {"thumbnail only", std::nullopt, u"v.jpg"_s, u"/lib/Audio/Imported"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageHarness h;
        // An audio-only import without any thumbnail never asks for the folder.
        h.state->setMessages({makeNoteWithAudio(MessageSourceType::imported), makeStorageVideoNote(c.audio, c.thumbnail)});
        EXPECT_EQ(h.state->library().managedStorageSnapshot().importedAudioDirectoryFallback, c.fallback);
    }
}

namespace {

using Category = ManagedAudioStorageCategory;

// A library on disk: LIB/Recorded, LIB/Imported and LIB/Meetings, with the
// files each test puts there.
struct LibraryOnDisk {
    TempDir dir;
    // Resolved up front, because the temporary folder may itself be reached through a link and the
    // tests compare paths as text. The members below are built from root, and root from dir, so
    // their declaration order must stay.
    QString root = QFileInfo(dir.path()).canonicalFilePath();
    QString recorded = root + u"/Recorded"_s;
    QString imported = root + u"/Imported"_s;
    QString meetings = root + u"/Meetings"_s;

    LibraryOnDisk() {
        for (const QString& folder : {recorded, imported, meetings})
            QDir().mkpath(folder);
    }

    // Creates missing parent folders, so a test can name a nested file directly, and returns the
    // path for use in items and expectations.
    QString write(const QString& path, qint64 bytes = 4) const {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // Throwing ends the test here; otherwise a file that was not written could pass for one
        // that was rightly left out.
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write fixture file");
        file.write(QByteArray(bytes, 'x'));
        return path;
    }

    ManagedStorageSnapshot snapshot(QList<ManagedStorageSnapshot::Item> items) const {
        ManagedStorageSnapshot snapshot;
        snapshot.items = std::move(items);
        snapshot.canonicalRoots = {{MessageSourceType::recorded, {recorded}}, {MessageSourceType::imported, {imported}}};
        snapshot.meetingRoots = {meetings};
        return snapshot;
    }
};

ManagedStorageSnapshot::Item item(Category category, MessageSourceType source, std::optional<QString> audio,
                                  std::optional<QString> thumbnail = std::nullopt) {
    return ManagedStorageSnapshot::Item{category, source, std::move(audio), std::move(thumbnail)};
}

} // namespace

TEST(VirevidState, storagePathsOfNoItemsAreFourEmptyLists) {
    const auto paths = LibraryState::managedStoragePaths(ManagedStorageSnapshot{});
    // value() would hide a missing category behind an empty list, so the count is checked first.
    ASSERT_EQ(paths.size(), 4);
    for (const Category category : allManagedAudioStorageCategories())
        EXPECT_TRUE(paths.value(category).isEmpty()) << managedAudioStorageCategoryRawText(category).toStdString();
}

// A session's tracks count once, as their folder; a meeting file directly in
// the root counts as itself.
TEST(VirevidState, meetingAudioCountsAsItsSessionFolder) {
    LibraryOnDisk library;
    const QString system = library.write(library.meetings + u"/s1/system.m4a"_s);
    const QString mic = library.write(library.meetings + u"/s1/mic.wav"_s);
    const QString loose = library.write(library.meetings + u"/loose.m4a"_s);
    const QString elsewhere = library.write(library.root + u"/elsewhere.m4a"_s);
    const auto paths = LibraryState::managedStoragePaths(library.snapshot({
        item(Category::meeting, MessageSourceType::meeting, system),
        item(Category::meeting, MessageSourceType::meeting, QUrl::fromLocalFile(mic).toString()),
        item(Category::meeting, MessageSourceType::meeting, loose),
        item(Category::meeting, MessageSourceType::meeting, elsewhere),
        item(Category::meeting, MessageSourceType::meeting, std::nullopt),
    }));
    // The two tracks collapse into the single entry s1, even though one is stored as a path and
    // the other as a file URL. The expected list is in path order, not item order: loose.m4a
    // precedes s1 although its item comes later.
    EXPECT_EQ(paths.value(Category::meeting), (QStringList{loose, library.meetings + u"/s1"_s}));
}

TEST(VirevidState, onlyFilesDirectlyInTheirSourceFoldersAreCounted) {
    LibraryOnDisk library;
    const QString direct = library.write(library.recorded + u"/a.m4a"_s);
    const QString nested = library.write(library.recorded + u"/old/b.m4a"_s);
    const QString wrongFolder = library.write(library.imported + u"/c.m4a"_s);
    const QString audio = library.write(library.imported + u"/d.m4a"_s);
    // direct is listed twice to show that two notes sharing a file count it once. nested lies one
    // level too deep, and wrongFolder fails because a recorded item is checked against the
    // recorded folders, not the imported ones.
    const auto paths = LibraryState::managedStoragePaths(library.snapshot({
        item(Category::recorded, MessageSourceType::recorded, direct),
        item(Category::recorded, MessageSourceType::recorded, direct),
        item(Category::recorded, MessageSourceType::recorded, nested),
        item(Category::recorded, MessageSourceType::recorded, wrongFolder),
        item(Category::importedAudio, MessageSourceType::imported, audio),
    }));
    EXPECT_EQ(paths.value(Category::recorded), QStringList{direct});
    EXPECT_EQ(paths.value(Category::importedAudio), QStringList{audio});
}

// A link to the library counts its file under the path as stored, once the
// link resolves into the source's folder.
TEST(VirevidState, linkedAudioCountsUnderItsStoredPath) {
    LibraryOnDisk library;
    const QString file = library.write(library.recorded + u"/a.m4a"_s);
    const QString link = library.root + u"/Shortcut"_s;
    ASSERT_TRUE(QFile::link(library.recorded, link));
    // The stored path is tidied as text, so the /./ step disappears, but the link in it is not
    // replaced by its target. Shortcut lies outside the recorded folder, so membership has to be
    // judged on the resolved path while the result keeps the stored one.
    const auto paths = LibraryState::managedStoragePaths(
        library.snapshot({item(Category::recorded, MessageSourceType::recorded, link + u"/./a.m4a"_s)}));
    EXPECT_EQ(paths.value(Category::recorded), QStringList{link + u"/a.m4a"_s});
    EXPECT_NE(paths.value(Category::recorded).first(), file);
}

// A file link is judged by where it leads: into its source's folder it
// counts under its stored path, out of the library it owns nothing; a path
// through a missing folder owns nothing either.
TEST(VirevidState, linkedFilesCountOnlyWhenTheyLeadIntoTheirSourceFolder) {
    LibraryOnDisk library;
    const QString file = library.write(library.recorded + u"/a.m4a"_s);
    const QString outside = library.write(library.root + u"/outside.m4a"_s);
    const QString inward = library.recorded + u"/inward.m4a"_s;
    const QString outward = library.recorded + u"/outward.m4a"_s;
    // QFile::link takes the target first and the link's own path second. Both links sit in the
    // recorded folder, so their location cannot tell them apart; their targets do.
    ASSERT_TRUE(QFile::link(file, inward));
    ASSERT_TRUE(QFile::link(outside, outward));
    const auto paths = LibraryState::managedStoragePaths(library.snapshot({
        item(Category::recorded, MessageSourceType::recorded, outward),
        item(Category::recorded, MessageSourceType::recorded, inward),
        item(Category::recorded, MessageSourceType::recorded, library.recorded + u"/gone/b.m4a"_s),
    }));
    EXPECT_EQ(paths.value(Category::recorded), QStringList{inward});
}

TEST(VirevidState, videoThumbnailsCountBesideTheirAudioOrInTheImportedFallback) {
    LibraryOnDisk library;
    const QString audio = library.write(library.imported + u"/v.m4a"_s);
    const QString besideAudio = library.write(library.imported + u"/v.jpg"_s);
    const QString orphan = library.write(library.imported + u"/w.jpg"_s);
    // The first item finds v.jpg in the folder of its audio; the second has no audio and finds
    // w.jpg through the fallback. The last two names point out of the imported folder, and must
    // add nothing.
    ManagedStorageSnapshot snapshot = library.snapshot({
        item(Category::videoExtractedAudio, MessageSourceType::imported, audio, u"v.jpg"_s),
        item(Category::videoExtractedAudio, MessageSourceType::imported, std::nullopt, u"w.jpg"_s),
        item(Category::videoExtractedAudio, MessageSourceType::imported, std::nullopt, u"../x.jpg"_s),
        item(Category::videoExtractedAudio, MessageSourceType::imported, std::nullopt, u".."_s),
    });
    snapshot.importedAudioDirectoryFallback = library.imported;
    EXPECT_EQ(LibraryState::managedStoragePaths(snapshot).value(Category::videoExtractedAudio),
              (QStringList{besideAudio, audio, orphan}));

    // A fallback folder that is not one of the imported roots owns nothing.
    snapshot.importedAudioDirectoryFallback = library.recorded;
    // w.jpg drops out with its fallback, while v.jpg stays because it is found through the audio's
    // path.
    EXPECT_EQ(LibraryState::managedStoragePaths(snapshot).value(Category::videoExtractedAudio),
              (QStringList{besideAudio, audio}));
}

// Only a.m4a and b.m4a count, 100 + 20 = 120 bytes. The differing sizes let a wrong total tell
// what slipped in: 127 would mean the dot file, 5120 the hidden folder and 3120 the followed file
// link.
TEST(VirevidState, directorySizeCountsVisibleRegularFilesAtEveryDepth) {
    LibraryOnDisk library;
    library.write(library.recorded + u"/a.m4a"_s, 100);
    library.write(library.recorded + u"/deep/er/b.m4a"_s, 20);
    library.write(library.recorded + u"/.DS_Store"_s, 7);
    library.write(library.recorded + u"/.hidden/c.m4a"_s, 5000);
    library.write(library.root + u"/outside.m4a"_s, 3000);
    ASSERT_TRUE(QFile::link(library.root + u"/outside.m4a"_s, library.recorded + u"/link.m4a"_s));
    // This link points at the parent of the scanned folder, so following it would lead back into
    // recorded again and again.
    ASSERT_TRUE(QFile::link(library.root, library.recorded + u"/loop"_s));
    EXPECT_EQ(LibraryState::directorySize(library.recorded), 120);
    // A folder that does not exist has size 0 instead of being an error.
    EXPECT_EQ(LibraryState::directorySize(library.root + u"/missing"_s), 0);
}
