#pragma once

#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <stdexcept>

// A private temporary folder removed with the test.
class TempDir {
public:
    TempDir() : TempDir(QString()) {}
    // Inside `parent` (created when missing); the system's temporary folder
    // when empty.
    explicit TempDir(const QString& parent)
        : m_dir(parent.isEmpty() ? QTemporaryDir() : QTemporaryDir(ensured(parent) + QStringLiteral("/XXXXXX"))) {
        if (!m_dir.isValid())
            throw std::runtime_error("cannot create a temporary folder");
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // The test-mode cache folder: outside every temporary folder, for
    // folders the library must not refuse as temporary ones.
    static QString outsideTemporaryFolders() {
        return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    }

private:
    static QString ensured(const QString& folder) {
        QDir().mkpath(folder);
        return folder;
    }

    QTemporaryDir m_dir;
};
