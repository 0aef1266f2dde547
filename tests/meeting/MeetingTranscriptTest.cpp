/*
 * Exercises the stored meeting model with GoogleTest, from speaker labels through segments and
 * markers up to a whole transcript and the record it is saved as. Much of it writes a value to
 * JSON, alters one detail of the object and reads it back. Required fields that are missing or
 * mistyped must raise StoredJsonError, while damaged sentence timing is dropped and the segment
 * kept. Other tests pin equality, timestamp formatting, marker order and the rule for the
 * microphone flag. The tests share two small builders and a NaN constant but no mutable state, so
 * they can run in any order.
 */
#include "meeting/store/MeetingTranscript.h"

#include "core/StoredJson.h"
#include "meeting/MeetingTestDates.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "support/PrintTo.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Draws a new random id on each call, so a test that needs the same segment twice copies it
// instead of building it again. Sentences start out absent and are set by the tests that need
// them.
TranscriptSegment transcriptTestSegment(SpeakerLabel speaker, double start, double end, const QString& text) {
    return {QUuid::createUuid(), std::move(speaker), start, end, text, std::nullopt};
}

// Text that does not parse, or is not an object, comes back as an empty object, so a typo in a
// literal would quietly turn a case into the one for {}.
QJsonObject transcriptTestObject(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// NaN compares unequal even to itself, so a NaN that is expected to survive has to be checked with
// std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(SpeakerLabel, comparesMeByCaseAndRemoteByCanonicalName) {
    EXPECT_EQ(SpeakerLabel::me(), (SpeakerLabel{SpeakerLabel::Kind::me, u"ignored"_s}));
    EXPECT_EQ(SpeakerLabel::remote(), SpeakerLabel::remote());
    EXPECT_NE(SpeakerLabel::remote(u"Ana"_s), SpeakerLabel::remote());
    EXPECT_NE(SpeakerLabel::remote(), SpeakerLabel::me());
    // No name and an empty name are two different labels.
    EXPECT_NE(SpeakerLabel::remote(u""_s), SpeakerLabel::remote());
    // A precomposed é and e with a combining acute are the same name.
    EXPECT_EQ(SpeakerLabel::remote(u"Ren\u00e9"_s), SpeakerLabel::remote(u"Rene\u0301"_s));
    // Labels that compare equal must also hash alike or lookups in a QHash would miss them, so the
    // hash has to treat both spellings of the name as one.
    EXPECT_EQ(qHash(SpeakerLabel::remote(u"Ren\u00e9"_s)), qHash(SpeakerLabel::remote(u"Rene\u0301"_s)));
    EXPECT_NE(qHash(SpeakerLabel::remote(u""_s)), qHash(SpeakerLabel::remote()));
}

TEST(SpeakerLabel, showsTheLocalisedLabelsOrTheNameAsItIs) {
    EXPECT_EQ(SpeakerLabel::me().displayName(), u"Me"_s);
    EXPECT_EQ(SpeakerLabel::remote().displayName(), u"Others"_s);
    EXPECT_EQ(SpeakerLabel::remote(u" Ana "_s).displayName(), u" Ana "_s);
    // QString treats null and empty as equal, so this only shows that an empty name does not fall
    // back to the label for others.
    EXPECT_EQ(SpeakerLabel::remote(u""_s).displayName(), QString());
}

TEST(SpeakerLabel, readsExactlyOneKnownCase) {
    EXPECT_EQ(SpeakerLabel::fromJson(transcriptTestObject(R"({"me": {}})")), SpeakerLabel::me());
    EXPECT_EQ(SpeakerLabel::fromJson(transcriptTestObject(R"({"remote": {}})")), SpeakerLabel::remote());
    // Unknown keys are not counted: of the two keys here only one is a known case, so the label is
    // read.
    EXPECT_EQ(SpeakerLabel::fromJson(transcriptTestObject(R"({"remote": {"name": "Ana"}, "robot": 1})")),
              SpeakerLabel::remote(u"Ana"_s));
    // These hold two, zero and zero known keys, and all must fail with the same message.
    for (const char* bad : {R"({"me": {}, "remote": {}})", R"({"robot": {}})", R"({})"}) {
        SCOPED_TRACE(bad);
        try {
            // EXPECT_THROW would not let the message be examined, hence the explicit try; the line
            // after this call is reached only if nothing was thrown.
            SpeakerLabel::fromJson(transcriptTestObject(bad));
            ADD_FAILURE() << "read";
        } catch (const StoredJsonError& error) {
            EXPECT_TRUE(error.logDetail().contains(u"Invalid number of keys found, expected one."_s))
                << error.logDetail().toStdString();
        }
    }
    // The case itself is recognised here, but its payload has the wrong type, and that must fail
    // as well.
    EXPECT_THROW(SpeakerLabel::fromJson(transcriptTestObject(R"({"me": 3})")), StoredJsonError);
    EXPECT_THROW(SpeakerLabel::fromJson(transcriptTestObject(R"({"remote": {"name": 3}})")), StoredJsonError);
    for (const SpeakerLabel& label : {SpeakerLabel::me(), SpeakerLabel::remote(), SpeakerLabel::remote(u"Ana"_s),
                                      SpeakerLabel::remote(u""_s)})
        EXPECT_EQ(SpeakerLabel::fromJson(label.toJson()), label);
    // An absent name is left out of the object, which is what keeps it distinct from an empty name
    // after a round trip.
    EXPECT_EQ(SpeakerLabel::remote().toJson(), transcriptTestObject(R"({"remote": {}})"));
}

TEST(TranscriptSegment, roundTripsWithItsSentenceTimes) {
    TranscriptSegment segment = transcriptTestSegment(SpeakerLabel::remote(u"Ana"_s), 10, 13.25,
                                                      u"Hello there. How are you?"_s);
    segment.sentences = QList<MeetingTimedSentence>{{u"Hello there."_s, 10, 11.5}, {u"How are you?"_s, 11.5, 13.25}};
    const QJsonObject object = segment.toJson();
    // Each entry is a length and a range in milliseconds. "Hello there." has 12 characters and
    // takes the following space with it, giving 13, and 10 to 11.5 seconds becomes 10000-11500.
    // The lengths add up to the 25 characters of the text.
    EXPECT_TRUE(object.value(u"sentenceTimes"_s).toString().endsWith(u"|13:10000-11500,12:11500-13250"_s));
    EXPECT_FALSE(object.contains(u"sentences"_s));
    EXPECT_EQ(TranscriptSegment::fromJson(object), segment);

    // Edited since: the timing no longer belongs to the text.
    QJsonObject edited = object;
    // The stored timing still describes 25 characters while the text now has 31, so it must be
    // ignored without failing the read.
    edited.insert(u"text"_s, u"Hello there. How are you doing?"_s);
    EXPECT_EQ(TranscriptSegment::fromJson(edited).sentences, std::nullopt);

    // Sentences that do not make up the text are left out, the segment kept.
    segment.sentences = QList<MeetingTimedSentence>{{u"Hello there."_s, 10, 11.5}};
    EXPECT_FALSE(segment.toJson().contains(u"sentenceTimes"_s));
}

TEST(TranscriptSegment, readsTheOlderKeyAndDropsTimingThatDoesNotFit) {
    const TranscriptSegment segment = transcriptTestSegment(SpeakerLabel::me(), 0, 3, u"Hello there. How are you?"_s);
    QJsonObject base = segment.toJson();
    // A copy keeps the id and text of the plain segment, so the timing string made from it also
    // fits the base object.
    TranscriptSegment timed = segment;
    timed.sentences = QList<MeetingTimedSentence>{{u"Hello there."_s, 0, 1.5}, {u"How are you?"_s, 1.5, 3}};
    const QJsonValue stored = timed.toJson().value(u"sentenceTimes"_s);
    // Inserting an undefined value into a QJsonObject removes the key, so the test stops here if
    // no timing was written.
    ASSERT_TRUE(stored.isString());

    QJsonObject older = base;
    older.insert(u"sentences"_s, stored);
    EXPECT_EQ(TranscriptSegment::fromJson(older).sentences, timed.sentences);

    // Timing is optional, so none of these values may throw under either key; the segment is read
    // as if it had no timing.
    const struct {
        const char* name;
        QJsonValue value;
    } cases[] = {
        {"a number", 12},
        {"an empty text", u""_s},
        {"a list", QJsonArray{QJsonObject{{u"text"_s, u"x"_s}}}},
        {"null", QJsonValue::Null},
    };
    for (const auto& c : cases) {
        for (const QString& key : {u"sentenceTimes"_s, u"sentences"_s}) {
            SCOPED_TRACE(std::string(c.name) + " in " + key.toStdString());
            QJsonObject damaged = base;
            damaged.insert(key, c.value);
            // Declared outside the macro because ASSERT_NO_THROW runs its statement in a block of
            // its own.
            TranscriptSegment read;
            ASSERT_NO_THROW(read = TranscriptSegment::fromJson(damaged));
            EXPECT_EQ(read.sentences, std::nullopt);
            EXPECT_EQ(read.text, segment.text);
        }
    }
}

TEST(TranscriptSegment, refusesWhatItCannotReadOrWrite) {
    const QJsonObject good = transcriptTestSegment(SpeakerLabel::me(), 1, 2, u"Hi"_s).toJson();
    for (const char* key : {"id", "speaker", "startTime", "endTime", "text"}) {
        SCOPED_TRACE(key);
        QJsonObject missing = good;
        missing.remove(QString::fromLatin1(key));
        EXPECT_THROW(TranscriptSegment::fromJson(missing), StoredJsonError);
        QJsonObject mistyped = good;
        // A boolean is the wrong type for all five fields, so one value serves for the whole list.
        mistyped.insert(QString::fromLatin1(key), true);
        EXPECT_THROW(TranscriptSegment::fromJson(mistyped), StoredJsonError);
    }
    QJsonObject badID = good;
    badID.insert(u"id"_s, u"not-a-uuid"_s);
    EXPECT_THROW(TranscriptSegment::fromJson(badID), StoredJsonError);

    // JSON has no notation for NaN or infinity, so writing must fail at once instead of storing
    // something that could not be read back as a number.
    for (const double time : {kNaN, std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(transcriptTestSegment(SpeakerLabel::me(), time, 2, u"Hi"_s).toJson(), StoredJsonError);
        EXPECT_THROW(transcriptTestSegment(SpeakerLabel::me(), 1, time, u"Hi"_s).toJson(), StoredJsonError);
        EXPECT_THROW(MeetingMarker({QUuid::createUuid(), time, std::nullopt, meetingDate("2026-12-29T09:00:00Z")})
                         .toJson(),
                     StoredJsonError);
    }
}

TEST(TranscriptSegment, raisesOnlyNegativeTimesToZero) {
    TranscriptSegment shifted = transcriptTestSegment(SpeakerLabel::me(), -0.2, 1, u"hi x"_s);
    // Two kinds of bad time are mixed: the negative ones become 0, and the NaN beside them becomes
    // 0 too. At the end of this test a NaN with no negative time around it is left as it is.
    shifted.sentences = QList<MeetingTimedSentence>{{u"hi"_s, -0.5, -0.1}, {u"x"_s, kNaN, 1}};
    const TranscriptSegment normalized = shifted.normalizedSentences();
    EXPECT_EQ(normalized.startTime, 0);
    EXPECT_EQ(normalized.endTime, 1);
    EXPECT_EQ(normalized.sentences->at(0).startTime, 0);
    EXPECT_EQ(normalized.sentences->at(0).endTime, 0);
    EXPECT_EQ(normalized.sentences->at(1).startTime, 0);
    EXPECT_EQ(normalized.id, shifted.id);
    EXPECT_EQ(normalized.text, shifted.text);
    TranscriptSegment fine = transcriptTestSegment(SpeakerLabel::remote(), 0.5, 1, u"ok"_s);
    fine.sentences = QList<MeetingTimedSentence>{{u"ok"_s, 0.5, 1}};
    EXPECT_EQ(fine.normalizedSentences(), fine);
    TranscriptSegment onlyNaN = fine;
    onlyNaN.sentences->front().startTime = kNaN;
    EXPECT_TRUE(std::isnan(onlyNaN.normalizedSentences().sentences->front().startTime));
}

TEST(TranscriptSegment, formatsItsStartAndMarkersTheirTime) {
    // Fractions are cut off, not rounded, so 59.9 stays 00:59. Hours appear from 3600 seconds on
    // and are not padded: 3725 is 1 hour, 2 minutes and 5 seconds, giving 1:02:05. A null segment
    // text skips the segment check for that row.
    const struct {
        double seconds;
        const char* segment;
        const char* marker;
    } cases[] = {{0, "00:00", "00:00"},     {59.9, "00:59", "00:59"},     {75.9, "01:15", "01:15"},
                 {3599, "59:59", "59:59"},  {3600, "1:00:00", "1:00:00"}, {3725, "1:02:05", "1:02:05"},
                 {36061, "10:01:01", "10:01:01"}, {-3, nullptr, "00:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        // A segment's start is never negative; only a marker's time is clamped.
        if (c.segment) {
            EXPECT_EQ(transcriptTestSegment(SpeakerLabel::me(), c.seconds, c.seconds, u"x"_s).formattedTimestamp(),
                      QString::fromLatin1(c.segment));
        }
        EXPECT_EQ(MeetingMarker({QUuid(), c.seconds, std::nullopt, QDateTime()}).formattedTimestamp(),
                  QString::fromLatin1(c.marker));
    }
}

TEST(TranscriptSegment, groupsSentencesWithoutLettersIntoTimedUnits) {
    TranscriptSegment segment = transcriptTestSegment(SpeakerLabel::remote(), 0, 3, u"Okay. \u2026 Next one."_s);
    segment.sentences =
        QList<MeetingTimedSentence>{{u"Okay."_s, 0, 1}, {u"\u2026"_s, 1, 2}, {u"Next one."_s, 2, 3}};
    using Unit = TranscriptSegment::TimedTextUnit;
    // The ellipsis has no letter, so it joins the unit before it, and that unit's range grows from
    // 0-1 to 0-2.
    EXPECT_EQ(segment.timedTextUnits(true), (QList<Unit>{{u"Okay. \u2026"_s, 0, 2}, {u"Next one."_s, 2, 3}}));
    // With false the sentences are not used: the whole text is one unit with the segment's own
    // times.
    EXPECT_EQ(segment.timedTextUnits(false), (QList<Unit>{{segment.text, 0, 3}}));

    // A leading sentence without a letter joins the first unit that has one.
    TranscriptSegment leading = transcriptTestSegment(SpeakerLabel::remote(), 0, 3, u"\u2026 Okay."_s);
    leading.sentences = QList<MeetingTimedSentence>{{u"\u2026"_s, 0, 1}, {u"Okay."_s, 1, 3}};
    EXPECT_EQ(leading.timedTextUnits(true), (QList<Unit>{{u"\u2026 Okay."_s, 0, 3}}));

    // Sentences outside the segment's range are not trusted.
    segment.sentences->last().endTime = 3.2;
    // The last sentence now ends at 3.2, past the segment's end at 3, so even with true the result
    // is the single whole-text unit.
    EXPECT_EQ(segment.timedTextUnits(true), (QList<Unit>{{segment.text, 0, 3}}));
}

TEST(MeetingMarker, comparesEveryFieldAndRoundTrips) {
    const MeetingMarker marker{QUuid::createUuid(), 61.5, u"Caf\u00e9"_s, meetingDate("2026-12-29T09:01:01Z")};
    EXPECT_EQ(MeetingMarker::fromJson(marker.toJson()), marker);
    MeetingMarker untitled = marker;
    untitled.title.reset();
    EXPECT_EQ(MeetingMarker::fromJson(untitled.toJson()), untitled);
    EXPECT_FALSE(untitled.toJson().contains(u"title"_s));
    EXPECT_NE(untitled, marker);
    MeetingMarker decomposed = marker;
    decomposed.title = u"Cafe\u0301"_s;
    // Titles compare by canonical equivalence, so a combining accent equals the precomposed
    // letter.
    EXPECT_EQ(decomposed, marker);
    MeetingMarker sameInstant = marker;
    // The same moment written with a one-hour offset must still be equal, as QDateTime compares
    // instants and not their notation.
    sameInstant.createdAt = marker.createdAt.toOffsetFromUtc(3600);
    EXPECT_EQ(sameInstant, marker);
    MeetingMarker negativeZero = marker;
    // Negative and positive zero are equal as doubles, which a bytewise comparison would get
    // wrong.
    negativeZero.timestamp = -0.0;
    MeetingMarker zero = marker;
    zero.timestamp = 0.0;
    EXPECT_EQ(negativeZero, zero);

    // The title is not in this list because a marker without one is valid.
    for (const char* key : {"id", "timestamp", "createdAt"}) {
        SCOPED_TRACE(key);
        QJsonObject missing = marker.toJson();
        missing.remove(QString::fromLatin1(key));
        EXPECT_THROW(MeetingMarker::fromJson(missing), StoredJsonError);
    }
    QJsonObject fractional = marker.toJson();
    // Creation times are read in whole seconds only; a fraction is refused, not cut off.
    fractional.insert(u"createdAt"_s, u"2026-12-29T09:01:01.500Z"_s);
    EXPECT_THROW(MeetingMarker::fromJson(fractional), StoredJsonError);
}

TEST(MeetingTranscript, keepsMarkersInMarkerOrderAndClampsTheirTime) {
    MeetingTranscript transcript;
    const QDateTime first = meetingDate("2026-12-29T09:05:00Z");
    const QDateTime later = meetingDate("2026-12-29T09:06:00Z");
    const MeetingMarker late = transcript.addMarker(u"late"_s, 120, first);
    const MeetingMarker sameTimeLater = transcript.addMarker(u"second"_s, 120, later);
    // Created a minute before the marker added just ahead of it, so it must move in front of that
    // one. It ties with the first marker on both time and creation, so it stays behind it.
    const MeetingMarker sameTimeEarlier = transcript.addMarker(u"first"_s, 120, first);
    const MeetingMarker early = transcript.addMarker(std::nullopt, -5, later);
    // NaN has no place in an ordering, so it has to become 0 before the markers are sorted.
    const MeetingMarker broken = transcript.addMarker(u"nan"_s, kNaN, first);
    ASSERT_EQ(transcript.markers.size(), 5);
    EXPECT_EQ(early.timestamp, 0);
    EXPECT_EQ(broken.timestamp, 0);
    // At 0 the earlier created comes first; at 120 too, and equal ones keep
    // the order they were set in.
    const QList<QUuid> expected{broken.id, early.id, late.id, sameTimeEarlier.id, sameTimeLater.id};
    QList<QUuid> order;
    for (const MeetingMarker& marker : transcript.markers)
        order.append(marker.id);
    EXPECT_EQ(order, expected);
    // Removing an id that is not in the list leaves it unchanged.
    transcript.removeMarker(QUuid::createUuid());
    EXPECT_EQ(transcript.markers.size(), 5);
    transcript.removeMarker(early.id);
    EXPECT_EQ(transcript.markers.size(), 4);
}

TEST(MeetingTranscript, setsTrackURLsWithAndWithoutAuthority) {
    MeetingTranscript transcript;
    transcript.setTrackURLs(u"/s.m4a"_s, u"/m.wav"_s, false);
    EXPECT_TRUE(transcript.hasMicTrack);
    // With false as the last argument a missing microphone path clears the path but not the flag,
    // which is still true from the call before.
    transcript.setTrackURLs(u"/s.m4a"_s, std::nullopt, false);
    EXPECT_TRUE(transcript.hasMicTrack);
    EXPECT_EQ(transcript.micAudioURL, std::nullopt);
    // With true the missing path is taken as final and clears the flag as well.
    transcript.setTrackURLs(u"/s.m4a"_s, std::nullopt, true);
    EXPECT_FALSE(transcript.hasMicTrack);
}

TEST(MeetingTranscript, goesToItsRecordAndBackWithoutTrackFilesOrRecordingState) {
    MeetingTranscript transcript;
    transcript.sessionID = QUuid::createUuid();
    transcript.contentRevision = 4;
    transcript.meetingName = u"Zoom - 2026-12-29 09:00:00"_s;
    transcript.appName = u"Zoom"_s;
    transcript.sourceURL = u"https://zoom.us/j/1"_s;
    transcript.startDate = meetingDate("2026-12-29T09:00:00Z");
    transcript.endDate = meetingDate("2026-12-29T09:30:00Z");
    transcript.notes = u"agenda"_s;
    // The later segment is put first on purpose, so that any sorting during the conversion would
    // show up.
    transcript.segments = {transcriptTestSegment(SpeakerLabel::me(), 3, 4, u"Hi"_s),
                           transcriptTestSegment(SpeakerLabel::remote(), 1, 2, u"Hello"_s)};
    transcript.markers = {{QUuid::createUuid(), 61, u"Decision"_s, meetingDate("2026-12-29T09:01:01Z")}};
    transcript.attendees = {u"Ana"_s};
    transcript.summary = u"short"_s;
    transcript.isRecording = true;
    transcript.systemAudioURL = u"/meetings/system.m4a"_s;
    transcript.micAudioURL = u"/meetings/mic.wav"_s;
    // Contradicts the microphone path set just above, to show which of the two wins in the record.
    transcript.hasMicTrack = false;
    MeetingEchoSuppressionRecord echo;
    echo.pass = MeetingEchoSuppressionPass::stop;
    echo.appliedAt = meetingDate("2026-12-29T09:31:00Z");
    transcript.echoSuppression = echo;

    const MeetingTranscriptData data = MeetingTranscriptData::fromTranscript(transcript);
    EXPECT_EQ(data.version, 2);
    // A microphone file means a microphone track, whatever the flag says.
    EXPECT_TRUE(data.hasMicTrack);
    // The segments keep the model's order.
    EXPECT_EQ(data.segments, transcript.segments);

    MeetingTranscriptData older = data;
    // The version in the record does not affect the transcript that is read back from it.
    older.version = 7;
    const MeetingTranscript back = MeetingTranscript::fromData(older);
    // Starting from a full copy means that only the differences listed below are allowed; anything
    // else lost on the way makes the comparison fail.
    MeetingTranscript expected = transcript;
    expected.isRecording = false;
    expected.systemAudioURL.reset();
    expected.micAudioURL.reset();
    // The path is gone but the record's flag remains, so the transcript still knows that there was
    // a microphone track.
    expected.hasMicTrack = true;
    EXPECT_EQ(back, expected);
}
