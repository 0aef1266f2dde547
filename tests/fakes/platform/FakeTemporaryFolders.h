#pragma once

#include "platform/tempdir/TemporaryFolders.h"

#include <QDir>

// Subfolders of a folder the test owns, created on demand and never checked.
class FakeTemporaryFolders final : public TemporaryFolders {
public:
    explicit FakeTemporaryFolders(QString root) : m_root(std::move(root)) {}

    QString folder(const QString& name) override {
        const QString path = m_root + u'/' + name;
        QDir().mkpath(path);
        return path;
    }

private:
    QString m_root;
};
