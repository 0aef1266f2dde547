#include "meeting/store/MeetingTranscript.h"

#include "core/StoredJson.h"
#include "meeting/store/MeetingStoredDates.h"
#include "meeting/MeetingTestDates.h"
#include "support/PrintTo.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

TranscriptSegment segment(SpeakerLabel speaker, double start, double end, const QString& text) {
    return {QUuid::createUuid(), std::move(speaker), start, end, text, std::nullopt};
}

MeetingTranscript recordedMeeting() {
    MeetingTranscript transcript;
    transcript.sessionID = QUuid::createUuid();
    transcript.contentRevision = 7;
    transcript.meetingName = u"Zoom - 2026-12-29 09:00:00"_s;
    transcript.appName = u"Zoom"_s;
    transcript.startDate = meetingDate("2026-12-29T09:00:00Z");
    transcript.endDate = meetingDate("2026-12-29T09:30:00Z");
    transcript.notes = u"agenda"_s;
    TranscriptSegment first = segment(SpeakerLabel::remote(u"Ana"_s), 0, 2.5, u"Hello there"_s);
    first.sentences = QList<MeetingTimedSentence>{{u"Hello there"_s, 0, 2.5}};
    transcript.segments = {first, segment(SpeakerLabel::me(), 3, 4, u"Hi"_s),
                           segment(SpeakerLabel::remote(), 5, 6, u"Others"_s)};
    transcript.markers = {{QUuid::createUuid(), 61, u"Decision"_s, meetingDate("2026-12-29T09:01:01Z")}};
    transcript.attendees = {u"Ana"_s};
    transcript.summary = u"short"_s;
    transcript.systemAudioURL = u"/home/me/Meetings/2026-12-29/zoom/system m4a ä.m4a"_s;
    transcript.micAudioURL = u"/home/me/Meetings/2026-12-29/zoom/mic.wav"_s;
    transcript.hasMicTrack = true;
    MeetingEchoSuppressionRecord echo;
    echo.pass = MeetingEchoSuppressionPass::recovery;
    echo.appliedAt = meetingDate("2026-12-29T09:31:00Z");
    echo.suppressed = {{QUuid::createUuid(), 3, 4, u"Hi there"_s, {u"there"_s}, std::nullopt}};
    transcript.echoSuppression = echo;
    return transcript;
}

} // namespace

TEST(MeetingTranscript, roundTripsAManifest) {
    const MeetingTranscript transcript = recordedMeeting();
    EXPECT_EQ(MeetingTranscript::fromJson(transcript.toJson()), transcript);

    const QJsonObject object = transcript.toJson();
    // Track paths are file URLs, percent-encoded.
    EXPECT_TRUE(object.value(u"systemAudioURL"_s).toString().startsWith(u"file:///home/me/"_s));
    EXPECT_TRUE(object.value(u"systemAudioURL"_s).toString().contains(u"%20"_s));
    const QJsonArray segments = object.value(u"segments"_s).toArray();
    EXPECT_EQ(segments.at(0).toObject().value(u"speaker"_s).toObject().value(u"remote"_s).toObject().value(u"name"_s),
              u"Ana"_s);
    EXPECT_TRUE(segments.at(1).toObject().value(u"speaker"_s).toObject().contains(u"me"_s));
}

TEST(MeetingTranscript, readsAManifestThatLeavesOutWhatItDoesNotHave) {
    MeetingTranscript transcript;
    transcript.sessionID = QUuid::createUuid();
    transcript.meetingName = u"Meeting"_s;
    transcript.startDate = meetingDate("2026-12-29T09:00:00Z");
    QJsonObject object = transcript.toJson();
    object.remove(u"segments"_s);
    object.remove(u"markers"_s);
    object.remove(u"notes"_s);
    object.remove(u"hasMicTrack"_s);
    object.insert(u"somethingNew"_s, 1);
    EXPECT_EQ(MeetingTranscript::fromJson(object), transcript);

    object.remove(u"sessionID"_s);
    EXPECT_THROW(MeetingTranscript::fromJson(object), StoredJsonError);
    QJsonObject badSpeaker = recordedMeeting().toJson();
    QJsonArray segments = badSpeaker.value(u"segments"_s).toArray();
    QJsonObject first = segments.at(0).toObject();
    first.insert(u"speaker"_s, QJsonObject{{u"robot"_s, QJsonObject()}});
    segments.replace(0, first);
    badSpeaker.insert(u"segments"_s, segments);
    EXPECT_THROW(MeetingTranscript::fromJson(badSpeaker), StoredJsonError);
}

TEST(SpeakerLabel, comparesMeByCaseAndRemoteByName) {
    EXPECT_EQ(SpeakerLabel::me(), (SpeakerLabel{SpeakerLabel::Kind::me, u"ignored"_s}));
    EXPECT_EQ(SpeakerLabel::remote(), SpeakerLabel::remote());
    EXPECT_NE(SpeakerLabel::remote(u"Ana"_s), SpeakerLabel::remote());
    EXPECT_NE(SpeakerLabel::remote(), SpeakerLabel::me());
}

TEST(MeetingTranscript, keepsMarkersOrderedAndClampsTheirTime) {
    MeetingTranscript transcript = recordedMeeting();
    const QDateTime now = meetingDate("2026-12-29T09:05:00Z");
    const MeetingMarker late = transcript.addMarker(u"late"_s, 120, now);
    const MeetingMarker early = transcript.addMarker(std::nullopt, -3, now);
    const MeetingMarker broken = transcript.addMarker(u"nan"_s, std::numeric_limits<double>::quiet_NaN(), now);
    ASSERT_EQ(transcript.markers.size(), 4);
    EXPECT_EQ(early.timestamp, 0);
    EXPECT_EQ(broken.timestamp, 0);
    EXPECT_EQ(transcript.markers.at(0).id, early.id);
    EXPECT_EQ(transcript.markers.at(1).id, broken.id);
    EXPECT_EQ(transcript.markers.at(3).id, late.id);
    EXPECT_EQ(late.createdAt, now);
    transcript.removeMarker(early.id);
    transcript.removeMarker(QUuid::createUuid());
    EXPECT_EQ(transcript.markers.size(), 3);
}

TEST(MeetingMarker, formatsItsTimeInWholeSeconds) {
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {{0, "00:00"}, {59.9, "00:59"}, {61, "01:01"}, {3599, "59:59"}, {3600, "1:00:00"},
                 {36061, "10:01:01"}, {-5, "00:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(MeetingMarker({QUuid(), c.seconds, std::nullopt, QDateTime()}).formattedTimestamp(),
                  QString::fromLatin1(c.expected));
    }
}

TEST(MeetingTranscript, setsTrackURLsWithAndWithoutAuthority) {
    MeetingTranscript transcript;
    transcript.setTrackURLs(u"/s.m4a"_s, u"/m.wav"_s, true);
    EXPECT_TRUE(transcript.hasMicTrack);
    transcript.setTrackURLs(u"/s.m4a"_s, std::nullopt, false);
    EXPECT_TRUE(transcript.hasMicTrack);
    EXPECT_EQ(transcript.micAudioURL, std::nullopt);
    transcript.setTrackURLs(u"/s.m4a"_s, std::nullopt, true);
    EXPECT_FALSE(transcript.hasMicTrack);
}

TEST(TranscriptSegment, raisesOnlyNegativeTimesToZero) {
    TranscriptSegment shifted = segment(SpeakerLabel::me(), -0.5, 2, u"hi"_s);
    shifted.sentences = QList<MeetingTimedSentence>{{u"hi"_s, -0.5, -0.1}, {u"x"_s, 1, 2}};
    const TranscriptSegment normalized = shifted.normalizedSentences();
    EXPECT_EQ(normalized.startTime, 0);
    EXPECT_EQ(normalized.endTime, 2);
    EXPECT_EQ(normalized.sentences->at(0).endTime, 0);
    EXPECT_EQ(normalized.sentences->at(1).startTime, 1);
    EXPECT_EQ(normalized.id, shifted.id);
    const TranscriptSegment fine = segment(SpeakerLabel::remote(), 1, 2, u"ok"_s);
    EXPECT_EQ(fine.normalizedSentences(), fine);
}
