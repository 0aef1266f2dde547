#pragma once

#include "meeting/store/MeetingTimedSentence.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

// Which run of echo suppression produced a receipt or record: the stop of a
// meeting, a stored meeting transcribed again, or the recovery of an
// interrupted session. Stored as its raw text.
enum class MeetingEchoSuppressionPass { stop, reTranscribe, recovery };
QString rawText(MeetingEchoSuppressionPass pass);
std::optional<MeetingEchoSuppressionPass> meetingEchoSuppressionPassFromRaw(QStringView raw);

// The counts of one echo suppression run. Stored with every count; a ratio
// only when some unit was removed as strong echo.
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
    // The counts as one line of the suppression's log: "mic_segments=3
    // with_remote_context=2 … matched_ratio_min=0.80 mean=0.92", an absent
    // ratio as "-".
    QString logSummary() const;
};

// What a run did, kept in the session journal whether or not it changed
// text. With `disabledByDefaults` the user had switched removal off: the
// counts say what would have gone, and nothing did.
struct MeetingEchoSuppressionReceipt {
    using Pass = MeetingEchoSuppressionPass;
    MeetingEchoSuppressionPass pass = MeetingEchoSuppressionPass::stop;
    bool disabledByDefaults = false;
    MeetingEchoSuppressionStats stats;
    QDateTime recordedAt;
    bool operator==(const MeetingEchoSuppressionReceipt&) const = default;
    QJsonObject toJson() const;
    static MeetingEchoSuppressionReceipt fromJson(const QJsonObject& object);
};

// A microphone segment that lost text to suppression, as it was before: its
// id, times and whole text, the pieces removed (trimmed, in text order), and
// its sentences when they fitted its text and times. Sentences that cannot
// be read are left out rather than losing the segment.
struct MeetingSuppressedEchoSegment {
    QUuid segmentID;
    double startTime = 0;
    double endTime = 0;
    QString originalText;
    QList<QString> removedText;
    std::optional<QList<MeetingTimedSentence>> originalSentences;
    bool operator==(const MeetingSuppressedEchoSegment&) const = default;
    QJsonObject toJson() const;
    static MeetingSuppressedEchoSegment fromJson(const QJsonObject& object);
};

// Kept in the manifest and on the meeting transcript once a pass was
// applied: its presence says the stored segments are already cleaned.
// `appliedAt` is the receipt's `recordedAt` of the same pass.
struct MeetingEchoSuppressionRecord {
    using Pass = MeetingEchoSuppressionPass;
    MeetingEchoSuppressionPass pass = MeetingEchoSuppressionPass::stop;
    QDateTime appliedAt;
    QList<MeetingSuppressedEchoSegment> suppressed;
    bool operator==(const MeetingEchoSuppressionRecord&) const = default;
    QJsonObject toJson() const;
    static MeetingEchoSuppressionRecord fromJson(const QJsonObject& object);
};
