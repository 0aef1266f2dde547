// The completion's pure decisions: coverage of the journaled live windows,
// the tail threshold and start, and the leads.

#include "meeting/coordinator/MeetingCompletionRules.h"
#include "meeting/store/MeetingTrackFiles.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;

namespace {

using Window = MeetingSessionJournal::LiveTranscriptionWindow;
using Terminal = Window::Terminal;
using Lead = MeetingSessionJournal::TimelineLead;

// Takes a start and an end in samples, not a start and a length, and defaults to a transcribed
// window at 16000 Hz, so a case names only what it varies.
Window window(qint64 start, qint64 end, Terminal terminal = Terminal::speech, int rate = 16000) {
    return Window{start, end, rate, terminal};
}

// Draws a new id on every call, so two calls with the same arguments give different segments. The
// merge test therefore puts the same objects into its input and its expected lists.
TranscriptSegment segment(SpeakerLabel speaker, double start, double end, const QString& text = u"words"_s) {
    TranscriptSegment made;
    made.id = QUuid::createUuid();
    made.speaker = std::move(speaker);
    made.startTime = start;
    made.endTime = end;
    made.text = text;
    return made;
}

} // namespace

TEST(MeetingCompletionRules, coverageEndFollowsAnUnbrokenRunFromSampleZero) {
    // One second in samples at the helper's default rate: window(0, 30 * s) lasts thirty seconds.
    const qint64 s = 16000;
    struct Case {
        const char* name;
        QList<Window> windows;
        double expected;
    };
    // Coverage grows only while the next window, in start order, connects to what is covered so
    // far. In the overlap case the window 20 to 30 s must not pull the end back from 40 s, or the
    // window at 40 s would seem to follow a gap. A window that ends the run also hides what comes
    // after it: the failed one at 30 s keeps the good one at 60 s from counting, and a bad first
    // window leaves 0.
    const Case cases[] = {
        {"none", {}, 0},
        {"one window", {window(0, 30 * s)}, 30},
        {"sorted before the run is read", {window(30 * s, 60 * s), window(0, 30 * s)}, 60},
        {"empty windows count", {window(0, 30 * s, Terminal::empty), window(30 * s, 50 * s, Terminal::empty)}, 50},
        {"overlap keeps the larger end", {window(0, 40 * s), window(20 * s, 30 * s), window(40 * s, 45 * s)}, 45},
        {"a gap ends the run", {window(0, 30 * s), window(31 * s, 60 * s)}, 30},
        {"a failed window ends the run", {window(0, 30 * s), window(30 * s, 60 * s, Terminal::failed),
                                          window(60 * s, 90 * s)}, 30},
        {"another rate ends the run", {window(0, 30 * s), window(30 * s, 60 * s, Terminal::speech, 48000)}, 30},
        {"an empty span ends the run", {window(0, 30 * s), window(30 * s, 30 * s), window(30 * s, 60 * s)}, 30},
        {"a first window not at zero", {window(s, 30 * s)}, 0},
        {"a failed first window", {window(0, 30 * s, Terminal::failed), window(30 * s, 60 * s)}, 0},
        {"a first window without rate", {window(0, 30 * s, Terminal::speech, 0)}, 0},
        {"a first window without span", {window(0, 0), window(0, 30 * s)}, 0},
        {"a negative first window", {window(-s, 30 * s)}, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(liveTranscriptionCoverageSeconds(c.windows), c.expected) << c.name;
}

TEST(MeetingCompletionRules, aTailRunsOnlyWhenMoreThanAFifthAtMostTenSecondsIsUncovered) {
    struct Case {
        double duration;
        double coverage;
        bool needsTail;
    };
    // The uncovered rest must be greater than the smaller of a fifth of the duration and 10 s;
    // equal is not enough. For 60 s a fifth is 12 s, so the cap of 10 s holds: coverage to 50 s
    // leaves exactly 10 and needs no tail, 49.9 s leaves 10.1 and does. For 30 s the limit is 6 s,
    // reached at 24 s. A duration of zero leaves nothing uncovered and needs no tail.
    const Case cases[] = {
        {60, 50, false}, {60, 49.9, true}, {30, 24, false}, {30, 23.9, true},
        {200, 190, false}, {200, 189.9, true}, {60, 60, false}, {10, 0, true}, {0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(meetingTrackNeedsTail(c.duration, c.coverage), c.needsTail)
            << "duration " << c.duration << " coverage " << c.coverage;
}

TEST(MeetingCompletionRules, theTitleNamesTheAppAndTheLocalStartMinute) {
    // The 42 seconds show that the minute is cut off, not rounded up. The title gets the same
    // instant in UTC and must turn it back into local time, so the test holds in any time zone.
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 7, 42), Qt::LocalTime);
    EXPECT_EQ(meetingCompletionTitle(u"Zoom"_s, start.toUTC()), u"Zoom - 2024-03-05 09:07"_s);
    EXPECT_EQ(meetingStartDateText(start), u"2024-03-05 09:07"_s);
}

TEST(MeetingCompletionRules, tailLeadsFollowTheAnchorAndNeedOnlyARate) {
    // The lead is marked as applied already, and both results still follow from it: only the rate
    // matters here. The counts become seconds, 32000 / 16000 = 2.0 and 16000 / 16000 = 1.0. With
    // the second argument true the microphone's count serves for both tracks. A rate of zero gives
    // empty leads instead of a division by zero.
    const Lead lead{32000, 16000, 16000, true, std::nullopt};
    EXPECT_EQ(meetingTailLeads(lead, false), (MeetingTailLeads{2.0, 1.0}));
    EXPECT_EQ(meetingTailLeads(lead, true), (MeetingTailLeads{1.0, 1.0}));
    EXPECT_EQ(meetingTailLeads(Lead{32000, 16000, 0, false, std::nullopt}, false), MeetingTailLeads{});
    EXPECT_EQ(meetingTailLeads(std::nullopt, false), MeetingTailLeads{});
}

TEST(MeetingCompletionRules, fallbackLeadsAllowTheLaterTrackItsDifference) {
    // Only the track with the larger count gets a lead, the other stays at zero: 32000 samples at
    // 16000 Hz give the system 2.0 s, 24000 give the microphone 1.5 s. The applied flag makes no
    // difference.
    EXPECT_EQ(meetingFallbackLeads(Lead{32000, 0, 16000, false, std::nullopt}), (MeetingFallbackLeads{2.0, 0.0}));
    EXPECT_EQ(meetingFallbackLeads(Lead{0, 24000, 16000, true, std::nullopt}), (MeetingFallbackLeads{0.0, 1.5}));
    EXPECT_EQ(meetingFallbackLeads(Lead{32000, 0, 0, false, std::nullopt}), MeetingFallbackLeads{});
    EXPECT_EQ(meetingFallbackLeads(std::nullopt), MeetingFallbackLeads{});
}

TEST(MeetingCompletionRules, aLeadIsAppliedOnceWithTheMicrophonesPlaceInTheMix) {
    const Lead fresh{32000, 16000, 16000, false, std::nullopt};
    // The microphone's place in the mix is the anchor's count less its own: 32000 - 16000 = 16000
    // samples with the system as anchor, and 0 when the microphone is the anchor itself. The
    // returned lead is marked applied, which is what stops a second shift.
    EXPECT_EQ(meetingLeadToApply(fresh, true, false), (Lead{32000, 16000, 16000, true, 16000}));
    EXPECT_EQ(meetingLeadToApply(fresh, true, true), (Lead{32000, 16000, 16000, true, 0}));
    // Without a microphone track the earlier offset, present or not, stays.
    EXPECT_EQ(meetingLeadToApply(fresh, false, false), (Lead{32000, 16000, 16000, true, std::nullopt}));
    EXPECT_EQ(meetingLeadToApply(Lead{32000, 0, 16000, false, 7}, false, false), (Lead{32000, 0, 16000, true, 7}));

    // No lead comes back when there is nothing to do: it was applied before, both counts are zero,
    // the rate is zero, or there was no lead. Handing back an applied one would move the
    // transcript's times twice.
    EXPECT_EQ(meetingLeadToApply(Lead{32000, 16000, 16000, true, 16000}, true, false), std::nullopt);
    EXPECT_EQ(meetingLeadToApply(Lead{0, 0, 16000, false, std::nullopt}, true, false), std::nullopt);
    EXPECT_EQ(meetingLeadToApply(Lead{32000, 0, 0, false, std::nullopt}, true, false), std::nullopt);
    EXPECT_EQ(meetingLeadToApply(std::nullopt, true, false), std::nullopt);
}

TEST(MeetingCompletionRules, theMixOffsetComesOnlyFromAnAppliedLead) {
    // The stored offset over the rate, 16000 / 16000 = 1.0 s. The cases below each take away one
    // condition, the applied mark, the offset, the rate or the lead itself, and the offset falls
    // back to zero.
    EXPECT_DOUBLE_EQ(meetingMixOffsetSeconds(Lead{32000, 16000, 16000, true, 16000}), 1.0);
    EXPECT_DOUBLE_EQ(meetingMixOffsetSeconds(Lead{32000, 16000, 16000, false, 16000}), 0.0);
    EXPECT_DOUBLE_EQ(meetingMixOffsetSeconds(Lead{32000, 16000, 16000, true, std::nullopt}), 0.0);
    EXPECT_DOUBLE_EQ(meetingMixOffsetSeconds(Lead{32000, 16000, 0, true, 16000}), 0.0);
    EXPECT_DOUBLE_EQ(meetingMixOffsetSeconds(std::nullopt), 0.0);
}

TEST(MeetingCompletionRules, aTailFromFileTimeComesBackOnTheLiveClockUnclamped) {
    TranscriptSegment found = segment(SpeakerLabel::me(), 41.5, 44.0);
    found.sentences = QList<MeetingTimedSentence>{{u"a"_s, 41.5, 44.0}};
    TranscriptSegment early = segment(SpeakerLabel::me(), 0.5, 1.0);
    // Subtracts the lead from segment and sentence times alike, so 41.5 becomes 40.0 in both. The
    // early segment goes from 0.5 to -1.0 and must stay negative: cut off at zero, it would land a
    // second late once a lead is added again.
    const QList<TranscriptSegment> back = shiftedBackByLead({found, early}, 1.5);
    EXPECT_DOUBLE_EQ(back[0].startTime, 40.0);
    EXPECT_DOUBLE_EQ(back[0].endTime, 42.5);
    EXPECT_DOUBLE_EQ((*back[0].sentences)[0].startTime, 40.0);
    EXPECT_DOUBLE_EQ(back[1].startTime, -1.0);
}

TEST(MeetingCompletionRules, aTailReplacesOnlyItsOwnSideFromItsStart) {
    const TranscriptSegment remoteEarly = segment(SpeakerLabel::remote(), 10, 12, u"r1"_s);
    const TranscriptSegment remoteLate = segment(SpeakerLabel::remote(), 55, 58, u"r2"_s);
    const TranscriptSegment mineEarly = segment(SpeakerLabel::me(), 20, 22, u"m1"_s);
    const TranscriptSegment mineLate = segment(SpeakerLabel::me(), 48, 50, u"m2"_s);
    const TranscriptSegment tail = segment(SpeakerLabel::me(), 45, 60, u"t"_s);

    QList<TranscriptSegment> segments{remoteEarly, mineLate, remoteLate, mineEarly};
    // The start time and the side decide what goes. From 45 s on, the microphone's segment at 48 s
    // is dropped, while the remote one at 55 s stays. The tail is appended at the end, and the
    // rest keeps its order, unsorted.
    mergeTailSegments(segments, {tail}, true, 45);
    EXPECT_EQ(segments, (QList<TranscriptSegment>{remoteEarly, remoteLate, mineEarly, tail}));

    QList<TranscriptSegment> primary{remoteEarly, mineLate, remoteLate};
    // An empty tail still removes its side's text from the start given, so merging one is not
    // without effect. The remote segment from 10 to 12 s survives a start of 11 s because it began
    // before it.
    mergeTailSegments(primary, {}, false, 11);
    EXPECT_EQ(primary, (QList<TranscriptSegment>{remoteEarly, mineLate}));
}
