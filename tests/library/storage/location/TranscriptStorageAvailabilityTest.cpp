/*
 * Checks what the storage reports about its library folder: the diagnosis, the location line, the
 * free space, the status summary, the text for a failed save and the explanation for denied
 * Documents access. The tests put a path or bookmark into the fake settings first where they need
 * one, then build the storage from the fixture, whose bookmarks, file operations, clock and
 * dialogs they control. Most answers are compared as whole strings. Dialogs are shown from the
 * event loop, so those tests must process events before counting.
 */
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/location/LibraryLocationReport.h"
#include "library/storage/location/LibraryUserTexts.h"
#include "library/storage/location/LocationTestSupport.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QCoreApplication>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {


class TranscriptStorageAvailability : public ::testing::Test {
protected:
    // Must stay the first member: the two below are initialised from it, in the order of
    // declaration.
    TranscriptStorageFixture fixture;
    // Not created here, so the library counts as missing until a test makes the folder.
    QString customLibrary = fixture.root.path() + u"/media/usb/Murmurscribe"_s;
    // Where the custom folder lies: outside the home, unless the test tree
    // lies in a temporary folder and the fixture's root is its home.
    QString customLocation = fixture.home == fixture.root.path() ? u"home"_s : u"other"_s;
};

} // namespace

TEST_F(TranscriptStorageAvailability, diagnosisOfAMissingCustomFolder) {
    fixture.settings.seed(kPathKey, customLibrary);
    auto storage = fixture.makeStorage();
    // Neither "media/usb" nor the library in it exists, hence errno 2 (ENOENT) for both folder and
    // parent.
    EXPECT_EQ(storage->libraryAvailabilityDiagnosis(),
              std::pair(u"reason=custom_path_missing path_kind=custom location=%1 errno=2 parent=errno=2"_s.arg(
                            customLocation),
                        u"ok"_s));
}

TEST_F(TranscriptStorageAvailability, diagnosisClassifiesAnApplicableBookmarkAndClosesItsAccess) {
    fixture.settings.seed(kBookmarkKey, QByteArray("bm"));
    fixture.bookmarks.resolutions.insert("bm", {QUrl::fromLocalFile(fixture.home + u"/Downloads/M"_s), false});
    auto storage = fixture.makeStorage();
    EXPECT_EQ(storage->libraryAvailabilityDiagnosis().first,
              u"reason=bookmark_resolved_now path_kind=bookmark bookmark_location=downloads"_s);
    // One access was started and none is left open, so the diagnosis ends what it began. An access
    // left open would outlive the question.
    EXPECT_TRUE(fixture.bookmarks.open.isEmpty());
    EXPECT_EQ(fixture.bookmarks.startCalls, 1);
}

TEST_F(TranscriptStorageAvailability, locationLineTellsKindAndBookmarkState) {
    struct Case {
        QString name;
        QString storedPath;
        std::optional<QByteArray> bookmark;
        std::optional<QString> current;
        QString line;
    };
    // The flag true marks the bookmark as stale: it still resolves, but the line has to say so.
    fixture.bookmarks.resolutions.insert("stale", {QUrl::fromLocalFile(fixture.home + u"/Desktop/M"_s), true});
    // "old" has no resolution in the fake. Beside a stored path it is reported as unused, and with
    // an empty path as unresolvable. The place comes from the current folder, so "no library"
    // gives none although a path is stored.
    const Case cases[] = {
        {u"default, no bookmark"_s, fixture.defaultLibrary(), std::nullopt, fixture.defaultLibrary() + u"/"_s,
         u"library_location=default bookmark=none"_s},
        {u"no library"_s, customLibrary, std::nullopt, std::nullopt, u"library_location=none bookmark=none"_s},
        {u"old bookmark beside a custom path"_s, u"/media/usb/Murmurscribe"_s, QByteArray("old"),
         u"/media/usb/Murmurscribe"_s, u"library_location=external bookmark=unused"_s},
        {u"unresolvable bookmark"_s, QString(), QByteArray("old"), std::nullopt,
         u"library_location=none bookmark=unresolvable"_s},
        {u"stale bookmark"_s, QString(), QByteArray("stale"), fixture.home + u"/Desktop/M"_s,
         u"library_location=desktop bookmark=stale"_s},
        {u"home folder"_s, fixture.home + u"/Notes"_s, std::nullopt, fixture.home + u"/Notes"_s,
         u"library_location=custom bookmark=none"_s},
        {u"container library in use"_s, QString(), std::nullopt,
         fixture.legacyContainer() + u"/Data/Documents/Murmurscribe"_s,
         u"library_location=legacy_container bookmark=none"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        fixture.settings.seed(kPathKey, c.storedPath);
        // The rows share one settings store. Without the removal, the "stale" bookmark would still
        // be there for the "home folder" row, which expects none.
        if (c.bookmark)
            fixture.settings.seed(kBookmarkKey, *c.bookmark);
        else
            fixture.settings.remove(kBookmarkKey);
        auto storage = fixture.makeStorage();
        // The folder in use is handed in by a callback, so these rows need no real folders.
        EXPECT_EQ(storage->libraryLocationDescription([&] { return c.current; }), c.line);
        EXPECT_TRUE(fixture.bookmarks.open.isEmpty());
    }
}

TEST_F(TranscriptStorageAvailability, refusedContainerLibraryReadsAsTheDefaultWithTheIgnoredFlag) {
    const QString containerLibrary = fixture.legacyContainer() + u"/Data/Documents/Murmurscribe"_s;
    makeFolder(containerLibrary);
    fixture.settings.seed(kPathKey, containerLibrary);
    auto storage = fixture.makeStorage();
    // The first open passes and the second fails, which the write check takes as a refused write.
    // It is queued after the storage is built, so opens during construction cannot use it up.
    fixture.fileOps.failNext(FileOps::Op::open, EACCES, 1);
    LogCapture log;
    storage->logLibraryLocation();
    const QString line = u"library_location=default bookmark=none legacy_container_ignored=true"_s;
    EXPECT_TRUE(log.contains(u"TranscriptStorage: library "_s + line));
    // The line in the log and the one kept for diagnostics must be the same text.
    EXPECT_EQ(storage->messageIndexDiagnostics().fields().libraryLocation, line);
}

TEST_F(TranscriptStorageAvailability, freeSpaceUsesDecimalUnitsAndDropsTheRemainder) {
    struct Case {
        std::optional<qint64> bytes;
        QString text;
    };
    // Units are powers of ten and division drops the rest: 999,999,999 bytes give 999 MB, and
    // 1,500,000,000 give 1 GB. A negative count is shown as 0 MB, while a missing one is unknown.
    const Case cases[] = {
        {999'999'999, u"999 MB"_s}, {1'000'000'000, u"1 GB"_s}, {1'500'000'000, u"1 GB"_s},
        {0, u"0 MB"_s},             {-5, u"0 MB"_s},            {std::nullopt, u"unknown"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(availableSpaceText(c.bytes), c.text);
}

TEST_F(TranscriptStorageAvailability, statusSummaryOfAnUnavailableLibrary) {
    fixture.settings.seed(kPathKey, customLibrary);
    auto storage = fixture.makeStorage();
    // Recording the refusal makes the summary begin with "barrier" and fills its barrier field.
    storage->messageIndexDiagnostics().recordBarrierRefusal(u"no_base_directory"_s);
    EXPECT_EQ(storage->availableSpaceDescription(), u"unknown"_s);
    // The diagnosis is put in brackets at the end, since there is no library to describe; its free
    // space is unknown for the same reason.
    EXPECT_EQ(storage->libraryStatusSummary(),
              u"barrier atomic_error=none durable_error=none barrier=no_base_directory indexLoad=not_loaded "
              u"library_free=unknown library_location=none bookmark=none unavailable(reason=custom_path_missing "
              u"path_kind=custom location=%1 errno=2 parent=errno=2)"_s.arg(customLocation));
}

TEST_F(TranscriptStorageAvailability, statusSummaryOfAnAvailableLibraryHasItsFreeSpaceWithoutBlanks) {
    makeFolder(customLibrary);
    fixture.settings.seed(kPathKey, customLibrary);
    auto storage = fixture.makeStorage();
    const QString summary = storage->libraryStatusSummary();
    // The summary separates its fields by blanks, so the value must not contain one: "12 GB"
    // becomes "12GB".
    const QString expectedSpace = availableSpaceText(volumeAvailableCapacity(customLibrary)).remove(u' ');
    EXPECT_EQ(summary, u"unrecorded atomic_error=none durable_error=none barrier=none library_free="_s + expectedSpace
                           + u" library_location=custom bookmark=none"_s);
    // Guards the comparison above, which would also hold if both sides failed to read the free
    // space.
    EXPECT_NE(expectedSpace, u"unknown"_s);
}

TEST_F(TranscriptStorageAvailability, fallbackStateAndReconnectTextFollowTheFolder) {
    fixture.settings.seed(kPathKey, customLibrary);
    auto storage = fixture.makeStorage();
    EXPECT_TRUE(storage->isLibraryInFallbackState());
    const QString reconnect = u"Recording could not be saved — Reconnect the storage folder"_s;
    EXPECT_EQ(storage->saveFailedMessage(), reconnect);

    // The text is kept for five seconds, then built anew.
    makeFolder(customLibrary);
    // At 4.9 seconds the old text is still given, although the folder exists by now; 0.2 more pass
    // the limit and it is built again.
    fixture.clock.advance(4.9);
    EXPECT_EQ(storage->saveFailedMessage(), reconnect);
    fixture.clock.advance(0.2);
    EXPECT_EQ(storage->saveFailedMessage(), u"Recording could not be saved"_s);
    EXPECT_FALSE(storage->isLibraryInFallbackState());

    // The state, unlike the text, is asked anew on each call: the failed access shows at once,
    // without moving the clock.
    fixture.fileOps.failNext(FileOps::Op::access, EACCES);
    EXPECT_TRUE(storage->isLibraryInFallbackState()) << "an unreadable folder";
    // The queued failure is spent and the folder is usable again, so the flag alone keeps the
    // fallback state.
    storage->setRequiresIndexReloadAfterUnavailableLoad(true);
    EXPECT_TRUE(storage->isLibraryInFallbackState());
    // The plain text was built at the last change, so it must expire before the flag can show in
    // it.
    fixture.clock.advance(5.0);
    EXPECT_EQ(storage->saveFailedMessage(), reconnect);
}

TEST_F(TranscriptStorageAvailability, defaultFolderIsNeverReportedUnreachable) {
    // No path or bookmark is stored, so the storage uses the default folder.
    auto storage = fixture.makeStorage();
    EXPECT_FALSE(storage->isLibraryInFallbackState());
    EXPECT_EQ(storage->saveFailedMessage(), u"Recording could not be saved"_s);
}

TEST_F(TranscriptStorageAvailability, documentsExplanationShowsOncePerLaunchForPermissionRefusalsInDocuments) {
    auto storage = fixture.makeStorage();
    LogCapture log;
    const QString inDocuments = fixture.defaultLibrary() + u"/messages.json"_s;
    // Three near misses: a full disk in Documents, a denial outside it, and a denial without a
    // path. None may use up the one explanation of this launch.
    storage->showDocumentsAccessExplanationIfNeeded(StorageFailure::posix(ENOSPC), inDocuments);
    storage->showDocumentsAccessExplanationIfNeeded(StorageFailure::posix(EACCES), fixture.home + u"/Other/x"_s);
    storage->showDocumentsAccessExplanationIfNeeded(StorageFailure::posix(EACCES), std::nullopt);
    // The alert would come from the event loop, so a count of 0 proves something only after events
    // were processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.dialogs.count(), 0);

    // The permission error is hidden below a JSON failure, so the cause must be looked for in the
    // underlying failure as well.
    StorageFailure wrapped = StorageFailure::json(u"read"_s);
    wrapped.underlying = std::make_shared<const StorageFailure>(StorageFailure::posix(EPERM));
    storage->showDocumentsAccessExplanationIfNeeded(wrapped, inDocuments);
    EXPECT_EQ(fixture.dialogs.count(), 0) << "the alert comes later, on the GUI thread";
    QCoreApplication::processEvents();
    ASSERT_EQ(fixture.dialogs.count(), 1);
    EXPECT_EQ(fixture.dialogs.last().buttons.size(), 1);
    EXPECT_EQ(log.count(u"[Storage] Documents access denied — showing the one-per-launch explanation"_s), 1);

    // This denial would qualify, being for the Documents folder itself, but the explanation was
    // already shown.
    storage->showDocumentsAccessExplanationIfNeeded(StorageFailure::posix(EACCES), fixture.documents);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.dialogs.count(), 1);
}

TEST_F(TranscriptStorageAvailability, documentsExplanationIsNotShownUnderATestHost) {
    // Set before the storage is built. The failure and path below would otherwise qualify for the
    // explanation.
    fixture.hostedByTestRunner = true;
    auto storage = fixture.makeStorage();
    storage->showDocumentsAccessExplanationIfNeeded(StorageFailure::posix(EACCES), fixture.documents);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.dialogs.count(), 0);
}

