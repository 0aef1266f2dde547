#pragma once

#include "platform/tempdir/TemporaryFolders.h"

#include <QDir>

#include <cerrno>

// Subfolders of a folder the test owns, created on demand and never checked,
// unless the test makes them unavailable.
class FakeTemporaryFolders final : public TemporaryFolders {
public:
    explicit FakeTemporaryFolders(QString root) : m_root(std::move(root)) {}

    bool unavailable = false;

    QString folder(const QString& name) override {
        if (unavailable)
            throw TemporaryFolderError(TemporaryFolderError::Kind::unavailable, ENOSPC, m_root);
        const QString path = m_root + u'/' + name;
        QDir().mkpath(path);
        return path;
    }

private:
    QString m_root;
};
