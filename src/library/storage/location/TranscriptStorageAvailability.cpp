/*
 * Reports how the library folder stands, for logs, diagnostics and the user, without changing the
 * settings. The diagnosis, the location line and the status summary examine the stored bookmark
 * and path afresh on each call, and access opened merely to classify a bookmark is closed again.
 * Save failures take another route: saveFailedMessage words the notice and caches it briefly,
 * while showDocumentsAccessExplanationIfNeeded lets one alert through. The cached text and the
 * shown flag live in m_location, each under its own lock.
 */
#include "library/storage/TranscriptStorage.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/location/LibraryAvailabilityDiagnosis.h"
#include "library/storage/location/LibraryLocationReport.h"
#include "library/storage/location/LibraryPaths.h"
#include "library/storage/location/LibraryUserTexts.h"
#include "library/storage/location/TranscriptStorageLocationState.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"

#include <QFileInfo>
#include <QMetaObject>

using namespace Qt::Literals::StringLiterals;

using LibraryAvailabilityDiagnosis::BookmarkOutcome;

namespace {

constexpr double kSaveFailedMessageLifetimeSeconds = 5.0;

// The folder's volume, or its parent's when the folder cannot be examined.
QString freeSpaceOf(const std::optional<QString>& folder) {
    if (!folder)
        return u"unknown"_s;
    std::optional<qint64> bytes = volumeAvailableCapacity(*folder);
    if (!bytes)
        bytes = volumeAvailableCapacity(QFileInfo(*folder).path());
    return availableSpaceText(bytes);
}

} // namespace

std::pair<QString, QString> TranscriptStorage::libraryAvailabilityDiagnosis() const {
    const std::optional<QByteArray> bookmark = baseDirectoryBookmark();
    const QString stored = baseDirectoryPath();
    std::optional<BookmarkOutcome> outcome;
    // The outcome stays empty when there is no bookmark or the stored path outranks it; the reason
    // line then has to rest on the path.
    if (bookmark && m_location->bookmarkApplies(stored)) {
        outcome = LibraryAvailabilityDiagnosis::classifyBookmark(*bookmark, m_environment.bookmarks);
        // Classifying a bookmark that resolves opens access to its folder, and the diagnosis needs
        // just the verdict.
        if (outcome->kind == BookmarkOutcome::Kind::resolved)
            m_environment.bookmarks.stopAccessing(outcome->accessURL);
    }
    return LibraryAvailabilityDiagnosis::reasonLine(outcome, stored, m_environment.homePath,
                                                    m_environment.documentsPath, m_environment.fileOps);
}

// Joins three findings: the kind of the current folder, the state of the bookmark, and whether the
// configured library lies in a refused container. The folder comes through a callback so that a
// caller which has already resolved it can hand over its result; an empty callback counts as no
// folder.
QString TranscriptStorage::libraryLocationDescription(
    const std::function<std::optional<QString>()>& currentFolder) const {
    const std::optional<QByteArray> bookmark = baseDirectoryBookmark();
    const QString stored = baseDirectoryPath();
    QString state = u"none"_s;
    if (bookmark) {
        // A bookmark that the path outranks is not opened, nor is one whose recorded path already
        // lies in a refused container.
        if (!m_location->bookmarkApplies(stored)) {
            state = u"unused"_s;
        } else if (const auto recorded = m_environment.bookmarks.recordedPath(*bookmark);
                   recorded && m_location->isRefusedContainerPath(*recorded)) {
            state = u"legacy_container_ignored"_s;
        } else {
            const BookmarkOutcome outcome =
                LibraryAvailabilityDiagnosis::classifyBookmark(*bookmark, m_environment.bookmarks);
            switch (outcome.kind) {
            case BookmarkOutcome::Kind::accessRefused:
                state = u"access_refused"_s;
                break;
            case BookmarkOutcome::Kind::unresolvable:
                state = u"unresolvable"_s;
                break;
            case BookmarkOutcome::Kind::resolved:
                m_environment.bookmarks.stopAccessing(outcome.accessURL);
                // The recorded path can be absent or differ from where the bookmark now leads, so
                // the container rule is applied again to the resolved folder.
                if (m_location->isRefusedContainerPath(outcome.folder))
                    state = u"legacy_container_ignored"_s;
                else
                    state = outcome.isStale ? u"stale"_s : u"resolved"_s;
                break;
            }
        }
    }
    const QString kind = libraryLocationKind(currentFolder ? currentFolder() : std::nullopt, defaultLibraryURL(),
                                             m_environment.homePath, m_environment.documentsPath,
                                             m_environment.legacyContainerPath);
    return libraryLocationLine(kind, state, isConfiguredLibraryInRefusedContainer());
}

void TranscriptStorage::logLibraryLocation() {
    const QString description = libraryLocationDescription([this] { return baseDirectoryURL(); });
    logLine(u"TranscriptStorage: library "_s + description);
    m_diagnostics->setLibraryLocation(description);
}

QString TranscriptStorage::availableSpaceDescription() const {
    return freeSpaceOf(baseDirectoryURL());
}

QString TranscriptStorage::libraryStatusSummary() const {
    // Resolved once, so that the free space, the location and the check for a missing folder
    // describe the same result.
    const std::optional<QString> current = baseDirectoryURL();
    QString freeSpace = freeSpaceOf(current);
    // Spaces separate the entries of the summary, so a size such as "12 GB" is joined to "12GB" to
    // remain one entry.
    freeSpace.remove(u' ');
    QString summary = m_diagnostics->saveFailureSummary() + u" library_free="_s + freeSpace + u' '
                      + libraryLocationDescription([&current] { return current; });
    if (!current)
        summary += u" unavailable("_s + libraryAvailabilityDiagnosis().first + u')';
    return summary;
}

bool TranscriptStorage::isLibraryInFallbackState() const {
    if (requiresIndexReloadAfterUnavailableLoad())
        return true;
    const std::optional<QString> folder = baseDirectoryURL();
    // A folder can be unreachable although baseDirectoryURL returned something, so this test comes
    // in addition to the test for null below.
    if (isLibraryFolderUnreachable(hasUsableLibraryFolder(), folder, m_environment.fileOps))
        return true;
    return !folder;
}

QString TranscriptStorage::saveFailedMessage() {
    LocationState& location = *m_location;
    const double now = m_environment.clock.monotonicSeconds();
    {
        std::lock_guard lock(location.saveFailedMessageLock);
        // Saves that fail in quick succession share one text: stored at 100.0 it is returned at
        // 104.9, but at 105.0 the difference is no longer below 5.0 and the folder is examined
        // again. The monotonic clock keeps a change of the system time from stretching that span.
        if (location.cachedSaveFailedMessage
            && now - location.cachedSaveFailedMessage->second < kSaveFailedMessageLifetimeSeconds)
            return location.cachedSaveFailedMessage->first;
    }
    // Computed with the lock released, since resolving the folder takes other locks and touches
    // the disk. Two threads may both get here; the later one replaces the cached pair.
    const bool reconnect =
        requiresIndexReloadAfterUnavailableLoad()
        || isLibraryFolderUnreachable(hasUsableLibraryFolder(), baseDirectoryURL(), m_environment.fileOps);
    const QString text = recordingSaveFailureMessage(reconnect);
    std::lock_guard lock(location.saveFailedMessageLock);
    location.cachedSaveFailedMessage = std::pair{text, now};
    return text;
}

void TranscriptStorage::showDocumentsAccessExplanationIfNeeded(const StorageFailure& failure,
                                                                const std::optional<QString>& path) {
    if (!path || !isInsideDocumentsFolder(*path, m_environment.documentsPath) || !isPermissionDeniedError(failure))
        return;
    // Leaves before the flag is set, so a test run does not use up the explanation.
    if (m_environment.hostedByTestRunner)
        return;
    {
        // Test and set share one lock, so of several saves refused at the same moment one goes on
        // to the alert.
        std::lock_guard lock(m_location->documentsExplanationLock);
        if (m_location->documentsExplanationShown)
            return;
        m_location->documentsExplanationShown = true;
    }
    logLine(u"Storage", u"Documents access denied — showing the one-per-launch explanation");
    // Queued to this object's thread, so a save failing on another thread neither opens a dialog
    // there nor waits for it. Qt drops the call if the object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { showDocumentsAccessDeniedAlert(m_environment.dialogs); }, Qt::QueuedConnection);
}
