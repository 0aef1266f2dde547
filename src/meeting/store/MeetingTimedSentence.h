#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// A sentence of a meeting segment with its times in seconds.
struct MeetingTimedSentence {
    QString text;
    double startTime = 0;
    double endTime = 0;
    bool operator==(const MeetingTimedSentence&) const = default;
    // {"text", "start", "end"}, all required: the form of a sentence list
    // kept apart from its segment.
    QJsonObject toJson() const;
    static MeetingTimedSentence fromJson(const QJsonObject& object);
};

QJsonArray meetingSentencesJson(const QList<MeetingTimedSentence>& sentences);
// Absent when the key is; throws StoredJsonError for anything but a list of sentences.
std::optional<QList<MeetingTimedSentence>> readMeetingSentences(const QJsonObject& object, QStringView key);

// The compact text a stored segment keeps its sentence timing in:
// "1|<fingerprint of the text>|<n>:<startMs>-<endMs>,…", where n counts the
// user-perceived characters of the segment text that belong to the sentence
// (the whitespace after it included). The fingerprint ties the timing to the
// text it was made for, so a text edited since drops its timing instead of
// pointing it at the wrong words.
namespace MeetingWordTimingAligner {

// 64-bit FNV-1a over the text's UTF-8 bytes, as 16 lower-case hexadecimal digits.
QString textFingerprint(QStringView text);
// None when the sentences do not tile the text or a time cannot be stored.
std::optional<QString> encodeSentenceTimes(const QList<MeetingTimedSentence>& sentences, QStringView text);
// None for anything that does not describe exactly this text.
std::optional<QList<MeetingTimedSentence>> decodeSentenceTimes(QStringView stored, QStringView text);

} // namespace MeetingWordTimingAligner
