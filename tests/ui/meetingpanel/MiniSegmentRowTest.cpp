/*
 * Checks which transcript rows get a speaker chip and when two rows count as equal. The layout
 * tests turn a list of speakers into segments, run them through the layout and compare the
 * resulting chip flags. The equality tests change one field of a copy at a time and compare it
 * with the original, for finished segments and for the live preview's tail line.
 */
#include "ui/meetingpanel/MiniSegmentRow.h"

#include "support/PrintTo.h"
#include "ui/meetingpanel/MeetingLivePreviewDisplay.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fresh id keeps two segments of the same speaker distinct, so a row paired with the wrong
// segment can be told apart by more than its start time.
TranscriptSegment spokenBy(SpeakerLabel speaker, double start = 0) {
    TranscriptSegment segment;
    segment.id = QUuid::createUuid();
    segment.speaker = std::move(speaker);
    segment.startTime = start;
    segment.endTime = start + 2;
    segment.text = u"words"_s;
    return segment;
}

// Reduces the layout's rows to their chip flags, checking on the way that each row still carries
// the segment of the same index.
QList<bool> chips(const QList<TranscriptSegment>& segments, bool twoSided) {
    QList<bool> shows;
    const QList<MiniSegmentRow::Layout::Row> rows = MiniSegmentRow::Layout::rows(segments, twoSided);
    for (qsizetype at = 0; at < rows.size(); ++at) {
        // The rows keep the segments and their order.
        EXPECT_EQ(rows[at].segment, segments[at]);
        shows.append(rows[at].showsSpeaker);
    }
    // The loop runs over the rows, so segments dropped from the end would go unnoticed without
    // this comparison of sizes.
    EXPECT_EQ(rows.size(), segments.size());
    return shows;
}

} // namespace

// A meeting that records the microphone has two sides from its first row
// on; one without has them once the local user's text shows up.
TEST(MiniSegmentRowLayout, startsAChipAtEveryChangeOfSpeakerOnceTheListHasTwoSides) {
    const SpeakerLabel me = SpeakerLabel::me();
    const SpeakerLabel bo = SpeakerLabel::remote(u"Bo"_s);
    const SpeakerLabel al = SpeakerLabel::remote(u"Al"_s);
    const SpeakerLabel nameless = SpeakerLabel::remote();
    const SpeakerLabel emptyName = SpeakerLabel::remote(QString());
    struct Case {
        const char* name;
        QList<SpeakerLabel> speakers;
        bool twoSided;
        QList<bool> expected;
    };
    // A chip marks the first row and each change of speaker, provided the list has two sides. In
    // me, me, Bo, Bo, nameless, me, the flag or the local user's rows give it two sides, and rows
    // 1, 3, 5 and 6 get chips. Bo, Bo, Al, me shows that the whole list counts: the local user
    // comes last, yet the first Bo already has a chip. With remote speakers alone and the flag
    // off, even a change of speaker gets none.
    const Case cases[] = {
        {"no segments", {}, false, {}},
        {"no segments of a two-sided meeting", {}, true, {}},
        {"me me Bo Bo nameless me", {me, me, bo, bo, nameless, me}, false, {true, false, true, false, true, true}},
        {"only remote speakers", {bo, al, nameless}, false, {false, false, false}},
        {"only remote speakers so far, microphone recorded", {nameless, nameless, bo}, true, {true, false, true}},
        {"the local user only at the end", {bo, bo, al, me}, false, {true, false, true, true}},
        {"the local user only at the end, microphone recorded", {bo, bo, al, me}, true, {true, false, true, true}},
        // Empty and absent names differ as speakers, though they share a colour.
        {"an empty name next to no name", {me, emptyName, nameless, nameless}, false, {true, true, true, false}},
        // Canonically equivalent names are one speaker.
        {"one name in two forms", {me, SpeakerLabel::remote(u"Ren\u00e9"_s), SpeakerLabel::remote(u"Rene\u0301"_s)},
         false, {true, true, false}},
        {"a single segment of mine", {me}, false, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<TranscriptSegment> segments;
        // The number of segments so far serves as the start time, so they begin at 0, 1, 2 and so
        // on in the order of the speakers.
        for (const SpeakerLabel& speaker : c.speakers)
            segments.append(spokenBy(speaker, static_cast<double>(segments.size())));
        EXPECT_EQ(chips(segments, c.twoSided), c.expected);
    }
}

// A row is redrawn only when what it shows changed: the end time and the
// sentences are not shown.
TEST(MiniSegmentRow, comparesOnlyWhatTheRowShows) {
    // The chip is on and the start is 12.5, so the changes below, such as chip off or a start of
    // 12.75, really alter the value.
    const MiniSegmentRow original{spokenBy(SpeakerLabel::remote(u"Bo"_s), 12.5), true};
    struct Case {
        const char* name;
        // Edits a fresh copy of the original in place, so one case can't affect the next.
        std::function<void(MiniSegmentRow&)> change;
        bool equal;
    };
    const Case cases[] = {
        {"end time", [](MiniSegmentRow& row) { row.segment.endTime = 99; }, true},
        {"sentences",
         [](MiniSegmentRow& row) {
             // The sentence repeats the segment's own words and times, so the row differs in
             // nothing but having a sentence list.
             row.segment.sentences = QList<MeetingTimedSentence>{{u"words"_s, 12.5, 14.5}};
         },
         true},
        {"chip flag", [](MiniSegmentRow& row) { row.showSpeakerLabel = false; }, false},
        {"id", [](MiniSegmentRow& row) { row.segment.id = QUuid::createUuid(); }, false},
        {"start time", [](MiniSegmentRow& row) { row.segment.startTime = 12.75; }, false},
        {"speaker", [](MiniSegmentRow& row) { row.segment.speaker = SpeakerLabel::remote(); }, false},
        {"speaker to me", [](MiniSegmentRow& row) { row.segment.speaker = SpeakerLabel::me(); }, false},
        {"text", [](MiniSegmentRow& row) { row.segment.text = u"other words"_s; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MiniSegmentRow changed = original;
        c.change(changed);
        EXPECT_EQ(changed == original, c.equal);
    }
    // Text equal under canonical equivalence is the same text.
    MiniSegmentRow composed = original;
    // The accented letter is one code point here and a plain e followed by a combining accent
    // below. QString's own comparison would call the two different, so the row's equality has to
    // treat them as equivalent.
    composed.segment.text = u"caf\u00e9"_s;
    MiniSegmentRow decomposed = original;
    decomposed.segment.text = u"cafe\u0301"_s;
    EXPECT_TRUE(composed == decomposed);
}

TEST(MeetingLivePreviewTailRow, differsWhenAnyOfItsFiveFieldsDoes) {
    // All five fields hold values that differ from those set in the cases; gray, for one, is not
    // empty, so clearing it is a real change.
    const MeetingLivePreviewTailRow original{
        {MeetingAudioStream::microphone, 61.5, u"we should"_s, u"ship it"_s, true}};
    struct Case {
        const char* name;
        std::function<void(MeetingLivePreviewBoard::TailLine&)> change;
    };
    const Case cases[] = {
        {"stream", [](MeetingLivePreviewBoard::TailLine& line) { line.stream = MeetingAudioStream::system; }},
        {"start", [](MeetingLivePreviewBoard::TailLine& line) { line.start = 61.25; }},
        {"ink", [](MeetingLivePreviewBoard::TailLine& line) { line.ink = u"we could"_s; }},
        {"gray", [](MeetingLivePreviewBoard::TailLine& line) { line.gray.clear(); }},
        {"speaker chip", [](MeetingLivePreviewBoard::TailLine& line) { line.showsSpeaker = false; }},
    };
    // Without this check, a comparison that always answered false would pass all the cases below.
    EXPECT_TRUE(original == MeetingLivePreviewTailRow{original.line});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row wraps the board's line, so the change is made to the line inside the copy and
        // the comparison is made between whole rows.
        MeetingLivePreviewTailRow changed = original;
        c.change(changed.line);
        EXPECT_FALSE(changed == original);
    }
}
