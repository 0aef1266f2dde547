#include "ui/hud/LiveTextLayout.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

// The blank between the settled and the changing words: between two words
// and before an opening mark, never before closing punctuation, around white
// space or in scripts written without blanks; an empty side joins nothing.
TEST(LiveTextLayout, separatorJoinsWordsButNotPunctuationOrNoSpaceScripts) {
    struct Case {
        const char16_t* confirmed;
        const char16_t* tentative;
        const char16_t* separator;
        const char16_t* shownTentative;
    };
    const Case cases[] = {
        {u"Hello", u"world", u" ", u"world"},
        {u"Hello", u", world", u"", u", world"},
        {u"Hello", u".", u"", u"."},
        {u"Hello", u"(world)", u" ", u"(world)"},
        {u"Hello", u"\u201Cworld\u201D", u" ", u"\u201Cworld\u201D"},
        {u"Hello", u"\u00ABmonde\u00BB", u" ", u"\u00ABmonde\u00BB"},
        {u"Hello", u"[1]", u" ", u"[1]"},
        {u"\u4F60\u597D", u"\u4E16\u754C", u"", u"\u4E16\u754C"},
        {u"Hello", u"\u4E16\u754C", u"", u"\u4E16\u754C"},
        {u"\u3053\u3093\u306B\u3061\u306F", u"\u30BB\u30AB\u30A4", u"", u"\u30BB\u30AB\u30A4"},
        {u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", u"\u0E04\u0E23\u0E31\u0E1A", u"", u"\u0E04\u0E23\u0E31\u0E1A"},
        {u"\uFF21", u"world", u"", u"world"},
        {u"Hello ", u"  world", u"", u"world"},
        {u"Hello", u" world", u"", u" world"},
        {u"Hello\n", u"world", u"", u"world"},
        {u"", u"world", u"", u"world"},
        {u"Hello", u"", u"", u""},
        // An accented last letter is one character: a blank still follows.
        {u"caf\u0065\u0301", u"noir", u" ", u"noir"},
    };
    for (const Case& c : cases) {
        const QString confirmed = QString::fromUtf16(c.confirmed);
        const QString tentative = QString::fromUtf16(c.tentative);
        SCOPED_TRACE((confirmed + u'|' + tentative).toStdString());
        const ComposedLiveText composed = composedLiveText(confirmed, tentative);
        EXPECT_EQ(composed.confirmed, confirmed);
        EXPECT_EQ(composed.separator, QString::fromUtf16(c.separator));
        EXPECT_EQ(composed.tentative, QString::fromUtf16(c.shownTentative));
        EXPECT_EQ(needsLiveTextSeparator(confirmed, tentative), !composed.separator.isEmpty());
    }
    EXPECT_EQ(composedLiveText(u"Hello "_s, u"  world"_s).plainText(), u"Hello world"_s);
}

TEST(LiveTextLayout, noSpaceScriptsAreTheirRangesOnly) {
    const std::pair<char32_t, bool> cases[] = {
        {0x0E00, true},  {0x0EFF, true},  {0x0DFF, false}, {0x0F00, false}, {0x1000, true},
        {0x109F, true},  {0x10A0, false}, {0x3000, true},  {0x30FF, true},  {0x3100, false},
        {0x3400, true},  {0x4DBF, true},  {0x4DC0, false}, {0x4E00, true},  {0x9FFF, true},
        {0xF900, true},  {0xFAFF, true},  {0xFF00, true},  {0xFFEF, true},  {0xFFF0, false},
        {U'a', false},   {0x20000, false},
    };
    for (const auto& [point, noSpace] : cases)
        EXPECT_EQ(isNoSpaceScriptCharacter(point), noSpace) << std::hex << static_cast<quint32>(point);
}

// The kit's 13 px font, its line spacing rounded up once.
TEST(LiveTextLayout, lineHeightIsTheFontsLineSpacingRoundedUp) {
    QFont font;
    font.setPixelSize(13);
    const double expected = std::ceil(QFontMetricsF(font).lineSpacing());
    EXPECT_EQ(liveTextLineHeight(), expected);
    EXPECT_EQ(liveTextLineHeight(), std::floor(liveTextLineHeight()));
    EXPECT_GE(liveTextLineHeight(), 13);
}

// One to five lines of a 16 px line height: the count from the measured
// height, three lines in view at most, the viewport with its top zone from
// three lines on, the text moved up so its newest lines show, and the fade
// from four lines on.
TEST(LiveTextLayout, oneToFiveLinesKeepTheNewestInViewAndFadeTheOldest) {
    constexpr double L = 16;
    const auto heightOf = [](int lines) { return lines * L + 3.5 * (lines - 1); };
    struct Case {
        double height;
        LiveTextViewport viewport;
    };
    const Case cases[] = {
        {0, {1, 1, 16, 16, 16, 0, 13, false}},
        {-4, {1, 1, 16, 16, 16, 0, 13, false}},
        {heightOf(1), {1, 1, 16, 16, 16, 0, 13, false}},
        {heightOf(2), {2, 2, 35.5, 35.5, 35.5, 0, 13, false}},
        {heightOf(3), {3, 3, 55, 68, 55, 13, 0, false}},
        {heightOf(4), {4, 3, 55, 68, 74.5, 68 - 74.5, 0, true}},
        {heightOf(5), {5, 3, 55, 68, 94, 68 - 94, 0, true}},
        // A measure a little off a whole line rounds to the nearest count.
        {heightOf(2) + 9, {2, 2, 35.5, 35.5, 44.5, -9, 13, false}},
        {heightOf(2) + 10, {3, 3, 55, 68, 45.5, 68 - 45.5, 0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const LiveTextViewport viewport = liveTextViewport(c.height, L);
        EXPECT_EQ(viewport, c.viewport);
        EXPECT_EQ(liveTextLineCount(c.height, L), c.viewport.lineCount);
        // The block is the top zone and the lines in view high, whatever the count.
        EXPECT_EQ(viewport.topPadding + viewport.viewportHeight, 13 + viewport.linesHeight);
    }
}

// The fade's distances as shares of the viewport, none past its end, and a
// last opaque stop at the bottom; a viewport of a point or less takes the
// distances as they are, capped at 1.
TEST(LiveTextLayout, fadeStopsScaleToTheViewport) {
    const QList<LiveTextFadeStop> tall = liveTextFadeStops(60);
    const QList<LiveTextFadeStop> expected{{0, 0},          {4.0 / 60, 0},    {9.5 / 60, 0.07}, {16.0 / 60, 0.35},
                                           {25.5 / 60, 0.85}, {30.0 / 60, 1.0}, {1, 1}};
    ASSERT_EQ(tall.size(), expected.size());
    for (qsizetype i = 0; i < tall.size(); ++i) {
        EXPECT_DOUBLE_EQ(tall[i].location, expected[i].location) << i;
        EXPECT_EQ(tall[i].opacity, expected[i].opacity) << i;
    }
    const QList<LiveTextFadeStop> shallow = liveTextFadeStops(20);
    EXPECT_EQ(shallow[5].location, 1.0) << "30 px lies past a 20 px viewport";
    EXPECT_EQ(shallow[4].location, 1.0);
    EXPECT_DOUBLE_EQ(shallow[3].location, 0.8);
    const QList<LiveTextFadeStop> tiny = liveTextFadeStops(1);
    EXPECT_EQ(tiny[0].location, 0);
    EXPECT_EQ(tiny[1].location, 1.0);
}

TEST(LiveTextLayout, rememberedHeightIsKeptUntilReset) {
    setRememberedLiveTextHeight(74.5);
    EXPECT_EQ(rememberedLiveTextHeight(), 74.5);
    setRememberedLiveTextHeight(std::nan(""));
    EXPECT_EQ(rememberedLiveTextHeight(), 0);
    setRememberedLiveTextHeight(0);
}
