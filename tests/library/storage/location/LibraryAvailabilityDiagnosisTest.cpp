/*
 * Checks the text that tells why a library folder cannot be used, compared as exact strings, so
 * renaming or reordering a field breaks these tests. classifyLocation names the kind of place from
 * the path, classifyBookmark turns bookmark data into an outcome, and reasonLine joins such an
 * outcome or a configured path with what stat reports. Real folders in a temporary directory give
 * the ordinary results, and queued stat failures give the errors a normal disk would not.
 */
#include "library/storage/location/LibraryAvailabilityDiagnosis.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeBookmarks.h"
#include "library/storage/location/LocationTestSupport.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using LibraryAvailabilityDiagnosis::BookmarkOutcome;

TEST(LibraryAvailabilityDiagnosis, classifiesPlacesInOrder) {
    const QString home = u"/home/u"_s;
    const QString documents = u"/home/u/Documents"_s;
    struct Case {
        QString path;
        QString kind;
    };
    // Documents, Desktop and the cloud folders lie inside the home, so they must win over it:
    // "/home/u/Documents" is documents, not home. Matching goes by whole components, which makes
    // "DocumentsOld" plain home and "/mntx/lib" other, while "/mnt" itself already counts as
    // external.
    const Case cases[] = {
        {u"/home/u/Documents"_s, u"documents"_s},
        {u"/home/u/Documents/Murmurscribe"_s, u"documents"_s},
        {u"/home/u/DocumentsOld/Murmurscribe"_s, u"home"_s},
        {u"/home/u/Desktop/x"_s, u"desktop"_s},
        {u"/home/u/Downloads/../Downloads/x"_s, u"downloads"_s},
        {u"/home/u/Library/Mobile Documents/x"_s, u"icloud_drive"_s},
        {u"/home/u/Library/CloudStorage/Box/x"_s, u"cloud_storage"_s},
        {u"/Volumes/Disk/Murmurscribe"_s, u"external_volume"_s},
        {u"/media/u/usb/Murmurscribe"_s, u"external_volume"_s},
        {u"/run/media/u/usb"_s, u"external_volume"_s},
        {u"/mnt"_s, u"external_volume"_s},
        {u"/mntx/lib"_s, u"other"_s},
        {u"/home/u"_s, u"home"_s},
        {u"/srv/lib"_s, u"other"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(LibraryAvailabilityDiagnosis::classifyLocation(c.path, home, documents), c.kind);
    }
}

TEST(LibraryAvailabilityDiagnosis, reasonLineSaysWhyTheConfiguredPathIsNotThere) {
    TempDir root;
    const QString home = root.path() + u"/home"_s;
    const QString documents = home + u"/Documents"_s;
    makeFolder(documents);
    const QString present = documents + u"/Murmurscribe"_s;
    makeFolder(present);
    FaultInjectingFileOps ops;

    EXPECT_EQ(LibraryAvailabilityDiagnosis::reasonLine(std::nullopt, QString(), home, documents, ops),
              std::pair(u"reason=no_configured_path path_kind=none"_s, u"ok"_s));
    // Errno 2 is ENOENT. Neither the folder nor its parent exists, hence the error in both fields.
    EXPECT_EQ(LibraryAvailabilityDiagnosis::reasonLine(std::nullopt, u"/Volumes/Gone/Murmurscribe"_s, home, documents,
                                                       ops)
                  .first,
              u"reason=custom_path_missing path_kind=custom location=external_volume errno=2 parent=errno=2"_s);
    EXPECT_EQ(LibraryAvailabilityDiagnosis::reasonLine(std::nullopt, present, home, documents, ops).first,
              u"reason=custom_path_present_now path_kind=custom location=documents errno=0 parent=ok"_s);

    // Path and parent take the two EACCES (13); the second half of the pair comes from a further
    // stat, which takes the EPERM (1).
    ops.failNext(FileOps::Op::stat, EACCES);
    ops.failNext(FileOps::Op::stat, EACCES);
    ops.failNext(FileOps::Op::stat, EPERM);
    EXPECT_EQ(LibraryAvailabilityDiagnosis::reasonLine(std::nullopt, present, home, documents, ops),
              std::pair(u"reason=stat_denied path_kind=custom location=documents errno=13 parent=errno=13"_s,
                        u"errno=1"_s));

    // One queued failure lands on the path itself, so its stat runs before the parent's, which
    // then answers ok. An error that means neither missing nor denied reads as stat_failed.
    ops.failNext(FileOps::Op::stat, ELOOP);
    EXPECT_EQ(LibraryAvailabilityDiagnosis::reasonLine(std::nullopt, present, home, documents, ops).first,
              u"reason=stat_failed path_kind=custom location=documents errno=%1 parent=ok"_s.arg(ELOOP));
}

TEST(LibraryAvailabilityDiagnosis, reasonLineForABookmarkNamesItsOutcome) {
    TempDir root;
    const QString home = root.path() + u"/home"_s;
    const QString documents = home + u"/Documents"_s;
    makeFolder(documents);
    FaultInjectingFileOps ops;
    FakeBookmarks bookmarks;

    // The fake holds no resolution for "gone", which makes the bookmark unresolvable.
    const BookmarkOutcome unresolvable = LibraryAvailabilityDiagnosis::classifyBookmark("gone", bookmarks);
    EXPECT_EQ(unresolvable.kind, BookmarkOutcome::Kind::unresolvable);
    EXPECT_EQ(LibraryAvailabilityDiagnosis::reasonLine(unresolvable, QString(), home, documents, ops).first,
              u"reason=bookmark_unresolvable path_kind=bookmark bookmark_error=bookmark#unresolvable"_s);

    bookmarks.resolutions.insert("bm", {QUrl::fromLocalFile(home + u"/Desktop/Murmurscribe"_s), false});
    const BookmarkOutcome resolved = LibraryAvailabilityDiagnosis::classifyBookmark("bm", bookmarks);
    EXPECT_EQ(resolved.kind, BookmarkOutcome::Kind::resolved);
    // Access is still open after classifying, so the caller has to end it.
    EXPECT_EQ(bookmarks.open, QStringList{home + u"/Desktop/Murmurscribe"_s});
    // The Desktop folder was not created: a resolved bookmark is reported by its place, without a
    // stat result.
    EXPECT_EQ(LibraryAvailabilityDiagnosis::reasonLine(resolved, QString(), home, documents, ops).first,
              u"reason=bookmark_resolved_now path_kind=bookmark bookmark_location=desktop"_s);

    bookmarks.refuseAccess = true;
    const BookmarkOutcome refused = LibraryAvailabilityDiagnosis::classifyBookmark("bm", bookmarks);
    EXPECT_EQ(refused.kind, BookmarkOutcome::Kind::accessRefused);
    // The target's place stays known although access was refused. A configured path beside the
    // bookmark adds its own fields: Documents exists but the library in it does not, giving
    // errno=2 with parent=ok.
    EXPECT_EQ(LibraryAvailabilityDiagnosis::reasonLine(refused, documents + u"/Murmurscribe"_s, home, documents, ops)
                  .first,
              u"reason=bookmark_access_refused path_kind=bookmark bookmark_location=desktop location=documents "
              u"errno=2 parent=ok"_s);
}
