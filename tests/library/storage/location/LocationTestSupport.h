#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A folder for libraries the stored-path fallback must be able to adopt:
// in the store fixture's root, which lies outside every temporary folder or
// is the fixture's home.
class AdoptableScratch {
public:
    explicit AdoptableScratch(const QString& fixtureRoot) {
        m_dir = std::make_unique<QTemporaryDir>(fixtureRoot + QStringLiteral("/location-XXXXXX"));
    }
    bool isValid() const { return m_dir->isValid(); }
    QString path() const { return QDir::cleanPath(m_dir->path()); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The settings keys of the library folder.
inline const QString kPathKey = QStringLiteral("transcriptBaseDirectoryPath");
inline const QString kBookmarkKey = QStringLiteral("transcriptBaseDirectoryBookmark");

inline void makeFolder(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

inline void writeFile(const QString& path, const QByteArray& bytes = QByteArrayLiteral("[]")) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
