#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>

class SecurityScopedBookmarks;

// Access to the video an imported note came from, for any number of
// concurrent users from any thread. Each file holds at most one scoped
// access, counted per file: when a note's video is relinked while the old
// file is still in use, the old file's holders keep their access until they
// release it.
class OriginalVideoAccess {
public:
    using FileExists = std::function<bool(const QString& path)>;
    // A stale bookmark was refreshed: the new data and the file's URL, handed
    // over on the thread that opened the access. The note writes them on the
    // GUI thread.
    using BookmarkRefreshed = std::function<void(const QByteArray& data, const QUrl& url)>;

    OriginalVideoAccess(SecurityScopedBookmarks& bookmarks, FileExists fileExists);
    ~OriginalVideoAccess();
    OriginalVideoAccess(const OriginalVideoAccess&) = delete;
    OriginalVideoAccess& operator=(const OriginalVideoAccess&) = delete;

    // The note's stored references, mirrored here by the note's setters so
    // that any thread reads a consistent pair.
    void setReferences(std::optional<QByteArray> bookmarkData, std::optional<QString> urlString);

    // A URL to read the video from, or none. Every URL returned must be
    // released once with stop().
    std::optional<QUrl> start(const BookmarkRefreshed& onRefreshed = {});
    void stop(const QUrl& url);
    // Releases every hold (the note is going away).
    void forceStop();
    // The video's URL without opening access.
    std::optional<QUrl> originalVideoURL() const;

    qint64 holdCount(const QUrl& url) const;
    qint64 totalHolds() const;

private:
    struct Holder {
        QUrl url;
        qint64 count = 0;
        // Whether a scoped access was started for this file.
        bool scoped = false;
    };

    std::optional<QUrl> holdCurrentLocked();
    std::optional<QUrl> startFromURLString(const std::optional<QString>& urlString);
    void refreshBookmark(const QUrl& url, const BookmarkRefreshed& onRefreshed);
    static std::optional<QUrl> urlFromString(const std::optional<QString>& urlString);

    SecurityScopedBookmarks& m_bookmarks;
    FileExists m_fileExists;

    mutable std::mutex m_lock;
    std::optional<QByteArray> m_bookmarkData;
    std::optional<QString> m_urlString;
    QHash<QString, Holder> m_holders; // by local path
    QString m_currentPath;            // the file the last opening handed out
    bool m_isRefreshingBookmark = false;
};
