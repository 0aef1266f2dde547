/*
 * Tests the meeting timeline shift and the echo suppression that changes nothing. The shift cases
 * run a two-sided transcript through shiftingTranscriptSegments with different offsets and compare
 * the result with the list that went in. The suppression cases hand the same kind of transcript to
 * NullMeetingEchoSuppression, whose receipt takes its time from a fake clock and its disabled flag
 * from a fake settings store; the captured log shows which of two messages was written.
 */
#include "meeting/pipeline/MeetingEchoSuppression.h"
#include "meeting/store/MeetingSegmentShifts.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace echo_seam_test {

// Each call draws new ids, so two calls give unequal lists; a test that compares input with output
// has to keep one list. The remote segment comes first although it starts later, at 4 s against 1
// s.
QList<TranscriptSegment> twoSides() {
    TranscriptSegment far{QUuid::createUuid(), SpeakerLabel::remote(u"Ana"_s), 4, 6, u"Hello"_s,
                          QList<MeetingTimedSentence>{{u"Hello"_s, 4, 6}}};
    TranscriptSegment mine{QUuid::createUuid(), SpeakerLabel::me(), 1, 3, u"Hi. Yes"_s,
                           QList<MeetingTimedSentence>{{u"Hi."_s, 1, 2}, {u"Yes"_s, 2.5, 3}}};
    return {far, mine};
}

struct ShiftCase {
    const char* name;
    double offset;
    double mineStart, mineEnd, firstSentenceStart, secondSentenceEnd;
};

void PrintTo(const ShiftCase& c, std::ostream* os) {
    *os << c.name;
}

class MeetingSegmentShift : public testing::TestWithParam<ShiftCase> {};

TEST_P(MeetingSegmentShift, MovesOnlyTheMicrophoneSide) {
    const ShiftCase& c = GetParam();
    const QList<TranscriptSegment> before = twoSides();
    const QList<TranscriptSegment> after = shiftingTranscriptSegments(before, c.offset);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1].id, before[1].id);
    EXPECT_DOUBLE_EQ(after[1].startTime, c.mineStart);
    EXPECT_DOUBLE_EQ(after[1].endTime, c.mineEnd);
    EXPECT_DOUBLE_EQ(after[1].sentences->at(0).startTime, c.firstSentenceStart);
    EXPECT_DOUBLE_EQ(after[1].sentences->at(1).endTime, c.secondSentenceEnd);
}

// Times stop at zero one by one: with -2 the microphone segment's 1 to 3 s becomes 0 to 1 s, so it
// gets shorter, and with -10 both ends land on 0.
INSTANTIATE_TEST_SUITE_P(Cases, MeetingSegmentShift,
                         testing::Values(ShiftCase{"Later", 2.5, 3.5, 5.5, 3.5, 5.5},
                                         ShiftCase{"None", 0, 1, 3, 1, 3},
                                         ShiftCase{"EarlierClampsAtZero", -2, 0, 1, 0, 1},
                                         ShiftCase{"FarEarlierAllZero", -10, 0, 0, 0, 0}));

class NullEchoSuppressionTest : public testing::Test {
protected:
    FakeSettingsStore defaults;
    FakeClock clock{1'700'000'123.0};
    LogCapture log;
};

TEST_F(NullEchoSuppressionTest, KeepsSegmentsAndSaysNothingRan) {
    NullMeetingEchoSuppression suppression(defaults, clock);
    const QList<TranscriptSegment> segments = twoSides();
    const MeetingEchoSuppressionOutcome outcome = suppression.apply(segments, MeetingEchoSuppressionPass::reTranscribe);
    EXPECT_EQ(outcome.segments, segments);
    EXPECT_FALSE(outcome.record.has_value());
    EXPECT_EQ(outcome.receipt.pass, MeetingEchoSuppressionPass::reTranscribe);
    EXPECT_FALSE(outcome.receipt.disabledByDefaults);
    EXPECT_EQ(outcome.receipt.stats, MeetingEchoSuppressionStats{});
    EXPECT_EQ(outcome.receipt.recordedAt.toSecsSinceEpoch(), 1'700'000'123);
    EXPECT_EQ(log.countStartingWith(u"[MeetingEchoSuppression] pass=reTranscribe not run: "_s), 1);
}

TEST_F(NullEchoSuppressionTest, UserDefaultMarksTheReceiptDisabled) {
    defaults.setValue(u"meetingEchoSuppressionDisabled"_s, true);
    NullMeetingEchoSuppression suppression(defaults, clock);
    const MeetingEchoSuppressionOutcome outcome = suppression.apply(twoSides(), MeetingEchoSuppressionPass::stop);
    EXPECT_TRUE(outcome.receipt.disabledByDefaults);
    EXPECT_EQ(outcome.receipt.pass, MeetingEchoSuppressionPass::stop);
    EXPECT_FALSE(outcome.record.has_value());
    // The line reports no microphone segments although the transcript holds one: nothing was
    // analysed, so the counters stay at zero.
    EXPECT_EQ(log.countStartingWith(
                  u"[MeetingEchoSuppression] pass=stop DISABLED by defaults key meetingEchoSuppressionDisabled — would have: mic_segments=0 "_s),
              1);
}

} // namespace echo_seam_test
