#pragma once

#include <QJsonObject>
#include <QString>

#include <cstddef>

// The user's reassignment of one transcript piece, or of a whole diarized
// speaker ("speaker:" + id), to a speaker.
struct SpeakerLabelOverride {
    QString segmentKey;
    QString speakerId;

    bool operator==(const SpeakerLabelOverride&) const = default;

    QJsonObject toJson() const;
    // Both keys are required; throws StoredJsonError otherwise.
    static SpeakerLabelOverride fromJson(const QJsonObject& object);
};

std::size_t qHash(const SpeakerLabelOverride& labelOverride, std::size_t seed = 0) noexcept;
