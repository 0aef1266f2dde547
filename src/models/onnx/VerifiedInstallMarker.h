#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The verified install marker's format: the revision a model folder's files
// come from, a digest over their list, and each file as it was checked. The
// folder's own rules (which files, which digest) are its writer's.
struct VerifiedInstallMarker {
    // One file; modification times in seconds since 2001-01-01 UTC.
    struct File {
        QString relativePath;
        qint64 byteCount = 0;
        QString sha256;
        double modificationTime = 0;
        bool operator==(const File&) const = default;
    };

    // 2 when written; 1 and 2 are read.
    qint64 schemaVersion = 2;
    QString modelRevision;
    QString artifactMerkleSHA256;
    std::vector<File> files;
    bool operator==(const VerifiedInstallMarker&) const = default;

    // Keys sorted, pretty-printed.
    QByteArray toJson() const;
    // None for anything but an object with every key of the right type
    // (unknown keys are ignored).
    static std::optional<VerifiedInstallMarker> fromJson(const QByteArray& json);
};
