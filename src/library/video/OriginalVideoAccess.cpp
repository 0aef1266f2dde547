/*
 * Hands out URLs to a note's video and counts, per local path, how many users hold each file, so
 * that one scoped access can serve them together. An opening first reuses the current file's hold,
 * then tries the stored bookmark, then the stored URL string; releasing counts down and closes the
 * access at zero. The holder table, the current path and the stored references share one mutex,
 * while the bookmark service, the file check and the refresh callback are called with it released.
 */
#include "library/video/OriginalVideoAccess.h"

#include "core/Log.h"
#include "core/Redaction.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

QString fileName(const QUrl& url) {
    return QFileInfo(url.toLocalFile()).fileName();
}

} // namespace

OriginalVideoAccess::OriginalVideoAccess(SecurityScopedBookmarks& bookmarks, FileExists fileExists)
    : m_bookmarks(bookmarks), m_fileExists(std::move(fileExists)) {}

OriginalVideoAccess::~OriginalVideoAccess() {
    forceStop();
}

void OriginalVideoAccess::setReferences(std::optional<QByteArray> bookmarkData, std::optional<QString> urlString) {
    std::lock_guard lock(m_lock);
    // Equal references leave m_currentPath alone, so later openings go on sharing the open access
    // instead of resolving again.
    if (bookmarkData == m_bookmarkData && urlString == m_urlString)
        return;
    m_bookmarkData = std::move(bookmarkData);
    m_urlString = std::move(urlString);
    // The next opening finds the new file; holders of the old one keep it
    // until they release it.
    m_currentPath.clear();
}

// The caller must already own m_lock, which is not recursive. A hit adds a hold, so the URL
// returned here needs its own stop().
std::optional<QUrl> OriginalVideoAccess::holdCurrentLocked() {
    const auto found = m_holders.find(m_currentPath);
    if (m_currentPath.isEmpty() || found == m_holders.end() || found->count <= 0)
        return std::nullopt;
    ++found->count;
    return found->url;
}

std::optional<QUrl> OriginalVideoAccess::start(const BookmarkRefreshed& onRefreshed) {
    std::optional<QByteArray> bookmarkData;
    std::optional<QString> urlString;
    {
        std::lock_guard lock(m_lock);
        if (auto held = holdCurrentLocked())
            return held;
        bookmarkData = m_bookmarkData;
        urlString = m_urlString;
    }

    if (bookmarkData) {
        // Resolving and asking the file system happen outside the lock, so
        // two openings may race; the re-checks below keep one access per file.
        QString error;
        const auto resolved = m_bookmarks.resolve(*bookmarkData, &error);
        if (!resolved) {
            logLine(u"Failed to resolve video bookmark: "_s + error);
            std::lock_guard lock(m_lock);
            // Another thread may have opened the file while this one was resolving; its hold is
            // preferred to the URL string fallback below.
            if (auto held = holdCurrentLocked())
                return held;
        } else if (!m_fileExists(resolved->url.toLocalFile())) {
            // A bookmark that resolves to a missing file ends the opening with nothing: unlike the
            // two failure branches around it, this one does not go on to the URL string.
            logLine(u"Video file no longer exists at: "_s + redactedPath(resolved->url.toLocalFile()));
            return std::nullopt;
        } else if (!m_bookmarks.startAccessing(resolved->url)) {
            logLine(u"Failed to start accessing security-scoped resource");
            std::lock_guard lock(m_lock);
            if (auto held = holdCurrentLocked())
                return held;
        } else {
            const QString path = resolved->url.toLocalFile();
            bool alreadyHeld = false;
            QString previousPath;
            {
                std::lock_guard lock(m_lock);
                auto found = m_holders.find(path);
                // Two threads may both have started an access by now. The first inserts the entry
                // with count 1; the second raises it to 2 and closes its own extra access below,
                // which leaves one start for the single stopAccessing() made when the count
                // reaches zero.
                if (found != m_holders.end() && found->count > 0) {
                    ++found->count;
                    alreadyHeld = true;
                } else {
                    const auto current = m_holders.constFind(m_currentPath);
                    if (!m_currentPath.isEmpty() && current != m_holders.cend() && current->count > 0)
                        previousPath = m_currentPath;
                    // The entry of a previously current file stays in the table, so its holders
                    // can still release it by its own path.
                    m_holders.insert(path, Holder{resolved->url, 1, true});
                }
                m_currentPath = path;
            }
            if (alreadyHeld) {
                // The open access already covers the file.
                m_bookmarks.stopAccessing(resolved->url);
                return resolved->url;
            }
            if (!previousPath.isEmpty()) {
                logLine(u"⚠️ [Video] URL mismatch during concurrent access:");
                logLine(u"   Existing: "_s + redactedPath(previousPath));
                logLine(u"   New: "_s + redactedPath(path));
            }
            if (resolved->isStale)
                refreshBookmark(resolved->url, onRefreshed);
            return resolved->url;
        }
    }
    return startFromURLString(urlString);
}

std::optional<QUrl> OriginalVideoAccess::startFromURLString(const std::optional<QString>& urlString) {
    const std::optional<QUrl> url = urlFromString(urlString);
    // Nothing is registered for a file that is not there, so a failed opening needs no release.
    if (!url || !m_fileExists(url->toLocalFile()))
        return std::nullopt;
    std::lock_guard lock(m_lock);
    const QString path = url->toLocalFile();
    auto found = m_holders.find(path);
    // A new entry starts at 0 and is raised just below, like an existing one. Its scoped flag is
    // false because no access was started, which makes stop() skip stopAccessing(); an existing
    // entry keeps the flag it has.
    if (found == m_holders.end())
        found = m_holders.insert(path, Holder{*url, 0, false});
    ++found->count;
    m_currentPath = path;
    return found->url;
}

void OriginalVideoAccess::refreshBookmark(const QUrl& url, const BookmarkRefreshed& onRefreshed) {
    {
        std::lock_guard lock(m_lock);
        // A second thread that meets the same stale bookmark skips the refresh rather than
        // waiting; its opening still succeeds with the URL it resolved.
        if (m_isRefreshingBookmark)
            return;
        m_isRefreshingBookmark = true;
    }
    logLine(u"Video bookmark is stale, attempting to refresh...");
    QString error;
    const std::optional<QByteArray> data = m_bookmarks.create(url, &error);
    {
        std::lock_guard lock(m_lock);
        m_isRefreshingBookmark = false;
    }
    // Called without the lock, so the callback may call setReferences(). The stored bookmark is
    // not changed here: the new data goes to the callback alone.
    if (data && onRefreshed)
        onRefreshed(*data, url);
}

void OriginalVideoAccess::stop(const QUrl& url) {
    std::optional<QUrl> closed;
    bool scoped = false;
    {
        std::lock_guard lock(m_lock);
        const QString path = url.toLocalFile();
        auto found = m_holders.find(path);
        // An unknown path or a surplus release is ignored, so the count cannot drop below zero.
        if (found == m_holders.end() || found->count < 1)
            return;
        // With two holders the first release takes 2 to 1 and returns here; the second takes 1 to
        // 0 and closes the file.
        if (--found->count > 0)
            return;
        // Copied out because erase() destroys the entry, while the access is closed only after the
        // lock is released.
        closed = found->url;
        scoped = found->scoped;
        m_holders.erase(found);
        if (m_currentPath == path)
            m_currentPath.clear();
    }
    if (scoped)
        m_bookmarks.stopAccessing(*closed);
    logLine(u"🔒 [VIDEO] Stopped security-scoped access for: "_s + fileName(*closed));
}

void OriginalVideoAccess::forceStop() {
    QHash<QString, Holder> holders;
    {
        std::lock_guard lock(m_lock);
        // Taking the whole table at once means a late stop() for one of these URLs finds no entry
        // and does nothing. Each scoped file is closed once, whatever its count was.
        holders.swap(m_holders);
        m_currentPath.clear();
    }
    for (const Holder& holder : std::as_const(holders)) {
        if (holder.scoped)
            m_bookmarks.stopAccessing(holder.url);
        logLine(u"🔒 [VIDEO] Force stopped security-scoped access for: "_s + fileName(holder.url));
    }
}

std::optional<QUrl> OriginalVideoAccess::originalVideoURL() const {
    std::optional<QByteArray> bookmarkData;
    std::optional<QString> urlString;
    {
        std::lock_guard lock(m_lock);
        const auto current = m_holders.constFind(m_currentPath);
        if (!m_currentPath.isEmpty() && current != m_holders.cend() && current->count > 0)
            return current->url;
        bookmarkData = m_bookmarkData;
        urlString = m_urlString;
    }
    if (bookmarkData) {
        QString error;
        // Resolves without starting an access or checking that the file exists, so the URL may not
        // be readable yet.
        if (const auto resolved = m_bookmarks.resolve(*bookmarkData, &error))
            return resolved->url;
        logLine(u"Failed to resolve video bookmark (no access): "_s + error);
    }
    return urlFromString(urlString);
}

std::optional<QUrl> OriginalVideoAccess::urlFromString(const std::optional<QString>& urlString) {
    if (!urlString)
        return std::nullopt;
    if (urlString->startsWith(u"file://"_s)) {
        const QUrl url(*urlString, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile())
            return std::nullopt;
        return url;
    }
    return QUrl::fromLocalFile(*urlString);
}

qint64 OriginalVideoAccess::holdCount(const QUrl& url) const {
    std::lock_guard lock(m_lock);
    const auto found = m_holders.constFind(url.toLocalFile());
    return found == m_holders.cend() ? 0 : found->count;
}

qint64 OriginalVideoAccess::totalHolds() const {
    std::lock_guard lock(m_lock);
    // Counts users, not files: one file held twice and another held once give 3.
    qint64 total = 0;
    for (const Holder& holder : m_holders)
        total += holder.count;
    return total;
}
