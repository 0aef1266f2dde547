#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <cstddef>

// One stretch of a note's audio in which one speaker talks. Times are
// seconds from the start of the audio.
struct SpeakerTurn {
    QUuid id;
    QString speakerId;
    double startTime = 0;
    double endTime = 0;

    bool operator==(const SpeakerTurn&) const = default;

    QJsonObject toJson() const;
    // The fields toJson() writes, into a QJsonObject or StoredJsonText::Object.
    template <typename Object>
    void putFields(Object& object) const;
    // Every key is required; throws StoredJsonError otherwise.
    static SpeakerTurn fromJson(const QJsonObject& object);
    // The same from a QJsonObject or a PlainJsonObject (whose readers throw
    // their own error).
    template <typename Object>
    static SpeakerTurn fromFields(const Object& object);
};

std::size_t qHash(const SpeakerTurn& turn, std::size_t seed = 0) noexcept;
