/*
 * Checks the colour drawn behind search hits and how it is laid over a document that already
 * carries formatting. The second test first sets a link and the playing band, then marks the hits,
 * and finally reads every character's format back to see that only the background was added.
 * Ranges are half open and count positions in the text.
 */
#include "ui/design/SearchMarks.h"

#include "ui/design/DesignColors.h"
#include "ui/design/PlaybackBand.h"

#include <QColor>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <utility>

using namespace Qt::Literals::StringLiterals;

TEST(SearchMarks, theMarkIsTheAccentAtTheOpacityOfTheAppearance) {
    for (const auto& [dark, opacity] : {std::pair{false, 0.28}, std::pair{true, 0.35}}) {
        SCOPED_TRACE(dark);
        const QColor accent = colorToken(ColorToken::accent).resolved(dark);
        const QColor highlight = searchHighlightColor(dark);
        EXPECT_EQ(highlight.rgb(), accent.rgb());
        // The tolerance allows for rounding when QColor stores the opacity; a step of 1/255 is
        // about 0.004.
        EXPECT_NEAR(highlight.alphaF(), opacity, 0.005);
    }
}

// A mark only puts its colour behind the characters: a link, a colour or the
// playing band under it stays, and ranges the document cannot hold are
// skipped.
TEST(SearchMarks, aMarkSetsOnlyTheBackgroundOfItsCharacters) {
    QTextDocument document;
    document.setPlainText(u"one two three"_s);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(u"segment://1.5"_s);
    QTextCursor cursor(&document);
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(link);
    // The band runs from "two" to the end of the text, so it overlaps both the link (4 to 7) and
    // the hit marked below (5 to 10).
    markPlaybackBand(document, CodeUnitRange{4, 13}, Qt::darkGreen, false);

    const QColor mark = searchHighlightColor(false);
    // Only {5, 10} takes effect. {12, 40} runs past the 13 characters and is skipped whole rather
    // than cut, so position 12 stays unmarked, and {-1, 2} likewise leaves 0 and 1 alone.
    markSearchHighlights(document, {{5, 10}, {12, 40}, {-1, 2}, {3, 3}}, mark);
    for (int position = 0; position < 13; ++position) {
        SCOPED_TRACE(position);
        QTextCursor at(&document);
        // charFormat() describes the character before the cursor, hence one past the position
        // under test.
        at.setPosition(position + 1);
        const QTextCharFormat format = at.charFormat();
        const bool marked = position >= 5 && position < 10;
        EXPECT_EQ(format.hasProperty(QTextFormat::BackgroundBrush), marked);
        if (marked) {
            EXPECT_EQ(format.background().color(), mark);
        }
        EXPECT_EQ(format.anchorHref(), position >= 4 && position < 7 ? u"segment://1.5"_s : QString());
        EXPECT_EQ(PlaybackBandAttribute::isSet(format), position >= 4);
        if (position >= 4) {
            EXPECT_EQ(format.foreground().color(), QColor(Qt::darkGreen));
        }
    }
}
