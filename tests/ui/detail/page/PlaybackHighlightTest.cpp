/*
 * Checks how a playback time, the playing flag and the highlight shown so far give the next
 * highlight. A table of cases runs against one fixed list of paragraphs, built afresh for each
 * case, so no state passes from one case to the next. The current highlight is an input as well as
 * a result, because its character range is kept when the new paragraph offers no segment that
 * fits.
 */
#include "ui/detail/PlaybackHighlight.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// What a failed comparison shows.
void PrintTo(const PlaybackHighlight& highlight, std::ostream* os) {
    *os << "paragraph ";
    // Both members are optional and are printed apart, so a mismatch in just one of them shows.
    // The function stays outside the unnamed namespace because GoogleTest finds it by
    // argument-dependent lookup in the namespace of the type.
    if (highlight.paragraphId)
        *os << *highlight.paragraphId;
    else
        *os << "none";
    *os << ", range ";
    if (highlight.range)
        *os << highlight.range->start << ".." << highlight.range->end;
    else
        *os << "none";
}

namespace {

// The range is half-open and counts characters: 0 to 10 covers "Alpha one.", and 11 to 20 covers
// "Beta two." without the blank between them.
TranscriptParagraph::Segment lookupSegment(double start, double end, qsizetype from, qsizetype to) {
    return {u"words"_s, start, end, {from, to}};
}

TranscriptParagraph lookupParagraph(int id, const QString& text, double start, double end,
                                    QList<TranscriptParagraph::Segment> segments) {
    TranscriptParagraph paragraph;
    paragraph.id = id;
    paragraph.text = text;
    paragraph.startTime = start;
    paragraph.endTime = end;
    paragraph.originalSegments = std::move(segments);
    return paragraph;
}

// Ids far from the places in the list, so that a place taken for an id
// shows. A gap from 4 to 5; one paragraph without segments; one whose
// segment runs past its text; one whose range ends inside the text's code
// units but past its characters; two overlapping in time.
QList<TranscriptParagraph> lookupParagraphs() {
    return {
        lookupParagraph(10, u"Alpha one. Beta two."_s, 0, 4, {lookupSegment(0, 2, 0, 10), lookupSegment(2, 4, 11, 20)}),
        lookupParagraph(11, u"Gamma three."_s, 5, 8, {lookupSegment(5, 8, 0, 12)}),
        lookupParagraph(12, u"Delta."_s, 9, 10, {}),
        lookupParagraph(13, u"Epsilon."_s, 11, 12, {lookupSegment(11, 12, 0, 50)}),
        lookupParagraph(14, u"Zeta, later."_s, 11.5, 13, {lookupSegment(11.5, 13, 0, 12)}),
        // The thumb with its skin tone is one character of four code units:
        // six code units, three characters.
        lookupParagraph(15, u"👍🏽ok"_s, 20, 21, {lookupSegment(20, 21, 0, 5)}),
        lookupParagraph(16, u"Eta."_s, 22, 23, {lookupSegment(22, 23, 0, 4)}),
    };
}

PlaybackHighlight highlightAt(int id, qsizetype from, qsizetype to) {
    return {id, CharacterRange{from, to}};
}

// `current` is the highlight before the lookup. It matters to the result only where the paragraph
// found has no segment that fits its text.
struct LookupCase {
    const char* what;
    double seconds;
    bool isPlaying;
    PlaybackHighlight current;
    PlaybackHighlight expected;
};

class PlaybackHighlightLookup : public ::testing::TestWithParam<LookupCase> {};

} // namespace

TEST_P(PlaybackHighlightLookup, findsTheParagraphAndItsPlayingSegment) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(nextPlaybackHighlight(lookupParagraphs(), c.seconds, c.isPlaying, c.current), c.expected) << c.what;
}

// At 2 s the segment 0 to 2 is already over, so the range is 11..20. At 11.7 s paragraphs 13 and
// 14 both run and 13 wins, but its segment reaches character 50 of an eight-character text, so
// 3..4 stays. At 20.5 s the end 5 is beyond three characters, so 0..12 stays. GoogleTest allows
// only letters, digits and underscores in these names, hence the index as name and `what` in the
// failure message.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackHighlightLookup,
    ::testing::Values(
        LookupCase{"stopped with nothing highlighted", 1, false, {}, {}},
        LookupCase{"stopping clears the highlight", 1, false, highlightAt(10, 0, 10), {}},
        LookupCase{"before the first paragraph", -0.5, true, highlightAt(10, 0, 10), {}},
        LookupCase{"the first segment", 1, true, {}, highlightAt(10, 0, 10)},
        LookupCase{"a segment ends exactly at its end time", 2, true, highlightAt(10, 0, 10), highlightAt(10, 11, 20)},
        LookupCase{"0.1 s past a paragraph's end still belongs to it", 4.05, true, {}, highlightAt(10, 11, 20)},
        LookupCase{"a gap belongs to the paragraph that started last", 4.5, true, {}, highlightAt(10, 11, 20)},
        LookupCase{"the next paragraph", 5, true, highlightAt(10, 11, 20), highlightAt(11, 0, 12)},
        LookupCase{"a new paragraph without segments keeps the range", 9.5, true, highlightAt(11, 0, 12), highlightAt(12, 0, 12)},
        LookupCase{"no segments in the same paragraph changes nothing", 9.8, true, highlightAt(12, 3, 4), highlightAt(12, 3, 4)},
        LookupCase{"a range past the text keeps the range in a new paragraph", 11.2, true, highlightAt(12, 3, 4),
                   highlightAt(13, 3, 4)},
        LookupCase{"overlapping paragraphs: the earlier one wins", 11.7, true, highlightAt(13, 3, 4), highlightAt(13, 3, 4)},
        LookupCase{"past the earlier one's end, the later one", 12.5, true, highlightAt(13, 3, 4), highlightAt(14, 0, 12)},
        LookupCase{"a range counted in code units rather than characters does not fit", 20.5, true,
                   highlightAt(14, 0, 12), highlightAt(15, 0, 12)},
        LookupCase{"past the end: the last paragraph and its last segment", 500, true, {}, highlightAt(16, 0, 4)},
        LookupCase{"the same segment again", 1.5, true, highlightAt(10, 0, 10), highlightAt(10, 0, 10)},
        LookupCase{"a paused run (still playing) is looked up", 6, true, {}, highlightAt(11, 0, 12)}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return "case" + std::to_string(info.index); });

// The highlight passed in is not empty, so the test shows that it is dropped and not carried over,
// even while playing.
TEST(PlaybackHighlightLookupEdges, anEmptyListHighlightsNothing) {
    EXPECT_EQ(nextPlaybackHighlight({}, 3, true, highlightAt(1, 0, 2)), PlaybackHighlight{});
}
