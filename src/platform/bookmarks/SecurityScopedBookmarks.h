#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// Lasting references to files the user chose, and scoped access to them.
// On Linux a bookmark is the file's absolute path and access needs no grant,
// so a bookmark goes stale only when its file is gone; the earlier edition's
// bookmarks from another system do not resolve and callers fall back to the
// stored path.
class SecurityScopedBookmarks {
public:
    struct Resolved {
        QUrl url;
        bool isStale = false;
    };
    virtual ~SecurityScopedBookmarks() = default;

    // None, with a description of the failure in `error`, when the data does
    // not name a file.
    virtual std::optional<Resolved> resolve(const QByteArray& data, QString* error) const = 0;
    virtual std::optional<QByteArray> create(const QUrl& url, QString* error) const = 0;
    // The absolute path the bookmark records, read without resolving it (so
    // also for a bookmark whose file is gone); none when it records none.
    virtual std::optional<QString> recordedPath(const QByteArray& data) const = 0;
    virtual bool startAccessing(const QUrl& url) = 0;
    virtual void stopAccessing(const QUrl& url) = 0;
};

class PlainPathBookmarks final : public SecurityScopedBookmarks {
public:
    std::optional<Resolved> resolve(const QByteArray& data, QString* error) const override;
    std::optional<QByteArray> create(const QUrl& url, QString* error) const override;
    std::optional<QString> recordedPath(const QByteArray& data) const override;
    bool startAccessing(const QUrl&) override { return true; }
    void stopAccessing(const QUrl&) override {}

    static PlainPathBookmarks& shared();
};
