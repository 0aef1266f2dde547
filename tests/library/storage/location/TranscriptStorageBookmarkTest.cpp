/*
 * Checks how a stored bookmark is turned into a stored folder path, and which folders are accepted
 * when the bookmark does not resolve or refuses access. Each test seeds the bookmark bytes in the
 * fake settings, tells the fake bookmark service what they resolve to or which path they record,
 * then builds the storage and runs the sync or the fallback. The outcome is read from the
 * settings, the log and the storedPathFallback diagnostics field. Adopting a folder writes the
 * path and drops the bookmark, while a refusal keeps the bookmark and writes no path.
 */
#include "core/Redaction.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/location/LocationTestSupport.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {


class TranscriptStorageBookmark : public ::testing::Test {
protected:
    TranscriptStorageFixture fixture;

    // Seeds the settings and the recorded path before the storage is built, so construction
    // already sees them. A null path records nothing for the bookmark, whereas an empty but
    // non-null string would still be inserted. No resolution is set here: a test that adds none
    // exercises the unresolvable branch.
    std::unique_ptr<TranscriptStorage> storageWithBookmark(const QString& recordedPath) {
        fixture.settings.seed(kBookmarkKey, QByteArray("bm"));
        if (!recordedPath.isNull())
            fixture.bookmarks.recordedPaths.insert("bm", recordedPath);
        return fixture.makeStorage();
    }
    // A missing key reads as an empty string, so this cannot tell "no path stored" from "empty
    // path stored".
    QString storedPath() const { return fixture.settings.values().value(kPathKey).toString(); }
    bool bookmarkKept() const { return fixture.settings.values().contains(kBookmarkKey); }
};

} // namespace

TEST_F(TranscriptStorageBookmark, resolvedBookmarkBecomesTheStoredPath) {
    const QString folder = fixture.root.path() + u"/chosen/Murmurscribe"_s;
    makeFolder(folder);
    // The second value marks the bookmark as stale. A stale bookmark is still turned into a path
    // like a fresh one; the extra log line is what shows the difference.
    fixture.bookmarks.resolutions.insert("bm", {QUrl::fromLocalFile(folder), true});
    auto storage = storageWithBookmark(folder);
    LogCapture log;
    storage->syncStoredPathWithBookmark();
    EXPECT_EQ(storedPath(), folder);
    EXPECT_FALSE(bookmarkKept());
    EXPECT_TRUE(log.contains(u"TranscriptStorage: Bookmark 已过期，将在显式修复流程中刷新"_s));
    EXPECT_TRUE(log.contains(u"TranscriptStorage: 已保存路径: "_s + redactedPath(folder, fixture.home)));
    EXPECT_EQ(storage->baseDirectoryURL(), folder);
}

TEST_F(TranscriptStorageBookmark, fallbackRefusesRecordedPathsThatFailACheck) {
    AdoptableScratch scratch(fixture.root.path());
    ASSERT_TRUE(scratch.isValid());
    const QString nested = scratch.path() + u"/Murmurscribe/murmurscribe"_s;
    const QString empty = scratch.path() + u"/empty"_s;
    const QString notFolder = scratch.path() + u"/file"_s;
    const QString linked = scratch.path() + u"/linked"_s;
    makeFolder(nested);
    makeFolder(empty);
    writeFile(notFolder);
    makeFolder(fixture.temporary + u"/lib/Audio"_s);
    // The link sits in the scratch folder but points below the temporary folder, so its row gets
    // temporary_directory only if the check follows links.
    ASSERT_TRUE(QFile::link(fixture.temporary + u"/lib"_s, linked));
    struct Case {
        QString recorded;
        QString check;
    };
    // The rows also pin the order of the checks. The container path is never created by this test,
    // yet it must report app_container and not missing, so location is judged before existence.
    // The nested folder is empty, yet it must report nested_library and not not_a_library, and its
    // two names differ only in case.
    const Case cases[] = {
        {QString(), u"no_recorded_path"_s},
        {u"relative/Murmurscribe"_s, u"no_recorded_path"_s},
        {fixture.home + u"/Library/Containers/com.other.App/Data/Documents/Murmurscribe"_s, u"app_container"_s},
        {fixture.temporary + u"/lib"_s, u"temporary_directory"_s},
        {u"/tmp/x/Murmurscribe"_s, u"temporary_directory"_s},
        {linked, u"temporary_directory"_s},
        {nested, u"nested_library"_s},
        {scratch.path() + u"/missing"_s, u"missing"_s},
        {notFolder, u"not_a_directory"_s},
        {empty, u"not_a_library"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded.toStdString());
        // The fixture outlives a row and a null path inserts nothing, so without this a null row
        // would inherit the path recorded by the row before it.
        fixture.bookmarks.recordedPaths.clear();
        auto storage = storageWithBookmark(c.recorded);
        LogCapture log;
        storage->syncStoredPathWithBookmark();
        EXPECT_TRUE(bookmarkKept());
        // Nothing resets the path key between rows, so a folder adopted by mistake would also show
        // up in the rows after it.
        EXPECT_TRUE(storedPath().isEmpty());
        EXPECT_TRUE(log.contains(u"[Storage] bookmark unresolved (bookmark#unresolvable) → stored-path fallback refused "
                                 u"(check=%1), storage folder stays disconnected"_s.arg(c.check)));
        EXPECT_EQ(storage->messageIndexDiagnostics().fields().storedPathFallback,
                  u"storedPathFallback=refused(check=%1 bookmark=bookmark#unresolvable)"_s.arg(c.check));
    }
}

TEST_F(TranscriptStorageBookmark, fallbackAdoptsAWritableFolderHoldingOnlyAudio) {
    AdoptableScratch scratch(fixture.root.path());
    ASSERT_TRUE(scratch.isValid());
    const QString library = scratch.path() + u"/Murmurscribe"_s;
    // An Audio subfolder without any index file is enough to count as a library, unlike the
    // entirely empty folder that is refused as not_a_library.
    makeFolder(library + u"/Audio"_s);
    // The path is recorded with a trailing slash and must be stored without it.
    auto storage = storageWithBookmark(library + u"/"_s);
    LogCapture log;
    storage->syncStoredPathWithBookmark();
    EXPECT_EQ(storedPath(), library);
    EXPECT_FALSE(bookmarkKept());
    EXPECT_TRUE(log.contains(u"[Storage] bookmark unresolved (bookmark#unresolvable) → fell back to stored path "
                             u"(library verified), bookmark refreshed"_s));
    EXPECT_EQ(storage->messageIndexDiagnostics().fields().storedPathFallback,
              u"storedPathFallback=adopted(bookmark=bookmark#unresolvable)"_s);
    EXPECT_EQ(storage->baseDirectoryURL(), library);
}

TEST_F(TranscriptStorageBookmark, fallbackRefusesAFolderItCannotWrite) {
    AdoptableScratch scratch(fixture.root.path());
    ASSERT_TRUE(scratch.isValid());
    makeFolder(scratch.path() + u"/Murmurscribe/Transcripts"_s);
    auto storage = storageWithBookmark(scratch.path() + u"/Murmurscribe"_s);
    // Set after the storage is built, so that no call during construction can use the fault up.
    // The Transcripts subfolder already makes this a library, which leaves the failing access call
    // as the reason for the refusal.
    fixture.fileOps.failNext(FileOps::Op::access, EACCES);
    storage->syncStoredPathWithBookmark();
    EXPECT_TRUE(bookmarkKept());
    EXPECT_EQ(storage->messageIndexDiagnostics().fields().storedPathFallback,
              u"storedPathFallback=refused(check=not_readable_writable bookmark=bookmark#unresolvable)"_s);
}

TEST_F(TranscriptStorageBookmark, accessRefusedBookmarkOffersItsFolderToTheFallback) {
    AdoptableScratch scratch(fixture.root.path());
    ASSERT_TRUE(scratch.isValid());
    const QString library = scratch.path() + u"/Murmurscribe"_s;
    writeFile(library + u"/messages.json"_s);
    fixture.bookmarks.resolutions.insert("bm", {QUrl::fromLocalFile(library), false});
    fixture.bookmarks.refuseAccess = true;
    // The recorded path differs on purpose from the resolved one. Storing the resolved library
    // shows that a bookmark which resolves but is refused access hands its own folder to the
    // fallback.
    auto storage = storageWithBookmark(u"/recorded/elsewhere"_s);
    LogCapture log;
    storage->syncStoredPathWithBookmark();
    EXPECT_TRUE(log.contains(u"TranscriptStorage: ⚠️ 无法访问安全范围资源: "_s + redactedPath(library, fixture.home)
                             + u"，保留 bookmark 等待重试"_s));
    EXPECT_EQ(storedPath(), library);
    EXPECT_EQ(storage->messageIndexDiagnostics().fields().storedPathFallback,
              u"storedPathFallback=adopted(bookmark=access_refused)"_s);
}

TEST_F(TranscriptStorageBookmark, fallbackIsNotNeededWhenTheFolderIsReachableOrTheBookmarkResolvesOnRetry) {
    const QString folder = fixture.root.path() + u"/later"_s;
    makeFolder(folder);
    auto storage = storageWithBookmark(QString());
    // The first resolution fails; from the second one on the bookmark resolves.
    fixture.bookmarks.onResolve = [&] {
        if (fixture.bookmarks.resolveCalls == 2)
            fixture.bookmarks.resolutions.insert("bm", {QUrl::fromLocalFile(folder), false});
    };
    LogCapture log;
    // Called directly instead of through the sync. An empty result means only that no path was
    // adopted, so the log has to tell which branch was taken.
    EXPECT_EQ(storage->attemptStoredPathFallback("bm"), std::nullopt);
    EXPECT_TRUE(log.contains(u"[Storage] bookmark resolved on retry → stored-path fallback not needed"_s));
    EXPECT_EQ(storage->messageIndexDiagnostics().fields().storedPathFallback, u"storedPathFallback=resolved_on_retry"_s);
    EXPECT_TRUE(fixture.bookmarks.open.isEmpty()) << "the retry's access is closed again";
    EXPECT_TRUE(bookmarkKept());

    log.clear();
    // The bookmark resolves by now, so the current folder is reachable and the fallback stops
    // there. The result is the same empty value as before, which is why the log was cleared first.
    EXPECT_EQ(storage->attemptStoredPathFallback("bm"), std::nullopt);
    EXPECT_TRUE(log.contains(
        u"[Storage] bookmark unresolved → the current folder is reachable, stored-path fallback not needed"_s));
}

TEST_F(TranscriptStorageBookmark, bookmarkIntoARefusedContainerIsNotStored) {
    const QString containerLibrary = fixture.legacyContainer() + u"/Data/Documents/Murmurscribe"_s;
    makeFolder(containerLibrary);
    fixture.bookmarks.resolutions.insert("bm", {QUrl::fromLocalFile(containerLibrary), false});
    auto storage = storageWithBookmark(QString());
    // The last argument lets one open call pass before the fault strikes: the read probe succeeds
    // and creating the write-check file fails.
    fixture.fileOps.failNext(FileOps::Op::open, EACCES, 1);
    // Asking now fixes the refusal for this storage object. The call below relies on that verdict,
    // because the injected fault is already spent.
    ASSERT_FALSE(storage->isLegacyContainerLibraryUsable(containerLibrary));
    LogCapture log;
    storage->storeResolvedLibraryPath(containerLibrary);
    EXPECT_TRUE(log.contains(
        u"[Storage] bookmark resolves into the refused App Store container — not saved as the storage path"_s));
    EXPECT_TRUE(storedPath().isEmpty());
    EXPECT_TRUE(bookmarkKept());
}
