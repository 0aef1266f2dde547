#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// What an imported video looked like, so that the same video can be
// recognised after the user moved it and relinks it.
struct OriginalVideoSourceIdentity {
    QString filename;
    // Absent when the file attributes could not be read.
    std::optional<qint64> fileSize;
    double duration = 0;
    qint64 videoTrackCount = 0;
    qint64 audioTrackCount = 0;
    // The video track's displayed size; absent when below 1.
    std::optional<qint64> pixelWidth;
    std::optional<qint64> pixelHeight;

    bool operator==(const OriginalVideoSourceIdentity&) const = default;

    // Whether a relink candidate can be the same video: equal track counts,
    // a duration within 1 % (at least 5 s, at most 30 s), and, when both
    // know their sizes, aspect ratios within 0.02.
    bool matchesRelinkCandidate(const OriginalVideoSourceIdentity& candidate) const;

    QJsonObject toJson() const;
    // Throws StoredJsonError when a required key is missing or a value has
    // the wrong type.
    static OriginalVideoSourceIdentity fromJson(const QJsonObject& object);
};
