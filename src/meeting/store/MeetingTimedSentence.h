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
    QJsonObject toJson() const;
    static MeetingTimedSentence fromJson(const QJsonObject& object);
};

QJsonArray meetingSentencesJson(const QList<MeetingTimedSentence>& sentences);
// Absent when the key is; throws StoredJsonError for anything but a list of sentences.
std::optional<QList<MeetingTimedSentence>> readMeetingSentences(const QJsonObject& object, QStringView key);
