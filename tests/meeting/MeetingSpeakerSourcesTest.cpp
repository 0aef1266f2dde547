/*
 * Checks how a stored meeting transcript becomes the input of the speaker rebuild. One segment is
 * cut into timed lines, from its sentences when they fit it and otherwise as a single line over
 * its whole time. A transcript is converted segment by segment, with order, ids and the local or
 * remote side kept. The last test passes the converted segments on to the rebuild and to the
 * timestamped text, so a change in the cutting shows in both.
 */
#include "meeting/store/MeetingSpeakerSources.h"

#include "library/record/SpeakerAttributedSegment.h"
#include "meeting/store/MeetingTranscript.h"
#include "speakers/alignment/SentencePieces.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each call draws a new random id, so an expectation that includes the id has to read it back from
// the stored segment. Leaving out the sentences stores nullopt, not an empty list.
TranscriptSegment speakerSourceSegment(SpeakerLabel speaker, double start, double end, const QString& text,
                                       std::optional<QList<MeetingTimedSentence>> sentences = std::nullopt) {
    return {QUuid::createUuid(), std::move(speaker), start, end, text, std::move(sentences)};
}

} // namespace

TEST(MeetingSpeakerSources, cutsASegmentIntoItsSentencesOnlyWhenTheyFitIt) {
    struct Case {
        const char* name;
        bool useSentences;
        TranscriptSegment segment;
        QList<TimedText> expected;
    };
    const SpeakerLabel remote = SpeakerLabel::remote();
    const QString text = u"Okay. \u2026 Next one."_s;
    // The middle sentence is a lone ellipsis without a letter. It joins the line before it and
    // moves that line's end from 11 to 12, so three sentences give two expected lines.
    const QList<MeetingTimedSentence> fitting{{u"Okay."_s, 10, 11}, {u"\u2026"_s, 11, 12}, {u"Next one."_s, 12, 13}};
    // Two rows bracket the tolerance around a segment start of 10: a sentence at 9.96 is accepted
    // and keeps its own time, while one at 9.94 makes the whole segment fall back to one line from
    // 10 to 13. In the reversed segment the last sentence ends at 5.04, just 0.04 past the later
    // time 5; held to the end time 4 it would be more than a second late.
    const Case cases[] = {
        {"sentences that fit",
         true,
         speakerSourceSegment(remote, 10, 13, text, fitting),
         {{u"Okay. \u2026"_s, 10, 12}, {u"Next one."_s, 12, 13}}},
        {"sentences not asked for", false, speakerSourceSegment(remote, 10, 13, text, fitting), {{text, 10, 13}}},
        {"no sentences", true, speakerSourceSegment(remote, 10, 13, text), {{text, 10, 13}}},
        // Held letterless sentences make a line of their own when no
        // sentence has a letter.
        {"no sentence with a letter",
         true,
         speakerSourceSegment(remote, 0, 2, u"\u2026 ?"_s,
                              QList<MeetingTimedSentence>{{u"\u2026"_s, 0, 1}, {u"?"_s, 1, 2}}),
         {{u"\u2026 ?"_s, 0, 2}}},
        {"sentences of another text",
         true,
         speakerSourceSegment(remote, 10, 13, u"Okay. Next two."_s,
                              QList<MeetingTimedSentence>{{u"Okay."_s, 10, 11}, {u"Next one."_s, 11, 13}}),
         {{u"Okay. Next two."_s, 10, 13}}},
        {"a sentence starting 0.04 s early",
         true,
         speakerSourceSegment(remote, 10, 13, u"Okay. Next one."_s,
                              QList<MeetingTimedSentence>{{u"Okay."_s, 9.96, 11}, {u"Next one."_s, 11, 13}}),
         {{u"Okay."_s, 9.96, 11}, {u"Next one."_s, 11, 13}}},
        {"a sentence starting 0.06 s early",
         true,
         speakerSourceSegment(remote, 10, 13, u"Okay. Next one."_s,
                              QList<MeetingTimedSentence>{{u"Okay."_s, 9.94, 11}, {u"Next one."_s, 11, 13}}),
         {{u"Okay. Next one."_s, 10, 13}}},
        // The sentences are held to the later of the segment's two times.
        {"a segment ending before it starts",
         true,
         speakerSourceSegment(remote, 5, 4, u"Yes. No."_s,
                              QList<MeetingTimedSentence>{{u"Yes."_s, 5, 5.02}, {u"No."_s, 5.02, 5.04}}),
         {{u"Yes."_s, 5, 5.02}, {u"No."_s, 5.02, 5.04}}},
    };
    for (const Case& c : cases) {
        // A failed EXPECT_EQ lets the loop go on, so the row's name is what tells the failures
        // apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meetingSegmentTimedLines(c.useSentences, c.segment), c.expected);
    }
}

// Stored order is deliberately not time order: the segments start at 4, 0 and 8, so sorting by
// start time would break this test.
TEST(MeetingSpeakerSources, keepsEverySegmentInStoredOrderWithItsSide) {
    MeetingTranscript transcript;
    transcript.sessionID = QUuid::createUuid();
    transcript.segments = {
        speakerSourceSegment(SpeakerLabel::remote(u"Ana"_s), 4, 7, u"Fine, thanks. And you?"_s,
                             QList<MeetingTimedSentence>{{u"Fine, thanks."_s, 4, 5.5}, {u"And you?"_s, 5.5, 7}}),
        speakerSourceSegment(SpeakerLabel::me(), 0, 3, u"Hello. How are you?"_s,
                             QList<MeetingTimedSentence>{{u"Hello."_s, 0, 1}, {u"How are you?"_s, 1, 3}}),
        speakerSourceSegment(SpeakerLabel::remote(), 8, 9, u"(silence)"_s),
    };

    const QList<MeetingSpeakerSourceSegment> sources = meetingSpeakerSourceSegments(transcript, true);

    // This has to stop the test on a wrong size, because the lines below index into the list.
    ASSERT_EQ(sources.size(), 3);
    // The second field is true for the local user and false for a remote speaker, whether named,
    // as the first segment is, or not.
    const QList<MeetingSpeakerSourceSegment> expected{
        {transcript.segments[0].id, false, 4, 7, u"Fine, thanks. And you?"_s,
         {{u"Fine, thanks."_s, 4, 5.5}, {u"And you?"_s, 5.5, 7}}},
        {transcript.segments[1].id, true, 0, 3, u"Hello. How are you?"_s,
         {{u"Hello."_s, 0, 1}, {u"How are you?"_s, 1, 3}}},
        // What is spoken is the rebuild's to decide; every segment comes along.
        {transcript.segments[2].id, false, 8, 9, u"(silence)"_s, {{u"(silence)"_s, 8, 9}}},
    };
    EXPECT_EQ(sources, expected);
    // With sentences turned off, the second segment is one line from 0 to 3 although it has two
    // sentences that fit.
    EXPECT_EQ(meetingSpeakerSourceSegments(transcript, false)[1].timedLines,
              (QList<TimedText>{{u"Hello. How are you?"_s, 0, 3}}));
}

// The converted transcript as the speaker rebuild takes it: the local user's
// sentences are pieces of their own, and a segment whose text holds a line
// break keeps all its words in the meeting's timed lines.
TEST(MeetingSpeakerSources, feedsTheSpeakerRebuildAndTheMeetingsTimedLines) {
    MeetingTranscript transcript;
    transcript.segments = {
        speakerSourceSegment(SpeakerLabel::me(), 0, 4, u"Hello there. How are you?"_s,
                             QList<MeetingTimedSentence>{{u"Hello there."_s, 0, 1.5}, {u"How are you?"_s, 1.5, 4}}),
        speakerSourceSegment(SpeakerLabel::remote(), 5, 9, u"Fine, thanks.\nAnd you?"_s),
    };
    const QList<MeetingSpeakerSourceSegment> sources = meetingSpeakerSourceSegments(transcript, true);
    // The turn from 4.5 to 9.5 encloses the remote segment, 5 to 9, which therefore goes to S1 as
    // a whole. The local user's segment ends at 4, before the turn begins, and gets its speaker
    // from its side.
    const QList<SpeakerTurn> turns{SpeakerTurn{QUuid::createUuid(), u"S1"_s, 4.5, 9.5}};

    const QList<SpeakerAttributedSegment> rebuilt =
        rebuildMeetingSpeakerSegments(sources, turns, false, 0.0, 0.0, splitTextAtTurnBoundaries);

    // Flattening to strings compares just speaker, times and text. QString::number prints 4.0 as
    // 4, hence "1.5-4".
    QStringList described;
    for (const SpeakerAttributedSegment& segment : rebuilt)
        described.append(segment.speakerId + u' ' + QString::number(segment.startTime) + u'-' +
                         QString::number(segment.endTime) + u' ' + segment.text);
    // The line break in the remote text has become a space.
    EXPECT_EQ(described, (QStringList{u"__mq_me 0-1.5 Hello there."_s, u"__mq_me 1.5-4 How are you?"_s,
                                      u"S1 5-9 Fine, thanks. And you?"_s}));

    // The timestamped text has one line per segment, not per sentence: the first segment's two
    // sentences come back as one line from 0 to 4.
    const QList<TimedText> lines = parseTimestampedLines(meetingTimestampedText(sources));
    EXPECT_EQ(lines, (QList<TimedText>{{u"Hello there. How are you?"_s, 0, 4}, {u"Fine, thanks. And you?"_s, 5, 9}}));
}
