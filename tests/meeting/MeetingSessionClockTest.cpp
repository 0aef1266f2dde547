// The session clock: the lead journaled at capture start and the two shifts
// that move transcript times onto the clock of the meeting recording.

#include "meeting/store/MeetingSegmentShifts.h"

#include "support/PrintTo.h"
#include "voicetyping/MeetingLivePreviewEngine.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace session_clock_test {

using Lead = MeetingSessionJournal::TimelineLead;

// No sentences and an empty list of sentences are different values here, and the tests check that
// a shift keeps an empty list. Each segment gets a new identifier.
TranscriptSegment timedSegment(SpeakerLabel speaker, double start, double end,
                               std::optional<QList<MeetingTimedSentence>> sentences = std::nullopt) {
    return TranscriptSegment{QUuid::createUuid(), std::move(speaker), start, end, u"words"_s, std::move(sentences)};
}

} // namespace session_clock_test

using namespace session_clock_test;

// A negative count and an absent track both become 0, each track on its own: system -120 with
// microphone 480 gives 0 and 480. A new lead starts as not applied and without a combined
// microphone offset.
TEST(MeetingSessionClock, theTimelineLeadTakesEachTracksArchivedSamplesAndNothingNegative) {
    struct Case {
        const char* name;
        QHash<MeetingAudioStream, qint64> archived;
        int rate;
        Lead expected;
    };
    const Case cases[] = {
        {"a negative system lead", {{MeetingAudioStream::system, -120}, {MeetingAudioStream::microphone, 480}}, 16000,
         Lead{0, 480, 16000, false, std::nullopt}},
        {"a negative microphone lead", {{MeetingAudioStream::system, 4800}, {MeetingAudioStream::microphone, -5}},
         16000, Lead{4800, 0, 16000, false, std::nullopt}},
        {"no microphone", {{MeetingAudioStream::system, 8000}}, 16000, Lead{8000, 0, 16000, false, std::nullopt}},
        {"no leads", {}, 16000, Lead{0, 0, 16000, false, std::nullopt}},
        // The rate is recorded as given; the shifts refuse to use one below 1.
        {"no rate", {{MeetingAudioStream::microphone, 8000}}, 0, Lead{0, 8000, 0, false, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makeTimelineLead(c.archived, c.rate), c.expected);
    }
}

// Every speaker moves by the anchor's lead; a time below 0 is raised to 0
// only after the move, so a lead can bring it back on the clock.
TEST(MeetingSessionClock, liveSegmentsMoveByTheAnchorLeadThenNegativeTimesAreClamped) {
    // The second sentence starts at 2.0, inside the segment, so the test sees whether sentence
    // times move together with the segment's own.
    TranscriptSegment remote = timedSegment(SpeakerLabel::remote(u"Ana"_s), 1.0, 3.0,
                                            QList<MeetingTimedSentence>{{u"a"_s, 1.0, 2.0}, {u"b"_s, 2.0, 3.0}});
    // Starts before zero and ends after it, so the clamp can be seen on the start alone in most
    // rows and on both ends in the last one.
    TranscriptSegment mine = timedSegment(SpeakerLabel::me(), -5.0, 0.5, QList<MeetingTimedSentence>{});
    const QList<TranscriptSegment> live{remote, mine};

    struct Case {
        const char* name;
        qint64 system;
        qint64 microphone;
        int rate;
        // Chooses the one lead that moves all segments, whoever speaks; the other track's lead is
        // then ignored.
        bool useMicrophoneLead;
        double remoteStart, remoteEnd, remoteSecondSentenceStart, mineStart, mineEnd;
    };
    // The shift is the chosen lead over the rate: 8,000 / 16,000 = 0.5 s, so 1.0 becomes 1.5. In
    // the third row the shift is 2 s and the local segment's start goes from -5 to -3 and then to
    // 0; clamping first would have given 0 + 2 = 2. A rate of 0 or less makes the shift 0, but the
    // clamp still runs. In the last row the shift is -1 s, and the end at 0.5 becomes -0.5 and is
    // raised to 0 as well.
    const Case cases[] = {
        {"a system lead of 8,000 samples is half a second", 8000, 0, 16000, false, 1.5, 3.5, 2.5, 0.0, 1.0},
        {"the microphone anchor takes the microphone's lead", 8000, 16000, 16000, true, 2.0, 4.0, 3.0, 0.0, 1.5},
        {"the move comes before the clamp", 32000, 16000, 16000, false, 3.0, 5.0, 4.0, 0.0, 2.5},
        {"a zero anchor lead only clamps", 0, 16000, 16000, false, 1.0, 3.0, 2.0, 0.0, 0.5},
        {"zero leads only clamp", 0, 0, 16000, true, 1.0, 3.0, 2.0, 0.0, 0.5},
        {"no rate only clamps", 8000, 8000, 0, false, 1.0, 3.0, 2.0, 0.0, 0.5},
        {"a negative rate only clamps", 8000, 8000, -16000, false, 1.0, 3.0, 2.0, 0.0, 0.5},
        {"a negative lead moves earlier and clamps", -16000, 0, 16000, false, 0.0, 2.0, 1.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<TranscriptSegment> shifted =
            shiftingSegmentsToSessionClock(live, c.system, c.microphone, c.rate, c.useMicrophoneLead);
        ASSERT_EQ(shifted.size(), 2);
        EXPECT_DOUBLE_EQ(shifted[0].startTime, c.remoteStart);
        EXPECT_DOUBLE_EQ(shifted[0].endTime, c.remoteEnd);
        ASSERT_TRUE(shifted[0].sentences);
        EXPECT_DOUBLE_EQ((*shifted[0].sentences)[1].startTime, c.remoteSecondSentenceStart);
        EXPECT_DOUBLE_EQ(shifted[1].startTime, c.mineStart);
        EXPECT_DOUBLE_EQ(shifted[1].endTime, c.mineEnd);
        // Identity, speaker and text stay; an empty sentence list stays one.
        for (int index = 0; index < 2; ++index) {
            EXPECT_EQ(shifted[index].id, live[index].id);
            EXPECT_EQ(shifted[index].speaker, live[index].speaker);
            EXPECT_EQ(shifted[index].text, live[index].text);
        }
        EXPECT_EQ(shifted[1].sentences, QList<MeetingTimedSentence>{});
    }
    // Without a move a segment with no negative time is the one given.
    EXPECT_EQ(shiftingSegmentsToSessionClock(live, 0, 0, 16000, false)[0], remote);
    EXPECT_TRUE(shiftingSegmentsToSessionClock({}, 8000, 8000, 16000, false).isEmpty());
}

// This second shift corrects the microphone against the recording, so only segments labelled as
// the local user's move, and the far side's keep their times. Position in the list, identifier and
// text stay as they were.
TEST(MeetingSessionClock, theMicrophoneOffsetMovesOnlyTheLocalUsersSegments) {
    const TranscriptSegment remote = timedSegment(SpeakerLabel::remote(), 0.5, 1.0);
    const TranscriptSegment mine =
        timedSegment(SpeakerLabel::me(), 0.5, 1.0, QList<MeetingTimedSentence>{{u"words"_s, 0.5, 1.0}});
    // A negative time left by an earlier step is not this shift's to mend.
    const TranscriptSegment early = timedSegment(SpeakerLabel::me(), -1.0, 0.25);
    const QList<TranscriptSegment> segments{remote, mine, early};

    // With no offset the list comes back as it was, including the segment that starts at -1.0.
    // This differs from shiftingSegmentsToSessionClock, which clamps even for a zero lead.
    // Negative zero compares equal to zero and takes the same path.
    EXPECT_EQ(shiftingTranscriptSegments(segments, 0.0), segments);
    EXPECT_EQ(shiftingTranscriptSegments(segments, -0.0), segments);

    // Moving 0.5 to 1.0 back by 2 s would give -1.5 to -1.0. Both ends are raised to 0, so the
    // segment stays in the list with no length, and its sentence is treated the same way.
    const QList<TranscriptSegment> earlier = shiftingTranscriptSegments(segments, -2.0);
    ASSERT_EQ(earlier.size(), 3);
    EXPECT_EQ(earlier[0], remote);
    EXPECT_EQ(earlier[1].id, mine.id);
    EXPECT_EQ(earlier[1].startTime, 0.0);
    EXPECT_EQ(earlier[1].endTime, 0.0);
    EXPECT_EQ((*earlier[1].sentences)[0].startTime, 0.0);
    EXPECT_EQ((*earlier[1].sentences)[0].endTime, 0.0);

    // Once a segment does move, the clamp applies to old negative times too: -1.0 + 0.5 = -0.5
    // becomes 0, while the end goes from 0.25 to 0.75.
    const QList<TranscriptSegment> later = shiftingTranscriptSegments(segments, 0.5);
    EXPECT_EQ(later[0], remote);
    EXPECT_DOUBLE_EQ(later[1].startTime, 1.0);
    EXPECT_DOUBLE_EQ((*later[1].sentences)[0].endTime, 1.5);
    EXPECT_DOUBLE_EQ(later[2].startTime, 0.0);
    EXPECT_DOUBLE_EQ(later[2].endTime, 0.75);
    EXPECT_EQ(later[2].text, early.text);
}
