/*
 * Checks the removal of microphone text that only repeats what the far side said through the
 * loudspeaker. Echo::suppress takes remote and microphone segments together, splits the
 * microphone's text into units, compares their words and times with the remote text, and returns
 * the remaining segments, counters and a list of what was taken out. An optional Memo carries
 * tokens, vocabulary and alignments from one run to the next and must never change a result. The
 * fixture at the end covers apply, which adds a settings switch, a time stamp, a record and a log
 * line around the same matching.
 */
#include "meeting/pipeline/MeetingEchoSuppression.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace echo_suppression_test {

using Echo = MeetingEchoSuppression;

// Twelve words, long enough to be removed without help from a neighbour. Its echo differs in one
// of them, so 11 of 12 match.
const QString kShipping = u"We should ship the new build to the testers on Friday morning."_s;
// As a recogniser hears the loudspeaker: one word misheard, no full stop.
const QString kShippingEchoed = u"we should ship the new built to the testers on Friday morning"_s;

// A new id is made on each call, so a test that expects a segment back must keep the value it
// passed in; building it again gives a different one.
TranscriptSegment remote(double start, double end, const QString& text) {
    return {QUuid::createUuid(), SpeakerLabel::remote(u"Ana"_s), start, end, text, std::nullopt};
}

// Sentence times are optional. Without them the segment's own start and end are the only times
// given for its text.
TranscriptSegment mine(double start, double end, const QString& text,
                       std::optional<QList<MeetingTimedSentence>> sentences = std::nullopt) {
    return {QUuid::createUuid(), SpeakerLabel::me(), start, end, text, std::move(sentences)};
}

const TranscriptSegment* byID(const QList<TranscriptSegment>& segments, const QUuid& id) {
    for (const TranscriptSegment& segment : segments)
        if (segment.id == id)
            return &segment;
    return nullptr;
}

// The remote sentence said at 10 s and the microphone's copy of it
// placed at various times: an echo trails what it repeats by a little.
TEST(MeetingEchoSuppression, removesAnEchoOnlyWhereItsTimeFitsAnEcho) {
    struct Case {
        const char* name;
        double start;
        double end;
        bool removed;
        qint64 directionRejected;
    };
    const Case cases[] = {
        {"0.3 s after the remote words", 10.3, 14.3, true, 0},
        {"1 s before them", 9.0, 13.0, false, 1},
        {"2.5 s after them, both times fine", 12.5, 16.5, false, 1},
        {"2.5 s after them in a segment over 12 s", 12.5, 25.0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TranscriptSegment far = remote(10.0, 14.0, kShipping);
        const TranscriptSegment copy = mine(c.start, c.end, kShippingEchoed);
        const QList<TranscriptSegment> segments{far, copy};
        const Echo::Result result = Echo::suppress(segments);
        EXPECT_EQ(result.stats.micSegments, 1);
        EXPECT_EQ(result.stats.micSegmentsWithRemoteContext, 1);
        EXPECT_EQ(result.stats.micUnits, 1);
        // A unit refused for its time is counted here and in no drop counter, which tells it apart
        // from text that did not match.
        EXPECT_EQ(result.stats.directionRejectedUnits, c.directionRejected);
        if (c.removed) {
            EXPECT_EQ(result.segments, QList<TranscriptSegment>{far});
            EXPECT_EQ(result.stats.droppedStrongUnits, 1);
            EXPECT_EQ(result.stats.droppedSegments, 1);
            // The assertion ends the test on a wrong size, so the indexing below cannot run past
            // the list.
            ASSERT_EQ(result.suppressed.size(), 1);
            // The entry points to the removed segment by id and holds its full text, since the
            // segment itself is no longer in the result.
            EXPECT_EQ(result.suppressed[0].segmentID, copy.id);
            EXPECT_EQ(result.suppressed[0].originalText, kShippingEchoed);
            EXPECT_EQ(result.suppressed[0].removedText, QList<QString>{kShippingEchoed});
            ASSERT_TRUE(result.stats.droppedMatchedRatioMin.has_value());
            // The ratio is matched words over the unit's words, here 11 of 12 because of "built"
            // for "build". It is compared with a tolerance as it is a floating-point division.
            EXPECT_NEAR(*result.stats.droppedMatchedRatioMin, 11.0 / 12.0, 1e-9);
        } else {
            EXPECT_EQ(result.segments, segments);
            EXPECT_EQ(result.stats.droppedStrongUnits, 0);
            EXPECT_TRUE(result.suppressed.isEmpty());
            // With nothing dropped there is no ratio at all, rather than a zero that could be read
            // as a very poor match.
            EXPECT_FALSE(result.stats.droppedMatchedRatioMin.has_value());
        }
    }
}

TEST(MeetingEchoSuppression, trimsTheEchoAndKeepsTheReplyBeforeItWithItsSentence) {
    const TranscriptSegment far = remote(10.0, 14.0, kShipping);
    // Each sentence has its own times, so the echo is judged from 11.0, one second after the
    // remote start, and not from the reply's 10.3.
    const QList<MeetingTimedSentence> sentences{{u"Yes, I agree."_s, 10.3, 11.0}, {kShippingEchoed, 11.0, 15.0}};
    const TranscriptSegment both = mine(10.3, 15.0, u"Yes, I agree. "_s + kShippingEchoed, sentences);
    const QList<TranscriptSegment> segments{both, far};

    const Echo::Result result = Echo::suppress(segments);
    ASSERT_EQ(result.segments.size(), 2);
    EXPECT_EQ(result.segments[1], far) << "the order of the input is kept";
    const TranscriptSegment& trimmed = result.segments[0];
    EXPECT_EQ(trimmed.id, both.id);
    EXPECT_EQ(trimmed.startTime, 10.3);
    // The segment keeps its full time span although the sentence that is left ends at 11.0. Only
    // text and sentences shrink.
    EXPECT_EQ(trimmed.endTime, 15.0);
    EXPECT_EQ(trimmed.text, u"Yes, I agree."_s);
    EXPECT_EQ(trimmed.sentences, (QList<MeetingTimedSentence>{{u"Yes, I agree."_s, 10.3, 11.0}}));
    EXPECT_EQ(result.stats.micUnits, 2);
    EXPECT_EQ(result.stats.droppedStrongUnits, 1);
    EXPECT_EQ(result.stats.trimmedSegments, 1);
    EXPECT_EQ(result.stats.droppedSegments, 0);
    ASSERT_EQ(result.suppressed.size(), 1);
    EXPECT_EQ(result.suppressed[0].originalText, both.text);
    EXPECT_EQ(result.suppressed[0].removedText, QList<QString>{kShippingEchoed});
    // The record holds the sentences as they were before the cut, so the removed one can still be
    // read with its times.
    EXPECT_EQ(result.suppressed[0].originalSentences, sentences);
}

TEST(MeetingEchoSuppression, keepsTheWordsAroundARemovedMiddleAsTheyStood) {
    const TranscriptSegment far = remote(10.0, 14.0, kShipping);
    // Sentences that do not fit the text are not kept in the record.
    const TranscriptSegment middle =
        mine(10.0, 14.5, u"  Right. "_s + kShipping + u" And the notes?  "_s,
             QList<MeetingTimedSentence>{{u"Something else."_s, 10.0, 14.5}});
    const Echo::Result result = Echo::suppress({far, middle});
    ASSERT_EQ(result.segments.size(), 2);
    // The spaces around the removed sentence collapse to one and those at the outer ends are
    // trimmed.
    EXPECT_EQ(result.segments[1].text, u"Right. And the notes?"_s);
    // The given sentence does not occur in the text, so its times cannot be assigned to what
    // remains and are dropped here too.
    EXPECT_EQ(result.segments[1].sentences, std::nullopt);
    ASSERT_EQ(result.suppressed.size(), 1);
    EXPECT_EQ(result.suppressed[0].removedText, QList<QString>{kShipping});
    EXPECT_EQ(result.suppressed[0].originalSentences, std::nullopt);
}

// The reply starts 0.4 s after the remote request, a delay that fits an echo. Only the different
// wording keeps it, so matching must rest on the words and not on shared meaning or time.
TEST(MeetingEchoSuppression, keepsTheSameRequestInOtherWords) {
    const QList<TranscriptSegment> segments{
        remote(30.0, 34.0, u"Could you send me the slides after the meeting, please?"_s),
        mine(30.4, 34.0, u"Can you share the presentation deck with me once we finish?"_s)};
    const Echo::Result result = Echo::suppress(segments);
    EXPECT_EQ(result.segments, segments);
    EXPECT_EQ(result.stats.micSegmentsWithRemoteContext, 1);
    EXPECT_EQ(result.stats.droppedStrongUnits + result.stats.droppedContextUnits, 0);
}

// A short reply that the far side also said is the user's own unless it
// sits right beside removed echo and the two together repeat the far side.
TEST(MeetingEchoSuppression, aTwoWordReplyIsRemovedOnlyAsPartOfAnEcho) {
    const QString farText = u"We should ship the new build to the testers on Friday morning, sounds good."_s;
    {
        SCOPED_TRACE("alone");
        const QList<TranscriptSegment> segments{remote(10.0, 15.0, farText), mine(14.0, 15.3, u"Sounds good."_s)};
        const Echo::Result result = Echo::suppress(segments);
        EXPECT_EQ(result.segments, segments);
        // The match was seen and deliberately left in place, which this counter shows; a zero
        // would mean that it was not noticed.
        EXPECT_EQ(result.stats.protectedWeakMatches, 1);
        EXPECT_EQ(result.stats.droppedContextUnits, 0);
    }
    {
        SCOPED_TRACE("beside echo within 3 s");
        const TranscriptSegment far = remote(10.0, 15.0, farText);
        // The echo ends at 13.5 and the reply starts at 14.0, a gap of 0.5 s. The two in a row
        // also follow the order of the remote sentence.
        const QList<TranscriptSegment> segments{far, mine(10.3, 13.5, kShipping), mine(14.0, 15.3, u"Sounds good."_s)};
        const Echo::Result result = Echo::suppress(segments);
        EXPECT_EQ(result.segments, QList<TranscriptSegment>{far});
        EXPECT_EQ(result.stats.droppedStrongUnits, 1);
        // Context units are those removed because of a neighbour. The long unit counts as strong,
        // so the same removal is not counted twice.
        EXPECT_EQ(result.stats.droppedContextUnits, 1);
        EXPECT_EQ(result.stats.protectedWeakMatches, 0);
        EXPECT_EQ(result.stats.droppedSegments, 2);
        EXPECT_EQ(result.suppressed.size(), 2);
    }
    {
        // The rule works in both directions: here the reply comes first, ends at 11.0 and the echo
        // starts at 11.2. The remote text has the two words at its beginning, so the order still
        // agrees.
        SCOPED_TRACE("before echo within 3 s");
        const TranscriptSegment far =
            remote(10.0, 15.0, u"Sounds good, we should ship the new build to the testers on Friday morning."_s);
        const Echo::Result result =
            Echo::suppress({far, mine(10.3, 11.0, u"Sounds good."_s), mine(11.2, 15.3, kShipping)});
        EXPECT_EQ(result.segments, QList<TranscriptSegment>{far});
        EXPECT_EQ(result.stats.droppedStrongUnits, 1);
        EXPECT_EQ(result.stats.droppedContextUnits, 1);
    }
    {
        SCOPED_TRACE("beside echo more than 3 s before it");
        // The remote segment runs until 18.0 so that it still covers the reply. The gap from 13.5
        // to 17.0 is 3.5 s, and this distance is what protects the reply.
        const TranscriptSegment far = remote(10.0, 18.0, farText);
        const TranscriptSegment reply = mine(17.0, 18.0, u"Sounds good."_s);
        const Echo::Result result = Echo::suppress({far, mine(10.3, 13.5, kShipping), reply});
        EXPECT_EQ(result.segments, (QList<TranscriptSegment>{far, reply}));
        EXPECT_EQ(result.stats.protectedWeakMatches, 1);
    }
}

// Both sides have the same eleven words, but the clauses are swapped. In matching order only the
// eight from "please" to "numbers" line up, 8 of 11 or about 0.73: too many to ignore and too few
// to remove.
TEST(MeetingEchoSuppression, countsALongUnitThatMostlyMatchesAsANearMissAndKeepsIt) {
    const QList<TranscriptSegment> segments{
        remote(10.0, 14.0, u"Please ask the finance team about budget numbers before Friday noon."_s),
        mine(10.3, 14.3, u"Before Friday noon, please ask the finance team about budget numbers."_s)};
    const Echo::Result result = Echo::suppress(segments);
    EXPECT_EQ(result.segments, segments);
    EXPECT_EQ(result.stats.nearMissUnits, 1);
    EXPECT_EQ(result.stats.droppedStrongUnits, 0);
    EXPECT_EQ(result.stats.directionRejectedUnits, 0);
}

// Chinese has no spaces between words, so the match has to work on characters: 18 of the 19 agree.
// The user's own sentence has a comma and still counts as one unit, which makes two in all.
TEST(MeetingEchoSuppression, removesAnEchoedChineseSentence) {
    const TranscriptSegment far = remote(5.0, 9.0, u"我们明天上午十点开会讨论这个项目的进度。"_s);
    // One character misheard.
    const TranscriptSegment copy = mine(5.3, 9.2, u"我们明天上午十点开会讨论这个项目的进展"_s);
    const TranscriptSegment own = mine(12.0, 14.0, u"好的，我会准备好报告。"_s);
    const Echo::Result result = Echo::suppress({far, copy, own});
    EXPECT_EQ(result.segments, (QList<TranscriptSegment>{far, own}));
    EXPECT_EQ(result.stats.micUnits, 2);
    EXPECT_EQ(result.stats.droppedStrongUnits, 1);
}

TEST(MeetingEchoSuppression, leavesTheInputAloneWithoutBothSides) {
    struct Case {
        const char* name;
        QList<TranscriptSegment> segments;
        qint64 micSegments;
    };
    // Text without words, such as a bracketed silence mark, dots, an emoji or bare digits, is not
    // counted as a microphone segment. It still comes back in the result, as nothing is removed
    // here.
    const Case cases[] = {
        {"empty", {}, 0},
        {"no remote segment", {mine(1, 2, kShipping), mine(3, 4, u"Okay."_s)}, 2},
        {"no microphone segment", {remote(1, 2, kShipping)}, 0},
        {"only placeholders on the microphone",
         {remote(1, 5, kShipping), mine(1.3, 5, u" (silence) "_s), mine(2, 3, u"..."_s), mine(3, 4, u""_s),
          mine(4, 5, u"🎉 1 2"_s)},
         0},
        {"only placeholders on the far side", {remote(1, 5, u"(silence)"_s), mine(1.3, 5, kShipping)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Echo::Result result = Echo::suppress(c.segments);
        EXPECT_EQ(result.segments, c.segments);
        // All other counters must keep their default values. Even microphone text with real words
        // is not split into units when the far side has none.
        Echo::Stats expected;
        expected.micSegments = c.micSegments;
        EXPECT_EQ(result.stats, expected);
        EXPECT_TRUE(result.suppressed.isEmpty());
    }
}

// The corrected segment keeps its id, so a cache that looked only at the id would go on using the
// old words and remove the copy again.
TEST(MeetingEchoSuppression, aChangedTextInALiveMemoGivesWhatAFreshMemoGives) {
    TranscriptSegment far = remote(10.0, 14.0, kShipping);
    const TranscriptSegment copy = mine(10.3, 14.3, kShippingEchoed);
    const TranscriptSegment reply = mine(20.0, 21.0, u"Fine by me."_s);
    Echo::Memo memo;
    const Echo::Result first = Echo::suppress({far, copy, reply}, &memo);
    ASSERT_EQ(first.stats.droppedStrongUnits, 1);
    EXPECT_FALSE(memo.alignmentCache().isEmpty());
    // Vocabulary keys are folded to lower case. The default of -1 stands for a missing word, as
    // ids start at 0.
    const Echo::TokenID shipID = memo.vocabulary().ids.value(u"ship"_s, -1);
    ASSERT_NE(shipID, -1);
    EXPECT_EQ(Echo::suppress({far, copy, reply}, &memo).segments, first.segments) << "a warm run changes nothing";

    // The far side's text is corrected: the microphone no longer repeats it.
    far.text = u"Let us move the release to the week after next instead."_s;
    const QList<TranscriptSegment> changed{far, copy, reply};
    const Echo::Result live = Echo::suppress(changed, &memo);
    const Echo::Result fresh = Echo::suppress(changed);
    EXPECT_EQ(live.segments, fresh.segments);
    EXPECT_EQ(live.stats, fresh.stats);
    EXPECT_EQ(live.suppressed, fresh.suppressed);
    // The copy is back in the result once the far side no longer says the same, so a removal is
    // not remembered between runs.
    EXPECT_EQ(live.segments, changed);
    EXPECT_EQ(memo.tokenCache().value(far.id).text, far.text);
    // Known tokens keep their ids: the vocabulary only grows.
    EXPECT_EQ(memo.vocabulary().ids.value(u"ship"_s, -1), shipID);
}

TEST(MeetingEchoSuppression, aMemoStartsItsTokenCacheOverPastItsBoundButKeepsItsVocabulary) {
    Echo::Memo memo;
    // The loop includes 20,000 and so stores 20,001 segments, one past the bound. Each has a new
    // id and one new word, which gives the word w0 the id 0, w1 the id 1 and so on.
    for (int i = 0; i <= 20'000; ++i)
        memo.tokenize(mine(i, i + 1, u"w"_s + QString::number(i)));
    ASSERT_EQ(memo.tokenCache().size(), 20'001);
    const TranscriptSegment next = mine(0, 1, u"w7 again"_s);
    const Echo::TokenizedSegment tokenized = memo.tokenize(next);
    EXPECT_EQ(memo.tokenCache().size(), 1);
    // The old word w7 keeps its id 7 although the cache was emptied, and "again" gets the next
    // free one, 20,001. Were ids given out anew, alignments made with the old ones would compare
    // the wrong words.
    EXPECT_EQ(tokenized.ids, (Echo::TokenIDs{7, 20'001}));
    EXPECT_EQ(memo.vocabulary().ids.size(), 20'002);
}

// The echo's words lie in the second remote segment of its context, so
// their time is found past the first one's tokens; a warm memo, which reuses
// the alignment, must place them exactly where the cold run did.
TEST(MeetingEchoSuppression, aWarmMemoTimesAnEchoPastAnEarlierRemoteSegmentAsTheColdRunDoes) {
    struct Case {
        const char* name;
        double start;
        bool removed;
    };
    const Case cases[] = {
        {"0.3 s after the remote words", 10.3, true},
        {"1 s before them", 9.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TranscriptSegment before = remote(5.0, 8.0, u"Okay, let me share my screen now."_s);
        const TranscriptSegment far = remote(10.0, 14.0, kShipping);
        const TranscriptSegment copy = mine(c.start, c.start + 4.0, kShippingEchoed);
        const QList<TranscriptSegment> segments{before, far, copy};
        Echo::Memo memo;
        const Echo::Result cold = Echo::suppress(segments, &memo);
        const qsizetype cached = memo.alignmentCache().size();
        // Without this check the equal sizes below would also hold for a memo that stores nothing.
        // Alignments are kept in the second row too, where the time rules the echo out.
        ASSERT_GT(cached, 0);
        const Echo::Result warm = Echo::suppress(segments, &memo);
        EXPECT_EQ(memo.alignmentCache().size(), cached) << "the warm run reuses every alignment";
        EXPECT_EQ(warm.segments, cold.segments);
        EXPECT_EQ(warm.stats, cold.stats);
        EXPECT_EQ(warm.suppressed, cold.suppressed);
        EXPECT_EQ(warm.stats.droppedStrongUnits, c.removed ? 1 : 0);
        // Times taken from the earlier remote segment, 5.0 to 8.0, would make the copy at 9.0 look
        // late instead of early, so this row shows a wrong offset into the joined tokens.
        EXPECT_EQ(warm.stats.directionRejectedUnits, c.removed ? 0 : 1);
        EXPECT_EQ(warm.segments, c.removed ? (QList<TranscriptSegment>{before, far}) : segments);
    }
}

// Members are initialised in the order they are declared, so defaults and clock must stand before
// suppression, which is built from them. GoogleTest makes a new fixture for each test, so a
// changed setting does not reach the next one.
class MeetingEchoSuppressionApply : public testing::Test {
protected:
    FakeSettingsStore defaults;
    FakeClock clock{1'700'000'123.0};
    LogCapture log;
    TextMatchingMeetingEchoSuppression suppression{defaults, clock};
    const TranscriptSegment far = remote(10.0, 14.0, kShipping);
    const TranscriptSegment copy = mine(10.3, 14.3, kShippingEchoed);
    const TranscriptSegment own = mine(20.0, 23.0, u"I will write the release notes tonight."_s);
};

TEST_F(MeetingEchoSuppressionApply, removesTheEchoAndRecordsIt) {
    const MeetingEchoSuppressionOutcome outcome = suppression.apply({far, copy, own}, MeetingEchoSuppressionPass::stop);
    EXPECT_EQ(outcome.segments, (QList<TranscriptSegment>{far, own}));
    EXPECT_EQ(outcome.receipt.pass, MeetingEchoSuppressionPass::stop);
    EXPECT_FALSE(outcome.receipt.disabledByDefaults);
    EXPECT_EQ(outcome.receipt.recordedAt.toSecsSinceEpoch(), 1'700'000'123);
    EXPECT_EQ(outcome.receipt.stats.droppedStrongUnits, 1);
    ASSERT_TRUE(outcome.record.has_value());
    EXPECT_EQ(outcome.record->pass, MeetingEchoSuppressionPass::stop);
    // Record and receipt carry the same time, so the two can be matched to one pass.
    EXPECT_EQ(outcome.record->appliedAt, outcome.receipt.recordedAt);
    ASSERT_EQ(outcome.record->suppressed.size(), 1);
    EXPECT_EQ(outcome.record->suppressed[0].segmentID, copy.id);
    // Both segments with words are counted, though only the copy has remote speech near it. With a
    // single drop the least and the mean ratio are the same, 11/12 shown as 0.92.
    EXPECT_TRUE(log.contains(
        u"[MeetingEchoSuppression] pass=stop mic_segments=2 with_remote_context=1 units=2 dropped_strong=1 "
        "dropped_context=0 protected_weak=0 near_miss=0 direction_rejected=0 segments_dropped=1 "
        "segments_trimmed=0 matched_ratio_min=0.92 mean=0.92"_s))
        << log.lines().join(u'\n').toStdString();
}

TEST_F(MeetingEchoSuppressionApply, recordsAPassThatRemovedNothing) {
    const MeetingEchoSuppressionOutcome outcome = suppression.apply({own}, MeetingEchoSuppressionPass::reTranscribe);
    EXPECT_EQ(outcome.segments, QList<TranscriptSegment>{own});
    // A pass that ran and found nothing still leaves a record with an empty list; a missing record
    // means that the switch was on.
    ASSERT_TRUE(outcome.record.has_value());
    EXPECT_EQ(outcome.record->pass, MeetingEchoSuppressionPass::reTranscribe);
    EXPECT_TRUE(outcome.record->suppressed.isEmpty());
    // Without a far side the work ends early, so units stays 0 although the segment has words. A
    // ratio that does not exist is written as a dash.
    EXPECT_TRUE(log.contains(u"[MeetingEchoSuppression] pass=reTranscribe mic_segments=1 with_remote_context=0 "
                             "units=0 dropped_strong=0 dropped_context=0 protected_weak=0 near_miss=0 "
                             "direction_rejected=0 segments_dropped=0 segments_trimmed=0 matched_ratio_min=- mean=-"_s))
        << log.lines().join(u'\n').toStdString();
}

TEST_F(MeetingEchoSuppressionApply, theSwitchKeepsEverythingAndCountsWhatWouldHaveGone) {
    // The switch is set after suppression was built, so apply has to read it at the time of the
    // call.
    defaults.setValue(u"meetingEchoSuppressionDisabled"_s, true);
    const QList<TranscriptSegment> segments{far, copy, own};
    const MeetingEchoSuppressionOutcome outcome = suppression.apply(segments, MeetingEchoSuppressionPass::recovery);
    EXPECT_EQ(outcome.segments, segments);
    EXPECT_TRUE(outcome.receipt.disabledByDefaults);
    // Matching still runs with the switch on. The counters tell what would have been removed,
    // while the segments come back complete.
    EXPECT_EQ(outcome.receipt.stats.droppedStrongUnits, 1);
    EXPECT_EQ(outcome.receipt.stats.droppedSegments, 1);
    EXPECT_FALSE(outcome.record.has_value());
    // Only the beginning of the line is compared, up to the first counter, and it must appear
    // exactly once.
    EXPECT_EQ(log.countStartingWith(u"[MeetingEchoSuppression] pass=recovery DISABLED by defaults key "
                                    "meetingEchoSuppressionDisabled — would have: mic_segments=2 "_s),
              1);
}

} // namespace echo_suppression_test
