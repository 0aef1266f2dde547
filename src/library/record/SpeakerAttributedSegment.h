#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <cstddef>
#include <optional>

// One transcript piece of a meeting with the speaker it is attributed to.
// Times are seconds on the meeting's session clock.
struct SpeakerAttributedSegment {
    // The meeting track the piece was transcribed from.
    enum class Origin { microphone, system };

    QUuid id;
    QString speakerId;
    Origin origin = Origin::microphone;
    QString text;
    double startTime = 0;
    double endTime = 0;

    bool operator==(const SpeakerAttributedSegment&) const = default;

    QJsonObject toJson() const;
    // Every key is required; throws StoredJsonError otherwise.
    static SpeakerAttributedSegment fromJson(const QJsonObject& object);
    // The fields toJson() writes, into a QJsonObject or StoredJsonText::Object.
    template <typename Object>
    void putFields(Object& object) const;
    // fromJson() from a QJsonObject or a PlainJsonObject (whose readers
    // throw their own error).
    template <typename Object>
    static SpeakerAttributedSegment fromFields(const Object& object);
};

// "microphone", "system".
QString speakerSegmentOriginRawText(SpeakerAttributedSegment::Origin origin);
std::optional<SpeakerAttributedSegment::Origin> speakerSegmentOriginFromRaw(QStringView raw);

std::size_t qHash(const SpeakerAttributedSegment& segment, std::size_t seed = 0) noexcept;
