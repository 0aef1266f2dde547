/*
 * Checks counted access to a user's video against a fake bookmark store and a set of paths that
 * stands in for the disk. A test hands OriginalVideoAccess a bookmark, a path or both through
 * setReferences, opens with start and closes with stop or forceStop. The outcome is read from the
 * hold counts, the fake's call records and the captured log. The closing test drops the fake and
 * runs PlainPathBookmarks on a real temporary file.
 */
#include "library/video/OriginalVideoAccess.h"

#include "fakes/platform/FakeBookmarks.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The access is declared last because it is built from the bookmarks and its callback reads the
// set through this. The order keeps both alive for as long as the access, and a Video must not be
// copied or moved.
struct Video {
    FakeBookmarks bookmarks;
    QSet<QString> existing{u"/videos/talk.mp4"_s, u"/videos/renamed.mp4"_s, u"/videos/other.mp4"_s};
    OriginalVideoAccess access{bookmarks, [this](const QString& path) { return existing.contains(path); }};

    // Only data registered here resolves. Tests that need a failing bookmark just use bytes that
    // were never registered, such as "foreign".
    void bookmark(const QByteArray& data, const QString& path, bool stale = false) {
        bookmarks.resolutions.insert(data, {QUrl::fromLocalFile(path), stale});
    }
};

const QUrl kTalk = QUrl::fromLocalFile(u"/videos/talk.mp4"_s);

} // namespace

TEST(OriginalVideoAccess, sharesOneAccessBetweenHolders) {
    Video v;
    v.bookmark("bm", kTalk.toLocalFile());
    v.access.setReferences(QByteArray("bm"), kTalk.toString());
    LogCapture log;

    EXPECT_EQ(v.access.start(), kTalk);
    EXPECT_EQ(v.access.start(), kTalk);
    EXPECT_EQ(v.access.holdCount(kTalk), 2);
    // The second start raises the count from 1 to 2 without resolving the bookmark or opening the
    // scope again.
    EXPECT_EQ(v.bookmarks.resolveCalls, 1);
    EXPECT_EQ(v.bookmarks.open, QStringList{kTalk.toLocalFile()});

    v.access.stop(kTalk);
    // The first stop only lowers the count from 2 to 1, so the scope stays open and nothing is
    // logged. The second reaches 0 and closes it.
    EXPECT_EQ(v.bookmarks.open.size(), 1);
    EXPECT_TRUE(log.lines().isEmpty());
    v.access.stop(kTalk);
    EXPECT_TRUE(v.bookmarks.open.isEmpty());
    EXPECT_EQ(log.lines(), QStringList{u"🔒 [VIDEO] Stopped security-scoped access for: talk.mp4"_s});

    // A stop without a hold does nothing.
    v.access.stop(kTalk);
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(OriginalVideoAccess, forcedStopClosesOnceWhateverTheCount) {
    Video v;
    v.bookmark("bm", kTalk.toLocalFile());
    v.access.setReferences(QByteArray("bm"), std::nullopt);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(v.access.start());
    LogCapture log;
    v.access.forceStop();
    // Three holds go to zero in one step, with a single close of the underlying scope.
    EXPECT_EQ(v.bookmarks.stopCalls, 1);
    EXPECT_EQ(v.access.totalHolds(), 0);
    EXPECT_EQ(log.lines(), QStringList{u"🔒 [VIDEO] Force stopped security-scoped access for: talk.mp4"_s});
}

TEST(OriginalVideoAccess, fallsBackOnlyWhereTheBookmarkCannotHelp) {
    // A bookmark to a deleted file gives nothing, even with a usable path.
    {
        Video v;
        v.bookmark("bm", u"/videos/deleted.mp4"_s);
        v.access.setReferences(QByteArray("bm"), kTalk.toString());
        // The path names a file that exists, so a wrong fallback would show up here as kTalk.
        EXPECT_EQ(v.access.start(), std::nullopt);
    }
    // A bookmark that does not resolve falls back to the path, without scope.
    {
        Video v;
        v.access.setReferences(QByteArray("foreign"), kTalk.toString());
        LogCapture log;
        EXPECT_EQ(v.access.start(), kTalk);
        // The hold is counted even though no scope was opened, so callers pair start and stop the
        // same way in both cases. The stop below must then not reach the bookmarks.
        EXPECT_EQ(v.access.holdCount(kTalk), 1);
        EXPECT_TRUE(v.bookmarks.open.isEmpty());
        EXPECT_EQ(log.lines(), QStringList{u"Failed to resolve video bookmark: cannot resolve"_s});
        v.access.stop(kTalk);
        EXPECT_EQ(v.bookmarks.stopCalls, 0);
    }
    // A refused scoped access also falls back to the path.
    {
        Video v;
        v.bookmark("bm", kTalk.toLocalFile());
        // The bookmark still resolves; only the opening of its scope is refused.
        v.bookmarks.refuseAccess = true;
        v.access.setReferences(QByteArray("bm"), u"/videos/talk.mp4"_s);
        EXPECT_EQ(v.access.start(), kTalk);
    }
    // Plain paths and file URLs both name the file; a missing one gives nothing.
    {
        Video v;
        v.access.setReferences(std::nullopt, u"file:///videos/other.mp4"_s);
        EXPECT_EQ(v.access.start(), QUrl::fromLocalFile(u"/videos/other.mp4"_s));
        // The hold on other.mp4 is still open here. The next start has to go by the new references
        // and not by what is already open.
        v.access.setReferences(std::nullopt, u"/videos/missing.mp4"_s);
        EXPECT_EQ(v.access.start(), std::nullopt);
        v.access.setReferences(std::nullopt, std::nullopt);
        EXPECT_EQ(v.access.start(), std::nullopt);
    }
}

TEST(OriginalVideoAccess, refreshesAStaleBookmarkOnce) {
    Video v;
    // The bookmark leads to the new name while the stored path still has the old one, so the
    // result shows which of them was followed.
    const QUrl renamed = QUrl::fromLocalFile(u"/videos/renamed.mp4"_s);
    v.bookmark("stale", renamed.toLocalFile(), /*stale=*/true);
    v.access.setReferences(QByteArray("stale"), kTalk.toString());
    QList<QPair<QByteArray, QUrl>> refreshed;
    const auto onRefreshed = [&](const QByteArray& data, const QUrl& url) { refreshed.append({data, url}); };
    // A second fresh opening while the first refreshes must not refresh again.
    bool interleaved = false;
    // Runs inside the bookmark's creation, in the middle of the outer start. The exchange lets
    // only the first creation start again; a second one returns at once instead of nesting without
    // end.
    v.bookmarks.onCreate = [&] {
        if (std::exchange(interleaved, true))
            return;
        // Without this the nested start could share an open hold and would never meet the stale
        // bookmark again.
        v.access.forceStop();
        EXPECT_EQ(v.access.start(onRefreshed), renamed);
    };
    LogCapture log;
    EXPECT_EQ(v.access.start(onRefreshed), renamed);
    EXPECT_EQ(v.bookmarks.createCalls, 1);
    ASSERT_EQ(refreshed.size(), 1);
    EXPECT_EQ(refreshed.first().second, renamed);
    // The callback must receive the newly created data, which the fake derives from the path, and
    // not the stale bytes.
    EXPECT_EQ(refreshed.first().first, QByteArray("fresh:/videos/renamed.mp4"));
    EXPECT_EQ(log.count(u"Video bookmark is stale, attempting to refresh..."_s), 1);

    // A failed refresh leaves things as they are and reports nothing.
    Video failing;
    failing.bookmark("stale", kTalk.toLocalFile(), true);
    failing.bookmarks.failCreate = true;
    failing.access.setReferences(QByteArray("stale"), std::nullopt);
    int calls = 0;
    // A stale bookmark that still resolves is good enough to open the file, so the failed refresh
    // does not fail the start.
    EXPECT_EQ(failing.access.start([&](const QByteArray&, const QUrl&) { ++calls; }), kTalk);
    EXPECT_EQ(calls, 0);
}

TEST(OriginalVideoAccess, keepsTheFirstFilesHoldersWhenAnotherFileIsOpened) {
    Video v;
    const QUrl other = QUrl::fromLocalFile(u"/videos/other.mp4"_s);
    v.bookmark("first", kTalk.toLocalFile());
    v.bookmark("second", other.toLocalFile());
    v.access.setReferences(QByteArray("first"), std::nullopt);
    ASSERT_EQ(v.access.start(), kTalk);
    ASSERT_EQ(v.access.start(), kTalk);

    // The note now points at another file: a new opening gets the new file
    // and the first file stays open for its two holders.
    v.access.setReferences(QByteArray("second"), std::nullopt);
    EXPECT_EQ(v.access.start(), other);
    EXPECT_EQ(v.access.holdCount(kTalk), 2);
    EXPECT_EQ(v.access.holdCount(other), 1);
    EXPECT_EQ(v.bookmarks.open.size(), 2);

    // Stop names the file, so the old holders can still close theirs after the references have
    // moved on.
    v.access.stop(kTalk);
    v.access.stop(kTalk);
    EXPECT_EQ(v.bookmarks.open, QStringList{other.toLocalFile()});
    // The hold on the second file is shared as usual: its count goes from 1 to 2.
    EXPECT_EQ(v.access.start(), other);
    EXPECT_EQ(v.access.holdCount(other), 2);
}

TEST(OriginalVideoAccess, givesTheURLWithoutOpeningAccess) {
    Video v;
    v.bookmark("bm", kTalk.toLocalFile());
    v.access.setReferences(QByteArray("bm"), u"/videos/other.mp4"_s);
    // Both references are usable and differ, which shows that the bookmark wins over the path.
    EXPECT_EQ(v.access.originalVideoURL(), kTalk);
    EXPECT_TRUE(v.bookmarks.open.isEmpty());

    v.access.setReferences(QByteArray("foreign"), u"/videos/not-checked.mp4"_s);
    LogCapture log;
    // This path is not in the set of existing files. Unlike start, the plain lookup returns it
    // without checking.
    EXPECT_EQ(v.access.originalVideoURL(), QUrl::fromLocalFile(u"/videos/not-checked.mp4"_s));
    EXPECT_EQ(log.lines(), QStringList{u"Failed to resolve video bookmark (no access): cannot resolve"_s});
}

TEST(PlainPathBookmarks, roundTripsAPathAndRefusesForeignData) {
    TempDir dir;
    const QString path = dir.file(u"clip.mov"_s);
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(path).open(QIODevice::WriteOnly);
    PlainPathBookmarks bookmarks;
    QString error;
    const auto data = bookmarks.create(QUrl::fromLocalFile(path), &error);
    ASSERT_TRUE(data);
    auto resolved = bookmarks.resolve(*data, &error);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->url, QUrl::fromLocalFile(path));
    EXPECT_FALSE(resolved->isStale);
    QFile::remove(path);
    resolved = bookmarks.resolve(*data, &error);
    ASSERT_TRUE(resolved);
    // A file that has gone makes the bookmark stale, not unresolvable: the path is still returned.
    EXPECT_TRUE(resolved->isStale);
    // The length is given because the data holds a zero byte, where a plain C string would end: 4
    // + 1 + 4 = 9.
    EXPECT_FALSE(bookmarks.resolve(QByteArray("book\x00mark", 9), &error));
    // What follows the prefix is a relative path, and that is refused too.
    EXPECT_FALSE(bookmarks.resolve(QByteArray("murmurscribe-bookmark:v1:relative/path"), &error));
}
