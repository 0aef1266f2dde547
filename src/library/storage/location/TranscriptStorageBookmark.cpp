/*
 * Turns a stored bookmark into a plain stored path and decides what happens when that fails.
 * syncStoredPathWithBookmark drives the work: it resolves the bookmark, tries the recorded path if
 * that fails, and hands an accepted folder to storeResolvedLibraryPath, which saves the path and
 * drops the bookmark. A refused folder leaves the settings alone. A folder from resolveBookmark
 * comes with its access open, and a caller that rejects it has to close that access.
 */
#include "library/storage/TranscriptStorage.h"

#include "core/Log.h"
#include "core/Redaction.h"
#include "library/storage/diagnostics/MessageIndexDiagnostics.h"
#include "library/storage/location/LibraryAvailabilityDiagnosis.h"
#include "library/storage/location/LibraryPaths.h"
#include "library/storage/location/LibraryUserTexts.h"
#include "library/storage/location/TranscriptStorageLocationState.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

using LibraryAvailabilityDiagnosis::BookmarkOutcome;

void TranscriptStorage::syncStoredPathWithBookmark() {
    // This test comes first because it can also settle the container verdict, whose reason the log
    // line then reads.
    if (isConfiguredLibraryInRefusedContainer()) {
        logLine(legacyFallbackLogLine(activeLegacyFallbackReason()));
        return;
    }
    // A refused folder stays in the settings (a bookmark is not turned into
    // a path), so the user's choice is never lost; the default folder serves
    // this launch.
    const std::optional<QByteArray> bookmark = baseDirectoryBookmark();
    const QString stored = baseDirectoryPath();
    if (!bookmark || !m_location->bookmarkApplies(stored)) {
        // Without an applicable bookmark there is nothing to convert. The path is judged for the
        // notice alone; baseDirectoryURL puts the default folder in its place by itself.
        if (const std::optional<QString> refusal = m_location->folderRefusal(stored))
            noticeRefusedLibraryFolder(stored, *refusal);
        return;
    }
    std::optional<QString> folder = resolveBookmark(*bookmark);
    if (folder) {
        if (const std::optional<QString> refusal = m_location->folderRefusal(*folder)) {
            m_environment.bookmarks.stopAccessing(QUrl::fromLocalFile(*folder));
            noticeRefusedLibraryFolder(*folder, *refusal);
            return;
        }
    } else {
        // A folder returned from here has passed its own verification, so it does not go through
        // the refusal check above.
        folder = attemptStoredPathFallback(*bookmark);
    }
    if (!folder)
        return;
    storeResolvedLibraryPath(*folder);
}

void TranscriptStorage::noticeRefusedLibraryFolder(const QString& folder, const QString& reason) {
    {
        std::lock_guard lock(m_location->refusedFolderNoticeLock);
        // The flag is not tied to a folder: once it is set, a second refused folder gets neither a
        // log line nor an alert.
        if (m_location->refusedFolderNoticeShown)
            return;
        m_location->refusedFolderNoticeShown = true;
    }
    logLine(u"Storage", u"configured library folder refused (reason=%1 path=%2) — default folder used this launch, "
                        u"setting kept"_s.arg(reason, redactedPath(folder, m_environment.homePath)));
    if (!m_environment.hostedByTestRunner)
        showLibraryFolderRefusedAlert(m_environment.dialogs, libraryPathDisplayText(folder, m_environment.homePath));
}

// On success the folder's access stays open for the caller. Both failures return null and leave
// the bookmark in the settings for another try; a stale bookmark still counts as resolved and is
// merely logged.
std::optional<QString> TranscriptStorage::resolveBookmark(const QByteArray& bookmark) {
    const BookmarkOutcome outcome = LibraryAvailabilityDiagnosis::classifyBookmark(bookmark, m_environment.bookmarks);
    switch (outcome.kind) {
    case BookmarkOutcome::Kind::resolved:
        if (outcome.isStale)
            logLine(u"TranscriptStorage: Bookmark 已过期，将在显式修复流程中刷新");
        return outcome.folder;
    case BookmarkOutcome::Kind::accessRefused:
        logLine(u"TranscriptStorage: ⚠️ 无法访问安全范围资源: "_s + redactedPath(outcome.folder, m_environment.homePath)
                + u"，保留 bookmark 等待重试"_s);
        return std::nullopt;
    case BookmarkOutcome::Kind::unresolvable:
        logLine(u"TranscriptStorage: 解析 bookmark 失败: "_s + outcome.error.description);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> TranscriptStorage::attemptStoredPathFallback(const QByteArray& bookmark) {
    // baseDirectoryURL can find a folder although the bookmark failed, for example when the
    // default folder exists. The library then has a place to work in, and the setting is not
    // replaced.
    if (baseDirectoryURL()) {
        logLine(u"Storage", u"bookmark unresolved → the current folder is reachable, stored-path fallback not needed");
        return std::nullopt;
    }

    // A second classification separates a passing failure from a lasting one. If the bookmark
    // resolves now, its access is closed and the method still returns null, so the bookmark stays
    // stored for the next lookup.
    const BookmarkOutcome outcome = LibraryAvailabilityDiagnosis::classifyBookmark(bookmark, m_environment.bookmarks);
    StoredLibraryFallback fallback;
    std::optional<QString> candidate;
    switch (outcome.kind) {
    case BookmarkOutcome::Kind::resolved:
        m_environment.bookmarks.stopAccessing(outcome.accessURL);
        fallback.decision = StoredLibraryFallback::Kind::resolvedOnRetry;
        fallback.bookmarkError = u"none"_s;
        break;
    case BookmarkOutcome::Kind::accessRefused:
        candidate = outcome.folder;
        fallback.bookmarkError = u"access_refused"_s;
        break;
    case BookmarkOutcome::Kind::unresolvable:
        // An access refusal above still tells where the bookmark leads; an unresolvable one yields
        // at best the path recorded with it.
        candidate = m_environment.bookmarks.recordedPath(bookmark);
        fallback.bookmarkError = storageErrorSummary(outcome.error);
        break;
    }

    if (fallback.decision != StoredLibraryFallback::Kind::resolvedOnRetry) {
        if (!candidate || !candidate->startsWith(u'/')) {
            fallback.decision = StoredLibraryFallback::Kind::refuse;
            fallback.folderOrCheck = u"no_recorded_path"_s;
        } else {
            FileOps& ops = m_environment.fileOps;
            const TemporaryPrefixes temporary =
                temporaryPrefixesSeenFromHome(m_environment.temporaryPath, m_environment.homePath, ops);
            // The result names the check that failed, so null means the library was verified.
            // folderOrCheck changes meaning with it: a failed check gives refuse and the check's
            // name, null gives adopt and the standardised folder.
            const auto check = verifyStoredLibraryPath(*candidate, temporary, ops);
            fallback.decision = check ? StoredLibraryFallback::Kind::refuse : StoredLibraryFallback::Kind::adopt;
            fallback.folderOrCheck = check ? *check : standardisedPath(*candidate);
        }
    }

    QString diagnostics;
    switch (fallback.decision) {
    case StoredLibraryFallback::Kind::adopt:
        logLine(u"Storage", u"bookmark unresolved (%1) → fell back to stored path (library verified), bookmark refreshed"_s
                                .arg(fallback.bookmarkError));
        diagnostics = u"storedPathFallback=adopted(bookmark=%1)"_s.arg(fallback.bookmarkError);
        break;
    case StoredLibraryFallback::Kind::refuse:
        logLine(u"Storage",
                u"bookmark unresolved (%1) → stored-path fallback refused (check=%2), storage folder stays disconnected"_s
                    .arg(fallback.bookmarkError, fallback.folderOrCheck));
        diagnostics =
            u"storedPathFallback=refused(check=%1 bookmark=%2)"_s.arg(fallback.folderOrCheck, fallback.bookmarkError);
        break;
    case StoredLibraryFallback::Kind::resolvedOnRetry:
        logLine(u"Storage", u"bookmark resolved on retry → stored-path fallback not needed");
        diagnostics = u"storedPathFallback=resolved_on_retry"_s;
        break;
    }
    // Set for each of the three decisions; the early return at the top leaves the diagnostics as
    // they were.
    m_diagnostics->setStoredPathFallback(diagnostics);

    // For refuse, folderOrCheck holds a check name, which must not be passed on as a path.
    if (fallback.decision == StoredLibraryFallback::Kind::adopt)
        return fallback.folderOrCheck;
    return std::nullopt;
}

void TranscriptStorage::storeResolvedLibraryPath(const QString& folder) {
    // The test in syncStoredPathWithBookmark judges the recorded path, but the bookmark may lead
    // elsewhere. This one judges the folder actually found and keeps a refused container out of
    // the settings.
    if (m_location->isRefusedContainerPath(folder)) {
        m_environment.bookmarks.stopAccessing(QUrl::fromLocalFile(folder));
        logLine(u"Storage", u"bookmark resolves into the refused App Store container — not saved as the storage path");
        return;
    }
    saveBaseDirectory(folder);
}

// The path is written before the bookmark goes: in the reverse order an empty path would briefly
// leave neither setting, which baseDirectoryURL reads as the default folder. The bookmark has to
// go too, because with the default folder as the saved path it would still apply and be tried
// first.
void TranscriptStorage::saveBaseDirectory(const QString& folder) {
    const QString path = standardisedPath(folder);
    setBaseDirectoryPath(path);
    setBaseDirectoryBookmark(std::nullopt);
    logLine(u"TranscriptStorage: 已保存路径: "_s + redactedPath(path, m_environment.homePath));
}
