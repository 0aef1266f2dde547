/*
 * Checks the stored JSON and the log line of the echo suppression records. Small builders make
 * fixed statistics, a suppressed segment and a full record; the tests write them with toJson, pass
 * them through text, read them back with fromJson and compare. Damaged copies are made by removing
 * or replacing one key of valid JSON, so a StoredJsonError can be put down to that key. Optional
 * sentences are the exception: when they cannot be read they are dropped and the segment stays.
 */
#include "meeting/store/MeetingEchoSuppressionRecords.h"

#include "core/StoredJson.h"
#include "meeting/MeetingTestDates.h"
#include "support/PrintTo.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace echo_records_test {

// Filled by position, so a change in field order could move the numbers without a compile error.
// The order is that of the counters in logSummary, with the two ratios last and absent here.
MeetingEchoSuppressionStats countsOnly() {
    return {3, 2, 9, 0, 0, 1, 1, 0, 0, 0, std::nullopt, std::nullopt};
}

MeetingEchoSuppressionStats withRatios() {
    return {4, 4, 12, 3, 1, 2, 1, 1, 1, 2, 0.8, 0.91666};
}

MeetingSuppressedEchoSegment suppressedSegment(std::optional<QList<MeetingTimedSentence>> sentences) {
    return {QUuid(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s), 3.5, 7.25, u"Hi there. See you."_s,
            {u"See you."_s}, std::move(sentences)};
}

// One segment with its original sentences and one without, so that a single record covers both
// stored forms. The one without is at index 1, where a later test swaps in a damaged copy.
MeetingEchoSuppressionRecord fullRecord() {
    return {MeetingEchoSuppressionPass::recovery, meetingDate("2026-12-29T09:30:05Z"),
            {suppressedSegment(QList<MeetingTimedSentence>{{u"Hi there."_s, 3.5, 5}, {u"See you."_s, 5, 7.25}}),
             suppressedSegment(std::nullopt)}};
}

QStringList keysOf(const QJsonObject& object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

TEST(MeetingEchoSuppressionRecords, receiptsRoundTripAndWriteRatiosOnlyWhenPresent) {
    for (const MeetingEchoSuppressionPass pass : {MeetingEchoSuppressionPass::stop,
                                                  MeetingEchoSuppressionPass::reTranscribe,
                                                  MeetingEchoSuppressionPass::recovery}) {
        for (const MeetingEchoSuppressionStats& stats : {countsOnly(), withRatios()}) {
            // The flag takes both values over the loop: countsOnly has 0 strong drops and gives
            // true, withRatios has 3 and gives false.
            const MeetingEchoSuppressionReceipt receipt{pass, stats.droppedStrongUnits == 0, stats,
                                                        meetingDate("2026-12-29T09:30:05Z")};
            SCOPED_TRACE(rawText(pass).toStdString());
            const QJsonObject json = receipt.toJson();
            EXPECT_EQ(keysOf(json), (QStringList{u"disabledByDefaults"_s, u"pass"_s, u"recordedAt"_s, u"stats"_s}));
            EXPECT_EQ(json.value(u"pass"_s).toString(), rawText(pass));
            EXPECT_EQ(json.value(u"recordedAt"_s).toString(), u"2026-12-29T09:30:05Z"_s);
            const QJsonObject statsJson = json.value(u"stats"_s).toObject();
            // Ten counters are written in both cases; the ratios add two keys only when they hold
            // a value.
            EXPECT_EQ(statsJson.size(), stats.droppedMatchedRatioMin ? 12 : 10);
            EXPECT_EQ(statsJson.contains(u"droppedMatchedRatioMean"_s), stats.droppedMatchedRatioMean.has_value());
            // Through the text of a file, as a journal holds it.
            const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
            EXPECT_EQ(MeetingEchoSuppressionReceipt::fromJson(reread), receipt);
        }
    }
    EXPECT_EQ(rawText(MeetingEchoSuppressionReceipt::Pass::reTranscribe), u"reTranscribe"_s);
}

TEST(MeetingEchoSuppressionRecords, recordsRoundTripWithTheirSegments) {
    const MeetingEchoSuppressionRecord record = fullRecord();
    const QJsonObject json = record.toJson();
    EXPECT_EQ(keysOf(json), (QStringList{u"appliedAt"_s, u"pass"_s, u"suppressed"_s}));
    const QJsonArray suppressed = json.value(u"suppressed"_s).toArray();
    ASSERT_EQ(suppressed.size(), 2);
    const QJsonObject first = suppressed.at(0).toObject();
    EXPECT_EQ(keysOf(first), (QStringList{u"endTime"_s, u"originalSentences"_s, u"originalText"_s, u"removedText"_s,
                                          u"segmentID"_s, u"startTime"_s}));
    EXPECT_EQ(first.value(u"segmentID"_s).toString(), u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s);
    EXPECT_EQ(first.value(u"removedText"_s).toArray(), QJsonArray{u"See you."_s});
    EXPECT_FALSE(suppressed.at(1).toObject().contains(u"originalSentences"_s));
    // A sentence stored on its own is keyed "text", "start" and "end".
    const QJsonArray sentences = first.value(u"originalSentences"_s).toArray();
    ASSERT_FALSE(sentences.isEmpty());
    EXPECT_EQ(keysOf(sentences.at(0).toObject()), (QStringList{u"end"_s, u"start"_s, u"text"_s}));
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
    EXPECT_EQ(MeetingEchoSuppressionRecord::fromJson(reread), record);

    const MeetingEchoSuppressionRecord empty{MeetingEchoSuppressionPass::stop, meetingDate("2026-12-29T10:00:00Z"), {}};
    EXPECT_EQ(empty.toJson().value(u"suppressed"_s).toArray(), QJsonArray{});
    // toArray gives an empty array for an absent key too, so it is this read that shows the empty
    // list was written: a record without the suppressed key throws.
    EXPECT_EQ(MeetingEchoSuppressionRecord::fromJson(empty.toJson()), empty);
}

// Every key a record cannot do without, removed in turn; and passes spelt
// other than exactly.
TEST(MeetingEchoSuppressionRecords, aMissingRequiredKeyOrUnknownPassFailsTheRead) {
    const MeetingEchoSuppressionReceipt receipt{MeetingEchoSuppressionPass::stop, false, withRatios(),
                                                meetingDate("2026-12-29T09:30:05Z")};
    for (const QString& key : receipt.toJson().keys()) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject json = receipt.toJson();
        json.remove(key);
        EXPECT_THROW(MeetingEchoSuppressionReceipt::fromJson(json), StoredJsonError);
    }
    // countsOnly is used because its JSON holds just the ten required counters, while the ratio
    // keys may be absent without an error. Each damaged object is read alone and then inside a
    // receipt, which has to fail with it.
    for (const QString& key : countsOnly().toJson().keys()) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject stats = countsOnly().toJson();
        stats.remove(key);
        EXPECT_THROW(MeetingEchoSuppressionStats::fromJson(stats), StoredJsonError);
        QJsonObject json = receipt.toJson();
        json.insert(u"stats"_s, stats);
        EXPECT_THROW(MeetingEchoSuppressionReceipt::fromJson(json), StoredJsonError);
    }
    for (const QString& key : fullRecord().toJson().keys()) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject json = fullRecord().toJson();
        json.remove(key);
        EXPECT_THROW(MeetingEchoSuppressionRecord::fromJson(json), StoredJsonError);
    }
    for (const QString& key : {u"segmentID"_s, u"startTime"_s, u"endTime"_s, u"originalText"_s, u"removedText"_s}) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject segment = suppressedSegment(std::nullopt).toJson();
        segment.remove(key);
        EXPECT_THROW(MeetingSuppressedEchoSegment::fromJson(segment), StoredJsonError);
        QJsonObject json = fullRecord().toJson();
        QJsonArray suppressed = json.value(u"suppressed"_s).toArray();
        // Index 0 stays valid, so one damaged segment is enough to fail the whole record.
        suppressed.replace(1, segment);
        json.insert(u"suppressed"_s, suppressed);
        EXPECT_THROW(MeetingEchoSuppressionRecord::fromJson(json), StoredJsonError);
    }
    // The pass is matched exactly: a capital S, a trailing space or a lower-case t in reTranscribe
    // is enough to fail the read.
    for (const QString& pass : {u"Stop"_s, u"stop "_s, u"retranscribe"_s, u""_s}) {
        SCOPED_TRACE(pass.toStdString());
        QJsonObject json = receipt.toJson();
        json.insert(u"pass"_s, pass);
        EXPECT_THROW(MeetingEchoSuppressionReceipt::fromJson(json), StoredJsonError);
        QJsonObject record = fullRecord().toJson();
        record.insert(u"pass"_s, pass);
        EXPECT_THROW(MeetingEchoSuppressionRecord::fromJson(record), StoredJsonError);
    }
    QJsonObject strings = suppressedSegment(std::nullopt).toJson();
    // One element that is not a string fails the read; it is neither skipped nor turned into text.
    strings.insert(u"removedText"_s, QJsonArray{u"one"_s, 2});
    EXPECT_THROW(MeetingSuppressedEchoSegment::fromJson(strings), StoredJsonError);
}

TEST(MeetingEchoSuppressionRecords, unreadableSentencesAreDroppedNotTheSegment) {
    // The sentences are wrong in five ways: a string instead of an array, missing times, a number
    // as the text, the key names startTime and endTime in place of start and end, and an object
    // instead of an array.
    const QJsonValue malformed[] = {
        u"not a list"_s,
        QJsonArray{QJsonObject{{u"text"_s, u"Hi"_s}}},
        QJsonArray{QJsonObject{{u"text"_s, 4}, {u"start"_s, 0}, {u"end"_s, 1}}},
        QJsonArray{QJsonObject{{u"text"_s, u"Hi"_s}, {u"startTime"_s, 0}, {u"endTime"_s, 1}}},
        QJsonObject{},
    };
    for (const QJsonValue& sentences : malformed) {
        // A JSON document has an array or an object at its root, so the bare value is wrapped in
        // an array to print it.
        SCOPED_TRACE(QJsonDocument(QJsonArray{sentences}).toJson(QJsonDocument::Compact).toStdString());
        QJsonObject json = suppressedSegment(std::nullopt).toJson();
        json.insert(u"originalSentences"_s, sentences);
        // The result equals a segment stored without sentences: the optional is empty, rather than
        // holding an empty list.
        EXPECT_EQ(MeetingSuppressedEchoSegment::fromJson(json), suppressedSegment(std::nullopt));
    }
}

TEST(MeetingEchoSuppressionRecords, summaryNamesEveryCounter) {
    // Ratios are printed with two decimals, so 0.91666 becomes 0.92 and 0.8 becomes 0.80; an
    // absent ratio is a dash.
    EXPECT_EQ(withRatios().logSummary(),
              u"mic_segments=4 with_remote_context=4 units=12 dropped_strong=3 dropped_context=1 protected_weak=2 "
              u"near_miss=1 direction_rejected=1 segments_dropped=1 segments_trimmed=2 matched_ratio_min=0.80 "
              u"mean=0.92"_s);
    EXPECT_EQ(countsOnly().logSummary(),
              u"mic_segments=3 with_remote_context=2 units=9 dropped_strong=0 dropped_context=0 protected_weak=1 "
              u"near_miss=1 direction_rejected=0 segments_dropped=0 segments_trimmed=0 matched_ratio_min=- mean=-"_s);
    MeetingEchoSuppressionStats large;
    // More than 32 bits can hold, so a counter narrowed on its way to the text would show here.
    large.micUnits = 12'345'678'901;
    // Only the mean is set, which shows that it is printed without needing the minimum.
    large.droppedMatchedRatioMean = 1.0;
    EXPECT_TRUE(large.logSummary().contains(u" units=12345678901 "_s));
    EXPECT_TRUE(large.logSummary().endsWith(u"matched_ratio_min=- mean=1.00"_s));
}

} // namespace echo_records_test
