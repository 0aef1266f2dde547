/*
 * Turns what echo suppression stores into JSON objects and back: the pass name, the counts, the
 * receipt, the suppressed segments and the record. The outer types nest the inner ones through
 * their toJson and fromJson, so a receipt carries its counts and a record its segments. Reading is
 * strict about the pass, without which a receipt or record throws StoredJsonError, and lenient
 * about counts, where an absent one becomes zero. The key literals are spelled out once for
 * writing and once for reading, and the two have to stay in step.
 */
#include "meeting/pipeline/MeetingEchoSuppressionRecords.h"

#include "core/StoredJson.h"
#include "meeting/store/MeetingStoredDates.h"

using namespace StoredJson;

namespace {

// Makes an absent count zero, so an object that lacks the key still loads; afterwards it cannot be
// told from a stored zero.
qint64 count(const QJsonObject& object, QStringView key) {
    return readInt64(object, key).value_or(0);
}

} // namespace

// These strings are the stored form, and reading compares against them, so a changed spelling
// leaves passes already written unreadable.
QString rawText(MeetingEchoSuppressionPass pass) {
    switch (pass) {
    case MeetingEchoSuppressionPass::stop:
        return QStringLiteral("stop");
    case MeetingEchoSuppressionPass::reTranscribe:
        return QStringLiteral("reTranscribe");
    case MeetingEchoSuppressionPass::recovery:
        return QStringLiteral("recovery");
    }
    return {};
}

// Searches by way of rawText, which keeps the spellings in one place. The match is exact, so
// "Stop" gives none. A new pass has to join this list too, or it could be written but not read
// back.
std::optional<MeetingEchoSuppressionPass> meetingEchoSuppressionPassFromRaw(QStringView raw) {
    for (MeetingEchoSuppressionPass pass : {MeetingEchoSuppressionPass::stop, MeetingEchoSuppressionPass::reTranscribe,
                                            MeetingEchoSuppressionPass::recovery}) {
        if (raw == rawText(pass))
            return pass;
    }
    return std::nullopt;
}

QJsonObject MeetingEchoSuppressionStats::toJson() const {
    QJsonObject object;
    put(object, u"micSegments", micSegments);
    put(object, u"micSegmentsWithRemoteContext", micSegmentsWithRemoteContext);
    put(object, u"micUnits", micUnits);
    put(object, u"droppedStrongUnits", droppedStrongUnits);
    put(object, u"droppedContextUnits", droppedContextUnits);
    put(object, u"protectedWeakMatches", protectedWeakMatches);
    put(object, u"nearMissUnits", nearMissUnits);
    put(object, u"directionRejectedUnits", directionRejectedUnits);
    put(object, u"droppedSegments", droppedSegments);
    put(object, u"trimmedSegments", trimmedSegments);
    // The ratios are optional, unlike the counts, so that having no ratio stays apart from a ratio
    // of 0.
    putOptional(object, u"droppedMatchedRatioMin", droppedMatchedRatioMin);
    putOptional(object, u"droppedMatchedRatioMean", droppedMatchedRatioMean);
    return object;
}

MeetingEchoSuppressionStats MeetingEchoSuppressionStats::fromJson(const QJsonObject& object) {
    MeetingEchoSuppressionStats stats;
    stats.micSegments = count(object, u"micSegments");
    stats.micSegmentsWithRemoteContext = count(object, u"micSegmentsWithRemoteContext");
    stats.micUnits = count(object, u"micUnits");
    stats.droppedStrongUnits = count(object, u"droppedStrongUnits");
    stats.droppedContextUnits = count(object, u"droppedContextUnits");
    stats.protectedWeakMatches = count(object, u"protectedWeakMatches");
    stats.nearMissUnits = count(object, u"nearMissUnits");
    stats.directionRejectedUnits = count(object, u"directionRejectedUnits");
    stats.droppedSegments = count(object, u"droppedSegments");
    stats.trimmedSegments = count(object, u"trimmedSegments");
    stats.droppedMatchedRatioMin = readDouble(object, u"droppedMatchedRatioMin");
    stats.droppedMatchedRatioMean = readDouble(object, u"droppedMatchedRatioMean");
    return stats;
}

QJsonObject MeetingEchoSuppressionReceipt::toJson() const {
    QJsonObject object;
    put(object, u"pass", rawText(pass));
    put(object, u"disabledByDefaults", disabledByDefaults);
    put(object, u"stats", stats.toJson());
    MeetingStoredDates::put(object, u"recordedAt", recordedAt);
    return object;
}

MeetingEchoSuppressionReceipt MeetingEchoSuppressionReceipt::fromJson(const QJsonObject& object) {
    MeetingEchoSuppressionReceipt receipt;
    const std::optional<MeetingEchoSuppressionPass> pass =
        readEnum<MeetingEchoSuppressionPass>(object, u"pass", meetingEchoSuppressionPassFromRaw);
    // Without this check the receipt would keep its default pass and look like one made at a stop.
    if (!pass)
        throw StoredJsonError(QStringLiteral("pass"), QStringLiteral("missing"));
    receipt.pass = *pass;
    receipt.disabledByDefaults = readBool(object, u"disabledByDefaults").value_or(false);
    // Absent counts leave the default ones: all zero, with no ratios.
    if (const std::optional<QJsonObject> stats = readObject(object, u"stats"))
        receipt.stats = MeetingEchoSuppressionStats::fromJson(*stats);
    receipt.recordedAt = MeetingStoredDates::require(object, u"recordedAt");
    return receipt;
}

QJsonObject MeetingSuppressedEchoSegment::toJson() const {
    QJsonObject object;
    put(object, u"id", id);
    put(object, u"startTime", startTime);
    put(object, u"endTime", endTime);
    put(object, u"originalText", originalText);
    QJsonArray removed;
    for (const QString& text : removedTexts)
        removed.append(text);
    put(object, u"removedTexts", removed);
    // The key is left out only when the segment has no sentence list; a list that is there but
    // empty is still written.
    if (originalSentences)
        put(object, u"originalSentences", meetingSentencesJson(*originalSentences));
    return object;
}

MeetingSuppressedEchoSegment MeetingSuppressedEchoSegment::fromJson(const QJsonObject& object) {
    MeetingSuppressedEchoSegment segment;
    segment.id = requireUuid(object, u"id");
    segment.startTime = requireDouble(object, u"startTime");
    segment.endTime = requireDouble(object, u"endTime");
    segment.originalText = requireString(object, u"originalText");
    if (const std::optional<QJsonArray> removed = readArray(object, u"removedTexts")) {
        for (const QJsonValue& value : *removed) {
            // QJsonValue::toString gives an empty string for a number or an object, so without
            // this test a damaged entry would slip in as an empty text.
            if (!value.isString())
                throw StoredJsonError(QStringLiteral("removedTexts"), QStringLiteral("not a string"));
            segment.removedTexts.append(value.toString());
        }
    }
    segment.originalSentences = readMeetingSentences(object, u"originalSentences");
    return segment;
}

QJsonObject MeetingEchoSuppressionRecord::toJson() const {
    QJsonObject object;
    put(object, u"pass", rawText(pass));
    MeetingStoredDates::put(object, u"appliedAt", appliedAt);
    QJsonArray array;
    for (const MeetingSuppressedEchoSegment& segment : suppressed)
        array.append(segment.toJson());
    put(object, u"suppressed", array);
    return object;
}

MeetingEchoSuppressionRecord MeetingEchoSuppressionRecord::fromJson(const QJsonObject& object) {
    MeetingEchoSuppressionRecord record;
    const std::optional<MeetingEchoSuppressionPass> pass =
        readEnum<MeetingEchoSuppressionPass>(object, u"pass", meetingEchoSuppressionPassFromRaw);
    if (!pass)
        throw StoredJsonError(QStringLiteral("pass"), QStringLiteral("missing"));
    record.pass = *pass;
    record.appliedAt = MeetingStoredDates::require(object, u"appliedAt");
    // An absent array gives a record with no segments, but one bad entry fails the whole record,
    // since nothing here catches what the segment's reader throws.
    if (const std::optional<QJsonArray> array = readArray(object, u"suppressed")) {
        for (const QJsonValue& value : *array) {
            // toObject would turn another kind of value into an empty object, and the error would
            // then be about a segment's fields instead of this array.
            if (!value.isObject())
                throw StoredJsonError(QStringLiteral("suppressed"), QStringLiteral("not an object"));
            record.suppressed.append(MeetingSuppressedEchoSegment::fromJson(value.toObject()));
        }
    }
    return record;
}
