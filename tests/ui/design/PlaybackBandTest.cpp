/*
 * Lays out real text documents in a fixed font and width, marks a span of code units as the
 * playing words, and checks both the character formats that marking leaves behind and the
 * rectangles computed from the finished layout. The geometric checks build a BandDocument, mark it
 * and then ask for the pieces with the same line gap the document was built with. Expected edges
 * come from the document's own QTextLine values, so they hold for whatever metrics the font has.
 * Marked characters are read back one code unit at a time and compared with the run the range
 * should cover.
 */
#include "ui/design/PlaybackBand.h"

#include "core/GraphemeClusters.h"
#include "ui/design/DesignColors.h"

#include <QFont>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Must wrap into at least three lines at the default width of 220, because the two-line test needs
// a first and a second line with more text after them.
const QString kBandParagraph =
    u"The meeting starts at nine and we will review the release notes, then plan Thursday and the budget."_s;

// A transcript laid out as the transcript view lays it out: plain text, a
// fixed width, the line gap between its lines.
struct BandDocument {
    // The line distance is a property of text blocks, so it is merged over the whole document
    // after the text is set and the blocks exist. A gap of 7 then puts 7 points between the lines
    // of a wrapped paragraph.
    BandDocument(const QString& text, double lineGap, double width = 220, int pixelSize = 14) {
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(pixelSize);
        document.setDefaultFont(font);
        document.setPlainText(text);
        document.setTextWidth(width);
        QTextBlockFormat gap;
        gap.setLineHeight(lineGap, QTextBlockFormat::LineDistanceHeight);
        QTextCursor cursor(&document);
        cursor.select(QTextCursor::Document);
        cursor.mergeBlockFormat(gap);
        layOut();
    }

    // Asking for the size makes Qt finish the layout, so that line positions read afterwards are
    // up to date.
    void layOut() { document.size(); }

    // Changed character formats invalidate the layout, so it is redone here before a test reads
    // lines or asks for the pieces.
    void mark(std::optional<CodeUnitRange> range, const QColor& defaultColor = Qt::black, bool dark = false) {
        markPlaybackBand(document, range, defaultColor, dark);
        layOut();
    }

    // QTextLine coordinates are relative to their block's layout, whose own position includes the
    // document margin. Tests add originX() or use lineTop() to get the document coordinates that
    // the pieces are given in.
    const QTextLayout& firstLayout() const { return *document.firstBlock().layout(); }
    double originX() const { return firstLayout().position().x(); }
    double lineTop(const QTextLine& line) const { return firstLayout().position().y() + line.y(); }

    QTextDocument document;
};

// The line gap is not part of this height; the tests add it separately.
double lineHeightOf(const QTextLine& line) {
    return line.ascent() + line.descent();
}

// charFormat() describes the character before the cursor, so the cursor goes one past the wanted
// position: character 0 is read from position 1. The const_cast is there because QTextCursor takes
// a non-const document; nothing is changed through it.
QTextCharFormat formatOfCharacter(const QTextDocument& document, qsizetype position) {
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(static_cast<int>(position + 1));
    return cursor.charFormat();
}

// The code units of the document that carry the band.
QList<qsizetype> markedPositions(const QTextDocument& document) {
    QList<qsizetype> positions;
    // characterCount() includes the closing paragraph separator, which is no code unit of the
    // text: five characters give 6, and i runs from 0 to 4.
    for (qsizetype i = 0; i < document.characterCount() - 1; ++i) {
        if (PlaybackBandAttribute::isSet(formatOfCharacter(document, i)))
            positions.append(i);
    }
    return positions;
}

// Half open like CodeUnitRange: 1 and 5 give 1, 2, 3, 4, and equal bounds give an empty list.
QList<qsizetype> positionsFrom(qsizetype from, qsizetype to) {
    QList<qsizetype> positions;
    for (qsizetype i = from; i < to; ++i)
        positions.append(i);
    return positions;
}

} // namespace

TEST(PlaybackBand, aRangeOverTwoLinesGivesOnePiecePerLineThreePointsPastTheWords) {
    BandDocument band(kBandParagraph, 7);
    const QTextLayout& layout = band.firstLayout();
    ASSERT_GE(layout.lineCount(), 3);
    const QTextLine first = layout.lineAt(0);
    const QTextLine second = layout.lineAt(1);
    // From the middle of the first line to the middle of the second, so the range has one end
    // inside each line and crosses a single wrap.
    const qsizetype from = first.textStart() + first.textLength() / 2;
    const qsizetype to = second.textStart() + second.textLength() / 2;
    band.mark(CodeUnitRange{from, to});

    const QList<QRectF> pieces = playbackBandRects(band.document, 7);
    ASSERT_EQ(pieces.size(), 2);
    // The range goes on past the wrap, so the first piece reaches the end of its line rather than
    // the end of the range.
    const double firstEnd = first.cursorToX(first.textStart() + first.textLength());
    EXPECT_NEAR(pieces[0].left(), band.originX() + first.cursorToX(static_cast<int>(from)) - 3, 1e-9);
    EXPECT_NEAR(pieces[0].right(), band.originX() + firstEnd + 3, 1e-9);
    EXPECT_NEAR(pieces[1].left(), band.originX() + second.cursorToX(second.textStart()) - 3, 1e-9);
    EXPECT_NEAR(pieces[1].right(), band.originX() + second.cursorToX(static_cast<int>(to)) + 3, 1e-9);
    // The line box plus half the gap of 7 on each side, less 1.5 at each edge.
    EXPECT_NEAR(pieces[0].top(), band.lineTop(first) - 3.5 + 1.5, 1e-9);
    // A gap of 7 less twice 1.5 makes the piece 4 points higher than the line box.
    EXPECT_NEAR(pieces[0].height(), lineHeightOf(first) + 7 - 3, 1e-9);
    EXPECT_NEAR(pieces[1].top(), band.lineTop(second) - 3.5 + 1.5, 1e-9);
    // With half the gap on each side the two pieces would meet exactly; the 1.5 taken off at each
    // edge is what keeps them apart.
    EXPECT_LT(pieces[0].bottom(), pieces[1].top());
}

// The limit applies to the width of the run before the 3 points are added at each side. Measured
// afterwards, even a run of no width would be 6 points wide and would be drawn.
TEST(PlaybackBand, aRunOfHalfAPointOrLessDrawsNoPiece) {
    struct Case {
        const char* name;
        QString text;
        CodeUnitRange range;
        qsizetype pieces;
    };
    // The first two ranges cover one code unit that advances nothing: the zero-width space, and
    // the accent inside the cluster that begins at 1. Range {3, 4} of "alpha" is the h alone,
    // narrow but well over the limit.
    const Case cases[] = {
        {"zero-width space", u"ab\u200Bcd"_s, {2, 3}, 0},
        {"combining mark alone", u"ae\u0301c"_s, {2, 3}, 0},
        {"one narrow letter", u"alpha"_s, {3, 4}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BandDocument band(c.text, 7);
        band.mark(c.range);
        EXPECT_EQ(playbackBandRects(band.document, 7).size(), c.pieces);
    }
}

// A negative gap counts as zero here: the expected top has no half gap in it, and the height is
// the line box less 1.5 at each edge.
TEST(PlaybackBand, aNegativeLineGapLeavesTheLineBoxLessTheInsetsAndAtLeastOnePointHigh) {
    BandDocument band(u"alpha beta"_s, -4);
    band.mark(CodeUnitRange{0, 5});
    const QTextLine line = band.firstLayout().lineAt(0);
    const QList<QRectF> pieces = playbackBandRects(band.document, -4);
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_NEAR(pieces[0].top(), band.lineTop(line) + 1.5, 1e-9);
    EXPECT_NEAR(pieces[0].height(), lineHeightOf(line) - 3, 1e-9);

    // A one-pixel font makes the line box so low that taking off 3 points leaves less than one,
    // which brings the minimum height into play.
    BandDocument tiny(u"alpha beta"_s, -4, 220, 1);
    tiny.mark(CodeUnitRange{0, 10});
    const QList<QRectF> tinyPieces = playbackBandRects(tiny.document, -4);
    ASSERT_EQ(tinyPieces.size(), 1);
    // Checks the setup itself: with a line box of 4 points or more, the height of 1 below would
    // not come from the minimum.
    ASSERT_LT(lineHeightOf(tiny.firstLayout().lineAt(0)) - 3, 1);
    EXPECT_EQ(tinyPieces[0].height(), 1);
}

// toHtml() writes out the character formats along with the text, so an equal string shows that
// marking left no trace.
TEST(PlaybackBand, noRangeOrAnEmptyRangeLeavesTheTextUnchanged) {
    BandDocument band(kBandParagraph, 7);
    const QString before = band.document.toHtml();
    band.mark(std::nullopt);
    EXPECT_EQ(band.document.toHtml(), before);
    band.mark(CodeUnitRange{12, 12});
    EXPECT_EQ(band.document.toHtml(), before);
    // The paragraph is about a hundred characters long, so this range lies wholly past its end.
    band.mark(CodeUnitRange{500, 600});
    EXPECT_EQ(band.document.toHtml(), before);
    EXPECT_TRUE(playbackBandRects(band.document, 7).isEmpty());
}

// In the light look the playing words keep the colour of the range's first
// run (the text's own colour when that run has none); in the dark look they
// take the accent.
TEST(PlaybackBand, theRangeTakesItsFirstRunsColourInTheLightLookAndTheAccentInTheDark) {
    const QColor red(200, 0, 0);
    const QColor blue(0, 0, 200);
    const QColor textColour(30, 30, 30);
    struct Case {
        const char* name;
        bool dark;
        CodeUnitRange range;
        QColor expected;
    };
    const Case cases[] = {
        {"light, first run coloured", false, {2, 8}, red},
        {"dark, first run coloured", true, {2, 8}, colorToken(ColorToken::accent).dark},
        {"light, first run plain", false, {11, 16}, textColour},
        {"dark, first run plain", true, {11, 16}, colorToken(ColorToken::accent).dark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BandDocument band(u"alpha beta gamma"_s, 7);
        QTextCursor cursor(&band.document);
        QTextCharFormat colour;
        // Colours "alpha" (0 to 5) red and "beta" (6 to 10) blue, and leaves the spaces and
        // "gamma" plain. Range {2, 8} therefore starts in red, crosses an uncoloured space and
        // ends in blue, yet all six characters must come out in one colour.
        cursor.setPosition(0);
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        colour.setForeground(red);
        cursor.mergeCharFormat(colour);
        cursor.setPosition(6);
        cursor.setPosition(10, QTextCursor::KeepAnchor);
        colour.setForeground(blue);
        cursor.mergeCharFormat(colour);

        band.mark(c.range, textColour, c.dark);
        for (qsizetype i = c.range.from; i < c.range.to; ++i)
            EXPECT_EQ(formatOfCharacter(band.document, i).foreground().color(), c.expected) << "at " << i;
        // The whole list is compared, so a marked neighbour fails the test just as a gap inside
        // the range does.
        EXPECT_EQ(markedPositions(band.document), positionsFrom(c.range.from, c.range.to));
    }
}

TEST(PlaybackBand, aRangeInCharactersLandsOnTheirCodeUnits) {
    // a, thumbs up with a skin tone (four code units), b, e with a combining
    // acute (two), c.
    const QString text = u"a\U0001F44D\U0001F3FDbe\u0301c"_s;
    // The five characters begin at code units 0, 1, 5, 6 and 8, and the text ends at 9.
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
    struct Case {
        PlaybackRange range;
        std::optional<CodeUnitRange> expected;
    };
    // Character range {3, 4} is the accented e, code units 6 to 8. Bounds outside the text are cut
    // to it: {4, 10} keeps only the last character and {-3, 1} only the first. An empty, reversed
    // or wholly outside range gives no value rather than an empty range.
    const Case cases[] = {
        {{1, 2}, CodeUnitRange{1, 5}},
        {{3, 4}, CodeUnitRange{6, 8}},
        {{1, 4}, CodeUnitRange{1, 8}},
        {{4, 10}, CodeUnitRange{8, 9}},
        {{-3, 1}, CodeUnitRange{0, 1}},
        {{2, 2}, std::nullopt},
        {{3, 1}, std::nullopt},
        {{6, 9}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.start << "..." << c.range.end);
        EXPECT_EQ(playbackRangeInCodeUnits(boundaries, c.range), c.expected);
    }

    BandDocument band(text, 7);
    // Takes a character range all the way through conversion and marking: the four code units of
    // the emoji carry the band together, so no surrogate pair is split.
    band.mark(playbackRangeInCodeUnits(boundaries, {1, 2}));
    EXPECT_EQ(markedPositions(band.document), positionsFrom(1, 5));
    EXPECT_EQ(playbackBandRects(band.document, 7).size(), 1);
}
