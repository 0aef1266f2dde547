#pragma once

#include "meeting/store/MeetingTimedSentence.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// Which run of echo suppression produced a record.
enum class MeetingEchoSuppressionPass { stop, reTranscribe, recovery };
QString rawText(MeetingEchoSuppressionPass pass);
std::optional<MeetingEchoSuppressionPass> meetingEchoSuppressionPassFromRaw(QStringView raw);

// The counts of one echo suppression run.
struct MeetingEchoSuppressionStats {
    qint64 micSegments = 0;
    qint64 micSegmentsWithRemoteContext = 0;
    qint64 micUnits = 0;
    qint64 droppedStrongUnits = 0;
    qint64 droppedContextUnits = 0;
    qint64 protectedWeakMatches = 0;
    qint64 nearMissUnits = 0;
    qint64 directionRejectedUnits = 0;
    qint64 droppedSegments = 0;
    qint64 trimmedSegments = 0;
    std::optional<double> droppedMatchedRatioMin;
    std::optional<double> droppedMatchedRatioMean;
    bool operator==(const MeetingEchoSuppressionStats&) const = default;
    QJsonObject toJson() const;
    static MeetingEchoSuppressionStats fromJson(const QJsonObject& object);
};

// What a run did, kept in the session journal whether or not it changed text.
struct MeetingEchoSuppressionReceipt {
    MeetingEchoSuppressionPass pass = MeetingEchoSuppressionPass::stop;
    bool disabledByDefaults = false;
    MeetingEchoSuppressionStats stats;
    QDateTime recordedAt;
    bool operator==(const MeetingEchoSuppressionReceipt&) const = default;
    QJsonObject toJson() const;
    static MeetingEchoSuppressionReceipt fromJson(const QJsonObject& object);
};

// A microphone segment that lost text to suppression, with what it held.
struct MeetingSuppressedEchoSegment {
    QUuid id;
    double startTime = 0;
    double endTime = 0;
    QString originalText;
    QList<QString> removedTexts;
    std::optional<QList<MeetingTimedSentence>> originalSentences;
    bool operator==(const MeetingSuppressedEchoSegment&) const = default;
    QJsonObject toJson() const;
    static MeetingSuppressedEchoSegment fromJson(const QJsonObject& object);
};

// Kept in the manifest when suppression changed the transcript.
struct MeetingEchoSuppressionRecord {
    MeetingEchoSuppressionPass pass = MeetingEchoSuppressionPass::stop;
    QDateTime appliedAt;
    QList<MeetingSuppressedEchoSegment> suppressed;
    bool operator==(const MeetingEchoSuppressionRecord&) const = default;
    QJsonObject toJson() const;
    static MeetingEchoSuppressionRecord fromJson(const QJsonObject& object);
};
