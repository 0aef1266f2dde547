// The transcript's derived texts and the operations that change its words:
// the spoken segments, the two-track note text, a new transcription and the
// write-back of an edited note text.
#include "meeting/store/MeetingTranscript.h"

#include "library/projection/DisplayProjection.h"
#include "meeting/MeetingTestDates.h"
#include "meeting/store/MeetingTranscriptEditError.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

using Projected = TextAlignment::ProjectedSegment;
using EditKind = MeetingTranscriptEditError::Kind;

// Identifiers in a known order, so ties on every time resolve predictably.
QUuid editTestID(int n) {
    // The number is zero-padded to twelve decimal digits and read as the last group of the UUID,
    // so 3 gives ...000000000003. A larger n gives a larger identifier as long as n is not
    // negative and fits the padding.
    return QUuid(QString::asprintf("{00000000-0000-0000-0000-%012d}", n));
}

// The trailing std::nullopt leaves the segment without sentence times; a test that needs them sets
// the sentences field afterwards.
TranscriptSegment editTestSegment(int id, SpeakerLabel speaker, double start, double end, const QString& text) {
    return {editTestID(id), std::move(speaker), start, end, text, std::nullopt};
}

// Keeps the order of the list it is given, so the result shows stored order for
// transcript.segments and reading order for spokenText().
QList<QString> textsOf(const QList<TranscriptSegment>& segments) {
    QList<QString> texts;
    for (const TranscriptSegment& segment : segments)
        texts.append(segment.text);
    return texts;
}

// Where `piece` stands in an ASCII display text, in characters.
std::optional<CharacterRange> editTestRange(const QString& displayText, const QString& piece) {
    // indexOf counts UTF-16 code units and returns the first match. In ASCII a unit is also one
    // character, so the position can serve as a CharacterRange. A piece that occurs twice in the
    // display text would get the range of its first occurrence.
    const qsizetype at = displayText.indexOf(piece);
    // An empty range is also how a deleted segment looks, so a piece misspelt in a case would be
    // refused with segmentDeletionUnsupported.
    if (at < 0)
        return std::nullopt;
    // The end is exclusive: in "First words.\n\nSecond words." the second sentence starts at 14
    // and is 13 long, which gives 14 to 27.
    return CharacterRange{at, at + piece.size()};
}

// The date is fixed, so a record built by a second call can be compared with the one stored in a
// transcript.
MeetingEchoSuppressionRecord editTestEcho() {
    MeetingEchoSuppressionRecord echo;
    echo.pass = MeetingEchoSuppressionPass::stop;
    echo.appliedAt = meetingDate("2026-12-29T09:31:00Z");
    return echo;
}

// Three spoken segments, stored out of reading order, around a silence
// placeholder: "one" (remote, 0-2), "two" (me, 2-4), "three" (remote, 4-6).
MeetingTranscript editTestTranscript() {
    MeetingTranscript transcript;
    // A new random identifier on each call, so two transcripts from this helper differ. Tests copy
    // the transcript they are about to edit instead of calling the helper again for the "before"
    // value.
    transcript.sessionID = QUuid::createUuid();
    transcript.contentRevision = 3;
    transcript.summary = u"what was said"_s;
    transcript.echoSuppression = editTestEcho();
    // Each spoken segment carries one timed sentence covering its whole text, so a test can tell
    // whether an edit dropped or kept the sentence times.
    TranscriptSegment three = editTestSegment(3, SpeakerLabel::remote(u"Ana"_s), 4, 6, u"Third part here."_s);
    three.sentences = QList<MeetingTimedSentence>{{u"Third part here."_s, 4, 6}};
    TranscriptSegment one = editTestSegment(1, SpeakerLabel::remote(), 0, 2, u"First words."_s);
    one.sentences = QList<MeetingTimedSentence>{{u"First words."_s, 0, 2}};
    TranscriptSegment two = editTestSegment(2, SpeakerLabel::me(), 2, 4, u"Second words."_s);
    two.sentences = QList<MeetingTimedSentence>{{u"Second words."_s, 2, 4}};
    // Reading order is one, two, three, but the stored indexes are 2, 3 and 0, with the
    // placeholder at 1. Code that matched projected segments to stored ones by plain index would
    // write words into the wrong segment.
    transcript.segments = {three, editTestSegment(9, SpeakerLabel::me(), 1, 1.5, u"(silence)"_s), one, two};
    return transcript;
}

// The note's projection of an edited text onto the three spoken segments.
DisplayProjection editTestProjection(const QString& displayText, const QList<QString>& pieces) {
    DisplayProjection projection;
    projection.displayText = displayText;
    // Approximate is good enough for applyTextEdit to accept; degraded is the value it refuses.
    projection.reliability = DisplayProjectionReliability::approximate;
    // The times equal those of the spoken segments in reading order. The table has three rows, so
    // pieces must hold at most three entries or the loop reads past its end.
    const double times[][2] = {{0, 2}, {2, 4}, {4, 6}};
    for (qsizetype k = 0; k < pieces.size(); ++k)
        projection.segments.append(Projected{editTestRange(displayText, pieces[k]), times[k][0], times[k][1]});
    return projection;
}

// Any ordering comparison with NaN is false, so a check that refuses when the difference is too
// large would let it pass. The case that uses this value holds applyTextEdit to refusing it.
constexpr double kEditTestNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(MeetingTranscript, spokenTextKeepsLetteredSegmentsInReadingOrder) {
    struct Case {
        QString text;
        bool spoken;
    };
    // A segment counts as spoken when it holds a letter and is not the placeholder once trimmed.
    // "42 ..." has no letter, while an accented letter is enough. The placeholder must be the
    // whole text in exactly this case, so "(silence) ok" and "(Silence)" both count as speech.
    const Case cases[] = {
        {u" (silence) "_s, false}, {u"(silence)"_s, false},    {u"\u2014"_s, false},       {QString(), false},
        {u" \n\t"_s, false},       {u"42 ..."_s, false},       {u"(silence) ok"_s, true},  {u"  hi\n"_s, true},
        {u"\u00e9"_s, true},       {u"(Silence)"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        MeetingTranscript transcript;
        transcript.segments = {editTestSegment(1, SpeakerLabel::me(), 0, 1, c.text)};
        const QList<TranscriptSegment> spoken = transcript.spokenText();
        // Has to be an ASSERT, because the next step reads spoken[0], which must not happen on an
        // empty list.
        ASSERT_EQ(spoken.size(), c.spoken ? 1 : 0);
        if (c.spoken) {
            EXPECT_EQ(spoken[0].text, c.text) << "the text as stored, not trimmed";
        }
    }

    // At equal starts the far side first, then by end, then by identifier.
    MeetingTranscript transcript;
    // The four segments at 10 exercise each tie-break. The far side that ends at 11 leads, the two
    // that end at 12 follow by identifier, 2 before 4, and "me" comes last although it ends at 11,
    // so the speaker is weighed before the end time.
    transcript.segments = {editTestSegment(5, SpeakerLabel::me(), 10, 11, u"me at ten"_s),
                           editTestSegment(4, SpeakerLabel::remote(), 10, 12, u"far side, ends later"_s),
                           editTestSegment(3, SpeakerLabel::remote(u"Ana"_s), 10, 11, u"far side, ends first"_s),
                           editTestSegment(2, SpeakerLabel::remote(), 10, 12, u"same times, smaller id"_s),
                           editTestSegment(1, SpeakerLabel::me(), 2, 3, u"earliest"_s)};
    EXPECT_EQ(textsOf(transcript.spokenText()),
              (QList<QString>{u"earliest"_s, u"far side, ends first"_s, u"same times, smaller id"_s,
                              u"far side, ends later"_s, u"me at ten"_s}));
    EXPECT_EQ(transcript.segments[0].text, u"me at ten"_s) << "the stored list is not reordered";
}

TEST(MeetingTranscript, timestampedSpeakerTextLabelsEverySegmentInFixedWords) {
    MeetingTranscript transcript;
    EXPECT_EQ(transcript.timestampedSpeakerText(), QString());

    // 3725 seconds is 1 hour, 2 minutes and 5 seconds, written 1:02:05 with an unpadded hour; 75
    // seconds has no hour part and reads 01:15. The segments are stored latest first, so the
    // expected text also shows the lines being sorted.
    transcript.segments = {editTestSegment(1, SpeakerLabel::me(), 3725, 3726, u"Bye"_s),
                           editTestSegment(2, SpeakerLabel::remote(), 75, 76, u"Hi"_s)};
    EXPECT_EQ(transcript.timestampedSpeakerText(), u"[01:15] Others: Hi\n[1:02:05] Me: Bye"_s);

    // Placeholders and blanks are lines too; a named far side gives its
    // name, the text stays as stored; the time is truncated.
    transcript.segments = {editTestSegment(1, SpeakerLabel::remote(u"Dana"_s), 59.99, 61, u" named "_s),
                           editTestSegment(2, SpeakerLabel::me(), 5, 6, u"(silence)"_s),
                           editTestSegment(3, SpeakerLabel::me(), 5, 5.5, u"here"_s),
                           editTestSegment(4, SpeakerLabel::remote(), 5, 7, u"there"_s)};
    // 59.99 stays at 00:59 and is not rounded up to 01:00. Of the three segments at 5 the far side
    // leads although it ends last, then "me" ending at 5.5 comes before "me" ending at 6. The two
    // blanks after "Dana:" are the separator and the stored text's own leading blank.
    EXPECT_EQ(transcript.timestampedSpeakerText(), u"[00:05] Others: there\n"
                                                   u"[00:05] Me: here\n"
                                                   u"[00:05] Me: (silence)\n"
                                                   u"[00:59] Dana:  named "_s);

    // A start before the meeting's reads as its start.
    transcript.segments = {editTestSegment(1, SpeakerLabel::me(), -3.5, 1, u"early"_s)};
    // The negative start of -3.5 is clamped to zero for display, so no minus sign reaches the
    // label.
    EXPECT_EQ(transcript.timestampedSpeakerText(), u"[00:00] Me: early"_s);
}

TEST(MeetingTranscript, replaceSegmentsStartsANewRevisionWithoutSummaryOrEchoRecord) {
    MeetingTranscript transcript = editTestTranscript();
    // Given latest first, so any sorting inside replaceSegments would make the comparison fail.
    const QList<TranscriptSegment> fresh = {editTestSegment(7, SpeakerLabel::me(), 9, 10, u"later"_s),
                                            editTestSegment(8, SpeakerLabel::remote(), 1, 2, u"earlier"_s)};
    transcript.replaceSegments(fresh);
    EXPECT_EQ(transcript.segments, fresh) << "kept as given, not sorted";
    EXPECT_EQ(transcript.summary, std::nullopt);
    // A new transcription drops the echo record along with the summary, whereas applyTextEdit
    // clears the summary and keeps the record.
    EXPECT_EQ(transcript.echoSuppression, std::nullopt);
    EXPECT_EQ(transcript.contentRevision, 4);
}

TEST(MeetingTranscript, applyTextEditRefusesWhatTheManifestCannotHoldAndChangesNothing) {
    // In characters the three sentences stand at 0 to 12, 14 to 27 and 29 to 45. The range 12 to
    // 14 used below therefore covers just the two line breaks, and 400 to 420 lies wholly outside
    // the text.
    const QString display = u"First words.\n\nSecond words.\n\nThird part here."_s;
    const QList<QString> pieces = {u"First words."_s, u"Second words."_s, u"Third part here."_s};
    // Starts each case from a projection that would be accepted and applies one change, so the
    // refusal can be traced to that change.
    const auto projection = [&](const std::function<void(DisplayProjection&)>& change) {
        DisplayProjection made = editTestProjection(display, pieces);
        change(made);
        return made;
    };
    struct Case {
        const char* name;
        DisplayProjection projection;
        EditKind kind;
        QString text;
    };
    // Times must differ by less than 0.02 s in either direction. As doubles, 6.02 minus 6 comes
    // out slightly below 0.02, so a bare comparison with 0.02 would accept it; the check needs a
    // little slack to refuse that case while still allowing a difference of 0.019.
    const Case cases[] = {
        {"a degraded alignment, before any count",
         projection([](DisplayProjection& p) {
             // Both faults are present at once, a degraded alignment and a missing segment. The
             // expected kind shows that reliability is checked before the segments are counted.
             p.reliability = DisplayProjectionReliability::degraded;
             p.segments.removeLast();
         }),
         EditKind::degradedAlignment, u"Meeting edit alignment was not reliable enough to save"_s},
        {"one projected segment fewer than spoken",
         projection([](DisplayProjection& p) { p.segments.removeLast(); }), EditKind::segmentCountMismatch,
         u"Meeting edit segment mismatch (manifest: 3, projection: 2)"_s},
        {"a start exactly 0.02 s later", projection([](DisplayProjection& p) { p.segments[0].startTime = 0.02; }),
         EditKind::timestampMismatch, u"Meeting edit timestamps did not match the manifest"_s},
        {"an end written 0.02 s later, a hair under it in binary",
         projection([](DisplayProjection& p) { p.segments[2].endTime = 6.02; }), EditKind::timestampMismatch,
         u"Meeting edit timestamps did not match the manifest"_s},
        {"an end 0.02 s earlier", projection([](DisplayProjection& p) { p.segments[1].endTime = 3.98; }),
         EditKind::timestampMismatch, u"Meeting edit timestamps did not match the manifest"_s},
        {"a projected time that is not a number",
         projection([](DisplayProjection& p) { p.segments[1].startTime = kEditTestNaN; }),
         EditKind::timestampMismatch, u"Meeting edit timestamps did not match the manifest"_s},
        {"a segment whose text was deleted",
         projection([](DisplayProjection& p) { p.segments[1].displayRange.reset(); }),
         EditKind::segmentDeletionUnsupported, u"Deleting an entire Meeting timestamp segment is not supported"_s},
        {"a range of only blanks and line breaks",
         projection([](DisplayProjection& p) { p.segments[1].displayRange = CharacterRange{12, 14}; }),
         EditKind::segmentDeletionUnsupported, u"Deleting an entire Meeting timestamp segment is not supported"_s},
        {"a range past the end of the text",
         projection([](DisplayProjection& p) { p.segments[2].displayRange = CharacterRange{400, 420}; }),
         EditKind::segmentDeletionUnsupported, u"Deleting an entire Meeting timestamp segment is not supported"_s},
        {"the first failing segment decides",
         projection([](DisplayProjection& p) {
             // The first segment has lost its range and the third has a wrong start, 5 instead of
             // 4. Reporting the deletion means each segment is checked in full before the next;
             // checking all times first would report timestampMismatch.
             p.segments[0].displayRange.reset();
             p.segments[2].startTime = 5;
         }),
         EditKind::segmentDeletionUnsupported, u"Deleting an entire Meeting timestamp segment is not supported"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTranscript transcript = editTestTranscript();
        // The copy is taken before the call so that the whole transcript, not just its texts, can
        // be compared after the refusal.
        const MeetingTranscript before = transcript;
        try {
            transcript.applyTextEdit(c.projection.displayText, c.projection.segments, c.projection.reliability);
            ADD_FAILURE() << "accepted";
        } catch (const MeetingTranscriptEditError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.userText(), c.text);
        }
        // A refused edit must leave no trace, so every check has to pass before the summary, the
        // revision or any segment is touched.
        EXPECT_EQ(transcript, before);
    }

    // No spoken segment at all: any text to write back is refused.
    MeetingTranscript silent;
    // With just a placeholder there are no spoken segments, so the empty projection matches the
    // count, zero to zero. The refusal comes from the text having content, not from a count
    // mismatch.
    silent.segments = {editTestSegment(1, SpeakerLabel::me(), 0, 1, u"(silence)"_s)};
    const MeetingTranscript before = silent;
    try {
        silent.applyTextEdit(u"typed into nothing"_s, {}, DisplayProjectionReliability::exact);
        ADD_FAILURE() << "accepted";
    } catch (const MeetingTranscriptEditError& error) {
        EXPECT_EQ(error.kind(), EditKind::emptyManifestEditUnsupported);
    }
    EXPECT_EQ(silent, before);
}

TEST(MeetingTranscript, applyTextEditWritesTheWordsBackAndKeepsTheRest) {
    struct Case {
        const char* name;
        QString display;
        QList<QString> pieces;
        QList<QString> texts;
    };
    // The expected texts are in stored order: third, silence, first, second. The pieces are in
    // reading order, so the edited middle piece shows up last in the list.
    const Case cases[] = {
        {"one word of the middle segment", u"First words.\n\nSecond lovely words.\n\nThird part here."_s,
         {u"First words."_s, u"Second lovely words."_s, u"Third part here."_s},
         {u"Third part here."_s, u"(silence)"_s, u"First words."_s, u"Second lovely words."_s}},
        {"blanks around a range are trimmed", u"First words.\n\n  Second words, said.  \n\nThird part here."_s,
         {u"First words."_s, u"  Second words, said.  "_s, u"Third part here."_s},
         {u"Third part here."_s, u"(silence)"_s, u"First words."_s, u"Second words, said."_s}},
        {"nothing changed at all", u"First words.\n\nSecond words.\n\nThird part here."_s,
         {u"First words."_s, u"Second words."_s, u"Third part here."_s},
         {u"Third part here."_s, u"(silence)"_s, u"First words."_s, u"Second words."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTranscript transcript = editTestTranscript();
        const MeetingTranscript before = transcript;
        const DisplayProjection projection = editTestProjection(c.display, c.pieces);
        transcript.applyTextEdit(projection.displayText, projection.segments, projection.reliability);

        EXPECT_EQ(textsOf(transcript.segments), c.texts) << "stored order kept, silence untouched";
        for (qsizetype at = 0; at < transcript.segments.size(); ++at) {
            // In the first case just the segment "two" loses its sentence times; in the last case
            // all three spoken segments keep theirs. The placeholder had none before and must not
            // gain any.
            const TranscriptSegment& now = transcript.segments[at];
            const TranscriptSegment& was = before.segments[at];
            EXPECT_EQ(now.id, was.id);
            EXPECT_EQ(now.startTime, was.startTime);
            EXPECT_EQ(now.endTime, was.endTime);
            EXPECT_EQ(now.speaker, was.speaker);
            // Sentence times fit only the words they were measured on.
            EXPECT_EQ(now.sentences.has_value(), now.text == was.text && was.sentences.has_value())
                << now.text.toStdString();
        }
        EXPECT_EQ(transcript.summary, std::nullopt);
        // The revision goes from 3 to 4 for every accepted edit, so it counts saves and does not
        // prove that the words differ.
        EXPECT_EQ(transcript.contentRevision, before.contentRevision + 1) << "even when no word changed";
        EXPECT_EQ(transcript.echoSuppression, editTestEcho());
    }
}

TEST(MeetingTranscript, applyTextEditCountsRangesInUserPerceivedCharacters) {
    MeetingTranscript transcript;
    transcript.segments = {editTestSegment(1, SpeakerLabel::me(), 0, 1, u"Thumbs up"_s),
                           editTestSegment(2, SpeakerLabel::me(), 1, 2, u"done"_s)};
    // A family emoji is one character of eight code units; a flag is one of four.
    const QString display = u"\U0001F468\u200D\U0001F469\u200D\U0001F467 Thumbs up!\n\n\U0001F1E9\U0001F1EA done"_s;
    // The family emoji is character 0 and the blank is 1, so "Thumbs up!" runs from 2 to 12; after
    // two line breaks the flag is 14 and "done" ends at 20. Taken as code units, 2 to 12 would
    // start inside the emoji and stop after "Thu".
    const QList<Projected> projected = {{CharacterRange{2, 12}, 0, 1}, {CharacterRange{14, 20}, 1, 2}};
    transcript.applyTextEdit(display, projected, DisplayProjectionReliability::approximate);
    EXPECT_EQ(textsOf(transcript.segments), (QList<QString>{u"Thumbs up!"_s, u"\U0001F1E9\U0001F1EA done"_s}));
}

TEST(MeetingTranscript, applyTextEditOfAMeetingWithoutSpeechAndWithoutTextStillCounts) {
    MeetingTranscript transcript;
    transcript.contentRevision = 7;
    transcript.summary = u"nothing"_s;
    transcript.echoSuppression = editTestEcho();
    transcript.segments = {editTestSegment(1, SpeakerLabel::remote(), 0, 1, u" (silence) "_s)};
    // Blank text over a meeting without speech is accepted, unlike typed words, which are refused
    // with emptyManifestEditUnsupported. The placeholder keeps its text, but the summary still
    // goes and the revision rises from 7 to 8.
    transcript.applyTextEdit(u" \n "_s, {}, DisplayProjectionReliability::exact);
    EXPECT_EQ(transcript.segments[0].text, u" (silence) "_s);
    EXPECT_EQ(transcript.summary, std::nullopt);
    EXPECT_EQ(transcript.contentRevision, 8);
    EXPECT_EQ(transcript.echoSuppression, editTestEcho());

    // Within the margin the times agree.
    MeetingTranscript spoken = editTestTranscript();
    DisplayProjection close = editTestProjection(u"First words.\n\nSecond words.\n\nThird part here."_s,
                                                 {u"First words."_s, u"Second words."_s, u"Third part here."_s});
    // One start is 0.019 s late and one end 0.019 s early, both just inside the 0.02 s margin, so
    // neither direction may be refused.
    close.segments[0].startTime = 0.019;
    close.segments[2].endTime = 5.981;
    EXPECT_NO_THROW(spoken.applyTextEdit(close.displayText, close.segments, close.reliability));
}
