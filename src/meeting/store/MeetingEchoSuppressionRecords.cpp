/*
 * Converts the results of an echo suppression pass to JSON and back: the counts, the receipt that
 * wraps them, and the record that lists the affected segments with their original text. Each
 * toJson is paired with a fromJson that reads the same keys, so a key must change on both sides
 * together. Reading is strict: a StoredJsonError raised deep inside leaves through the enclosing
 * record, so one bad segment fails the whole record. Only the sentences of a segment are given up
 * without failing the rest. The counts can also be put into one line for the log.
 */
#include "meeting/store/MeetingEchoSuppressionRecords.h"

#include "core/StoredJson.h"
#include "meeting/store/MeetingStoredDates.h"

using namespace Qt::Literals::StringLiterals;
using namespace StoredJson;

namespace echo_suppression_records {
namespace {

// Every key of these records is required unless its field is optional: a
// record missing one is not read at all.
[[noreturn]] void missing(QStringView key) {
    // This must throw on every path: the helpers below dereference their optional right after
    // calling it, with no other guard.
    throw StoredJsonError(key.toString(), u"missing"_s);
}

bool requireBool(const QJsonObject& object, QStringView key) {
    const std::optional<bool> value = readBool(object, key);
    // Tests whether the optional holds a value, not the flag itself, so a stored false is returned
    // as false and does not count as missing.
    if (!value)
        missing(key);
    return *value;
}

QJsonObject requireObject(const QJsonObject& object, QStringView key) {
    std::optional<QJsonObject> value = readObject(object, key);
    if (!value)
        missing(key);
    return *value;
}

QJsonArray requireArray(const QJsonObject& object, QStringView key) {
    std::optional<QJsonArray> value = readArray(object, key);
    // An empty array is a value and passes; only a read that yields no array at all is an error.
    // The writers below therefore store their arrays even when empty.
    if (!value)
        missing(key);
    return *value;
}

MeetingEchoSuppressionPass requirePass(const QJsonObject& object) {
    // The conversion goes through meetingEchoSuppressionPassFromRaw, so the accepted texts are
    // exactly those rawText produces.
    const std::optional<MeetingEchoSuppressionPass> pass =
        readEnum<MeetingEchoSuppressionPass>(object, u"pass", meetingEchoSuppressionPassFromRaw);
    if (!pass)
        missing(u"pass");
    return *pass;
}

QString ratioText(const std::optional<double>& ratio) {
    // Two decimals are enough for the log: 0.876 becomes "0.88". An absent ratio becomes "-",
    // which keeps it apart from a real 0.00.
    return ratio ? QString::asprintf("%.2f", *ratio) : u"-"_s;
}

} // namespace
} // namespace echo_suppression_records

QString rawText(MeetingEchoSuppressionPass pass) {
    // These texts are the stored form of the pass, so changing one would make records already
    // written with it unreadable.
    switch (pass) {
    case MeetingEchoSuppressionPass::stop:
        return u"stop"_s;
    case MeetingEchoSuppressionPass::reTranscribe:
        return u"reTranscribe"_s;
    case MeetingEchoSuppressionPass::recovery:
        return u"recovery"_s;
    }
    return {};
}

std::optional<MeetingEchoSuppressionPass> meetingEchoSuppressionPassFromRaw(QStringView raw) {
    // A new pass must be added to this list as well as to rawText; otherwise it could be written
    // but not read back. The comparison is case-sensitive, so "Stop" gives none.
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
    putOptional(object, u"droppedMatchedRatioMin", droppedMatchedRatioMin);
    putOptional(object, u"droppedMatchedRatioMean", droppedMatchedRatioMean);
    return object;
}

MeetingEchoSuppressionStats MeetingEchoSuppressionStats::fromJson(const QJsonObject& object) {
    MeetingEchoSuppressionStats stats;
    // A count of zero has to be stored as 0: a missing count throws, and with it the receipt that
    // holds these stats is not read.
    stats.micSegments = requireInt64(object, u"micSegments");
    stats.micSegmentsWithRemoteContext = requireInt64(object, u"micSegmentsWithRemoteContext");
    stats.micUnits = requireInt64(object, u"micUnits");
    stats.droppedStrongUnits = requireInt64(object, u"droppedStrongUnits");
    stats.droppedContextUnits = requireInt64(object, u"droppedContextUnits");
    stats.protectedWeakMatches = requireInt64(object, u"protectedWeakMatches");
    stats.nearMissUnits = requireInt64(object, u"nearMissUnits");
    stats.directionRejectedUnits = requireInt64(object, u"directionRejectedUnits");
    stats.droppedSegments = requireInt64(object, u"droppedSegments");
    stats.trimmedSegments = requireInt64(object, u"trimmedSegments");
    // The two ratios use the optional reader, so a record without them still loads and leaves them
    // unset.
    stats.droppedMatchedRatioMin = readDouble(object, u"droppedMatchedRatioMin");
    stats.droppedMatchedRatioMean = readDouble(object, u"droppedMatchedRatioMean");
    return stats;
}

QString MeetingEchoSuppressionStats::logSummary() const {
    // Each arg call fills the lowest-numbered placeholder still left, so the calls must follow the
    // numbering: the third one, micUnits, lands in %3. The last call fills %11 and %12 together.
    // Adding a field in the middle means renumbering the text and inserting its call at the same
    // position.
    return u"mic_segments=%1 with_remote_context=%2 units=%3 dropped_strong=%4 dropped_context=%5 "
           u"protected_weak=%6 near_miss=%7 direction_rejected=%8 segments_dropped=%9 segments_trimmed=%10 "
           u"matched_ratio_min=%11 mean=%12"_s
        .arg(micSegments)
        .arg(micSegmentsWithRemoteContext)
        .arg(micUnits)
        .arg(droppedStrongUnits)
        .arg(droppedContextUnits)
        .arg(protectedWeakMatches)
        .arg(nearMissUnits)
        .arg(directionRejectedUnits)
        .arg(droppedSegments)
        .arg(trimmedSegments)
        .arg(echo_suppression_records::ratioText(droppedMatchedRatioMin),
             echo_suppression_records::ratioText(droppedMatchedRatioMean));
}

QJsonObject MeetingEchoSuppressionReceipt::toJson() const {
    QJsonObject object;
    // Stored as text rather than as the enum's number, so reordering the enum does not change what
    // existing files mean.
    put(object, u"pass", rawText(pass));
    put(object, u"disabledByDefaults", disabledByDefaults);
    put(object, u"stats", stats.toJson());
    MeetingStoredDates::put(object, u"recordedAt", recordedAt);
    return object;
}

MeetingEchoSuppressionReceipt MeetingEchoSuppressionReceipt::fromJson(const QJsonObject& object) {
    MeetingEchoSuppressionReceipt receipt;
    receipt.pass = echo_suppression_records::requirePass(object);
    receipt.disabledByDefaults = echo_suppression_records::requireBool(object, u"disabledByDefaults");
    // An absent object is reported under "stats", but a count missing inside it is reported under
    // its own key alone, such as "micUnits".
    receipt.stats = MeetingEchoSuppressionStats::fromJson(echo_suppression_records::requireObject(object, u"stats"));
    receipt.recordedAt = MeetingStoredDates::require(object, u"recordedAt");
    return receipt;
}

QJsonObject MeetingSuppressedEchoSegment::toJson() const {
    QJsonObject object;
    put(object, u"segmentID", segmentID);
    put(object, u"startTime", startTime);
    put(object, u"endTime", endTime);
    put(object, u"originalText", originalText);
    QJsonArray removed;
    for (const QString& text : removedText)
        removed.append(text);
    // Written even when nothing was appended, because fromJson requires the key.
    put(object, u"removedText", removed);
    // The key is left out when the segment has no sentences, so an absent list and an empty one
    // stay different in the file.
    if (originalSentences)
        put(object, u"originalSentences", meetingSentencesJson(*originalSentences));
    return object;
}

MeetingSuppressedEchoSegment MeetingSuppressedEchoSegment::fromJson(const QJsonObject& object) {
    MeetingSuppressedEchoSegment segment;
    segment.segmentID = requireUuid(object, u"segmentID");
    segment.startTime = requireDouble(object, u"startTime");
    segment.endTime = requireDouble(object, u"endTime");
    segment.originalText = requireString(object, u"originalText");
    for (const QJsonValue& value : echo_suppression_records::requireArray(object, u"removedText")) {
        // QJsonValue::toString gives an empty string for a value of another type, so without this
        // test a stored 5 would quietly become an empty removed text.
        if (!value.isString())
            throw StoredJsonError(u"removedText"_s, u"not a string"_s);
        segment.removedText.append(value.toString());
    }
    // The sentences only refine the segment: unreadable ones are dropped,
    // the segment and what was removed from it are kept.
    try {
        segment.originalSentences = readMeetingSentences(object, u"originalSentences");
    } catch (const StoredJsonError&) {
        // Writing such a segment again leaves the key out, so sentences that could not be read do
        // not survive a load followed by a save.
        segment.originalSentences.reset();
    }
    return segment;
}

QJsonObject MeetingEchoSuppressionRecord::toJson() const {
    QJsonObject object;
    put(object, u"pass", rawText(pass));
    MeetingStoredDates::put(object, u"appliedAt", appliedAt);
    QJsonArray array;
    for (const MeetingSuppressedEchoSegment& segment : suppressed)
        array.append(segment.toJson());
    // The array keeps the order of the list, and fromJson appends in the same order, so a round
    // trip does not rearrange the segments.
    put(object, u"suppressed", array);
    return object;
}

MeetingEchoSuppressionRecord MeetingEchoSuppressionRecord::fromJson(const QJsonObject& object) {
    MeetingEchoSuppressionRecord record;
    record.pass = echo_suppression_records::requirePass(object);
    record.appliedAt = MeetingStoredDates::require(object, u"appliedAt");
    for (const QJsonValue& value : echo_suppression_records::requireArray(object, u"suppressed")) {
        // QJsonValue::toObject gives an empty object for a value of another type; the test here
        // reports the real cause instead of a missing segmentID.
        if (!value.isObject())
            throw StoredJsonError(u"suppressed"_s, u"not an object"_s);
        // An error from one segment ends the loop and discards the local record, so a caller never
        // receives a partly filled list.
        record.suppressed.append(MeetingSuppressedEchoSegment::fromJson(value.toObject()));
    }
    return record;
}
