/*
 * Checks how a paragraph's segments are composed into one text with a link per segment, search
 * marks and a band over what is playing, and how link addresses carry a start time. Ranges in the
 * composed text are half-open and count characters as the reader sees them, so an emoji with a
 * skin tone is one. Links, marks and band must all fit the text as joined, which can be shorter
 * than its segments laid end to end.
 */
#include "ui/detail/TranscriptSegmentText.h"

#include "text/SearchTextQuery.h"
#include "ui/design/SegmentLink.h"
#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// A paragraph made of these timed lines, one second each, as the builder
// assembles it.
TranscriptParagraph segmentParagraph(const QStringList& texts) {
    QList<TimedParagraphLine> lines;
    for (qsizetype index = 0; index < texts.size(); ++index)
        lines.append({texts[index], double(index), double(index + 1)});
    return assembleTranscriptParagraph(0, lines, std::nullopt, 0);
}

// The same paragraph with its segments kept as given, empty ones too: the
// page can hand the view segments the builder would have left out.
TranscriptParagraph rawParagraph(const QStringList& texts) {
    TranscriptParagraph paragraph;
    // Ranges here count UTF-16 units and allow one place between segments whatever the joining
    // rules do. For "alpha", "" and "beta" they are 0 to 5, 6 to 6 and 7 to 11, while the composed
    // text is "alphabeta" with beta at 5 to 9.
    qsizetype at = 0;
    for (qsizetype index = 0; index < texts.size(); ++index) {
        const qsizetype length = texts[index].size();
        paragraph.originalSegments.append({texts[index], double(index), double(index + 1), {at, at + length}});
        at += length + 1;
    }
    return paragraph;
}

// The band over the paragraph's own composition.
std::optional<CharacterRange> bandOf(const TranscriptParagraph& paragraph, bool highlighted,
                                     std::optional<CharacterRange> playing) {
    // The spans come from a composition without a search, so the band is laid over the text as it
    // is joined.
    return segmentTextBand(paragraph, composeSegmentText(paragraph, {}).segmentSpans, highlighted, playing);
}

} // namespace

TEST(TranscriptSegmentText, joinsSegmentsAsTheTextRulesJoinLines) {
    struct Case {
        QStringList segments;
        QString joined;
    };
    // A space goes between Latin words and between Korean ones. None is added before a comma,
    // after an opening bracket or a full-width comma, between Chinese or Japanese segments, or
    // where one is already present.
    const Case cases[] = {
        {{u"Hello"_s, u"world."_s}, u"Hello world."_s},
        {{u"Hello"_s, u", again"_s}, u"Hello, again"_s},
        {{u"Call me ("_s, u"maybe)"_s}, u"Call me (maybe)"_s},
        {{u"你好"_s, u"世界"_s}, u"你好世界"_s},
        {{u"こんにちは"_s, u"世界"_s}, u"こんにちは世界"_s},
        {{u"안녕"_s, u"하세요"_s}, u"안녕 하세요"_s},
        {{u"Yes，"_s, u"indeed"_s}, u"Yes，indeed"_s},
        {{u"ends with space "_s, u"next"_s}, u"ends with space next"_s},
        {{u"one"_s}, u"one"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined.toStdString());
        const ComposedSegmentText composed = composeSegmentText(rawParagraph(c.segments), {});
        EXPECT_EQ(composed.text, c.joined);
    }
}

// Joined directly, alpha and beta would get a space; the empty segment between them suppresses it
// on both sides.
TEST(TranscriptSegmentText, anEmptySegmentGetsNoJoiningSpaceOnEitherSide) {
    const ComposedSegmentText composed =
        composeSegmentText(rawParagraph({u"alpha"_s, QString(), u"beta"_s}), {});
    EXPECT_EQ(composed.text, u"alphabeta"_s);
    // No link over nothing: the empty segment has none.
    ASSERT_EQ(composed.links.size(), 2);
    EXPECT_EQ(composed.links[0].range, (CharacterRange{0, 5}));
    EXPECT_EQ(composed.links[1].range, (CharacterRange{5, 9}));
}

TEST(TranscriptSegmentText, linksEverySegmentToItsStartButNotTheJoiningSpaces) {
    const ComposedSegmentText composed =
        composeSegmentText(segmentParagraph({u"One"_s, u"two"_s, u"👍🏽 three"_s}), {});
    ASSERT_EQ(composed.links.size(), 3);
    EXPECT_EQ(composed.links[0], (ComposedSegmentText::Link{{0, 3}, u"segment://0.0"_s}));
    EXPECT_EQ(composed.links[1], (ComposedSegmentText::Link{{4, 7}, u"segment://1.0"_s}));
    // The thumbs-up with its skin tone is one character.
    EXPECT_EQ(composed.links[2], (ComposedSegmentText::Link{{8, 15}, u"segment://2.0"_s}));
}

TEST(TranscriptSegmentText, bandRunsFromTheFirstToTheLastPlayingSegment) {
    const TranscriptParagraph paragraph = segmentParagraph({u"One"_s, u"two"_s, u"three"_s, u"four"_s});
    // "One two three four": two is [4, 7), three [8, 13).
    struct Case {
        const char* name;
        bool highlighted;
        std::optional<CharacterRange> playing;
        std::optional<CharacterRange> band;
    };
    // Playing 5 to 10 touches "two" and "three", and the band widens to both whole segments, 4 to
    // 13. The range 3 to 4 holds only the space after "One", so nothing is playing there.
    const Case cases[] = {
        {"two segments and the space between them", true, CharacterRange{5, 10}, CharacterRange{4, 13}},
        {"one segment", true, CharacterRange{0, 1}, CharacterRange{0, 3}},
        {"a range touching a segment's end only", true, CharacterRange{3, 4}, std::nullopt},
        {"not highlighted", false, CharacterRange{5, 10}, std::nullopt},
        {"no playing range", true, std::nullopt, std::nullopt},
        {"an empty playing range", true, CharacterRange{5, 5}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bandOf(paragraph, c.highlighted, c.playing), c.band);
    }
}

TEST(TranscriptSegmentText, aPlayingSegmentWithoutTextAloneGivesNoBand) {
    TranscriptParagraph paragraph = rawParagraph({u"alpha"_s, QString(), u"beta"_s});
    // Gives the empty segment a range that overlaps the playing one. It still covers no characters
    // in the composed text, so there is nothing to put a band over.
    paragraph.originalSegments[1].rangeInParagraph = {5, 6};
    EXPECT_EQ(bandOf(paragraph, true, CharacterRange{5, 6}), std::nullopt);
}

TEST(TranscriptSegmentText, marksWhatTheSearchFindsInEachSegmentAlone) {
    const TranscriptParagraph paragraph = segmentParagraph({u"👍🏽 Hello there"_s, u"world hello"_s});
    // "👍🏽 Hello there world hello": the emoji is one character.
    EXPECT_EQ(composeSegmentText(paragraph, u"hello"_s).searchMarks,
              (QList<CharacterRange>{{2, 7}, {20, 25}}));
    // "there world" spans two segments: no mark.
    EXPECT_TRUE(composeSegmentText(paragraph, u"there world"_s).searchMarks.isEmpty());
    EXPECT_TRUE(composeSegmentText(paragraph, QString()).searchMarks.isEmpty());
}

TEST(TranscriptSegmentText, searchMarksFollowTheirCharactersAcrossAMergedSeam) {
    // No space follows the bracket, and the second segment opens with a
    // combining accent, which joins the bracket: the joined text has one
    // character fewer than its segments.
    const TranscriptParagraph paragraph = rawParagraph({u"cafe ("_s, u"\u0301 au lait"_s});
    const ComposedSegmentText composed = composeSegmentText(paragraph, u"lait"_s);
    EXPECT_EQ(composed.text, u"cafe (\u0301 au lait"_s);
    // Within its own segment "lait" is at 5 to 9. Adding the 6 characters of "cafe (" would give
    // 11 to 15, one too far, because the accent has merged into the bracket.
    EXPECT_EQ(composed.searchMarks, (QList<CharacterRange>{{10, 14}}));
    EXPECT_EQ(composed.links.last().range.end, 14);
}

TEST(SegmentLink, readsBackTheTimeItWasWrittenWith) {
    // Exact equality is intended: the address must hold enough digits to give back the same
    // double, up to the largest one.
    for (const double seconds : {0.0, 12.5, 1e-05, 0.1, 3725.9, 86400.0, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(seconds);
        const QString address = segmentLinkAddress(seconds);
        EXPECT_EQ(segmentLinkTime(address), seconds) << address.toStdString();
    }
    EXPECT_EQ(segmentLinkAddress(12.5), u"segment://12.5"_s);
    EXPECT_EQ(segmentLinkAddress(0), u"segment://0.0"_s);
    EXPECT_EQ(segmentLinkAddress(1e-05), u"segment://1e-05"_s);
}

// Blanks, trailing characters, a comma, full-width digits, nan, inf and a scheme in another case
// are all refused and give no time, not zero.
TEST(SegmentLink, readsOnlyAWholeDecimalNumberAfterItsScheme) {
    const QString refused[] = {
        u"segment:// 12"_s, u"segment://12 "_s, u"segment://12x"_s, u"segment://\t12"_s, u"segment://\n12"_s,
        u"segment://"_s,    u"segment://nan"_s, u"segment://inf"_s, u"http://12"_s,      u"Segment://12"_s,
        u"segment:12"_s,    u"segment://1,5"_s, u"segment://１２"_s, u"segment://12/x"_s, QString(),
    };
    for (const QString& address : refused) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(segmentLinkTime(address), std::nullopt);
    }
    // Reading is wider than writing: the written form of 7 would end in ".0", yet the bare number
    // is accepted.
    EXPECT_EQ(segmentLinkTime(u"segment://7"_s), 7.0);
    EXPECT_EQ(segmentLinkTime(u"segment://1e-05"_s), 1e-05);
}
