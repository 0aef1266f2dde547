#pragma once

#include "platform/bookmarks/SecurityScopedBookmarks.h"

#include <QHash>
#include <QStringList>

#include <functional>

// Bookmarks whose resolution tests script per data, and a record of the
// scoped accesses that are open.
class FakeBookmarks final : public SecurityScopedBookmarks {
public:
    std::optional<Resolved> resolve(const QByteArray& data, QString* error) const override {
        ++resolveCalls;
        if (onResolve)
            onResolve();
        const auto found = resolutions.constFind(data);
        if (found == resolutions.cend()) {
            if (error)
                *error = QStringLiteral("cannot resolve");
            return std::nullopt;
        }
        return *found;
    }
    std::optional<QByteArray> create(const QUrl& url, QString* error) const override {
        ++createCalls;
        if (onCreate)
            onCreate();
        if (failCreate) {
            if (error)
                *error = QStringLiteral("cannot create");
            return std::nullopt;
        }
        return QByteArray("fresh:") + url.toLocalFile().toUtf8();
    }
    std::optional<QString> recordedPath(const QByteArray& data) const override {
        const auto found = recordedPaths.constFind(data);
        if (found == recordedPaths.cend())
            return std::nullopt;
        return *found;
    }
    bool startAccessing(const QUrl& url) override {
        if (refuseAccess)
            return false;
        open.append(url.toLocalFile());
        ++startCalls;
        return true;
    }
    void stopAccessing(const QUrl& url) override {
        open.removeOne(url.toLocalFile());
        ++stopCalls;
    }

    QHash<QByteArray, Resolved> resolutions;
    // The path each bookmark records, whether or not it resolves.
    QHash<QByteArray, QString> recordedPaths;
    bool failCreate = false;
    bool refuseAccess = false;
    // Runs inside resolve(), outside any lock of the caller: lets a test
    // interleave a second opening.
    std::function<void()> onResolve;
    std::function<void()> onCreate;
    QStringList open;
    mutable int resolveCalls = 0;
    mutable int createCalls = 0;
    int startCalls = 0;
    int stopCalls = 0;
};
