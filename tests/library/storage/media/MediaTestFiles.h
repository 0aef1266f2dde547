#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Small file helpers for the media tests: real files in the fixture folder.
inline bool writeTestFile(const QString& path, const QByteArray& bytes = QByteArrayLiteral("audio")) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readTestFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether anything, a dangling link included, is at the path.
inline bool entryExists(const QString& path) {
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// The path with every link resolved, for paths that exist.
inline QString canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}
