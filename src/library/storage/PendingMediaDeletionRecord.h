#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct PendingMediaDeletionFile {
    QString path;
    QString rootPath;
    bool operator==(const PendingMediaDeletionFile&) const = default;
};

// The content of one media deletion marker ".pending-media-deletions/<id>.json".
struct PendingMediaDeletionRecord {
    QUuid messageID;
    QString sourceTypeRawValue;
    // Sorted by path, no path twice.
    QList<PendingMediaDeletionFile> files;
    // Whole seconds since 1970, written as an ISO 8601 UTC time ("2025-03-04T05:06:07Z").
    qint64 createdAt = 0;
    bool operator==(const PendingMediaDeletionRecord&) const = default;

    // Pretty-printed, keys sorted.
    QByteArray toJson() const;
    // None unless all four keys (and both keys of every file) are present and
    // well typed and the date has exactly the form above.
    static std::optional<PendingMediaDeletionRecord> fromJson(const QByteArray& data);
};

// The marker's file name in the markers folder: the note's id in lower case
// and ".json".
QString pendingMediaDeletionMarkerFileName(const QUuid& messageID);
