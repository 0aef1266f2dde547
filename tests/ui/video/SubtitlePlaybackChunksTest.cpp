/*
 * Checks how a cue's text is cut into short chunks and which chunk shows at a given time. Display
 * width decides the cuts, the cue's span is shared equally between its chunks, and the last test
 * joins both with the timeline and the chunk map.
 */
#include "ui/video/SubtitlePlaybackChunks.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

TEST(SubtitlePlaybackChunks, measuresWideCharactersDouble) {
    // Width is counted per user-perceived character, not per code unit: 1, or 2 if the character
    // holds a scalar from U+2E80 up. The thumb with its skin tone is therefore 2, not 4. CR LF is
    // one character, but LF CR is two.
    const QList<std::pair<QString, int>> cases = {
        {u"abc"_s, 3},
        {u"中文"_s, 4},
        {u"a中b"_s, 4},
        {u"\u2E7F"_s, 1},
        {u"\u2E80"_s, 2},
        {u"e\u0301"_s, 1},                // e and a combining acute: one character
        {u"👍🏽"_s, 2},                     // one cluster of two scalars above the line
        {u"🇫🇷"_s, 2},
        {u"a\r\nb"_s, 3},                 // CR LF is one character
        {u"a\n\rb"_s, 4},
        {u"\u00ff\u0301"_s, 1},
        {QString(), 0},
    };
    for (const auto& [text, width] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(subtitleDisplayWidth(text), width);
    }
    EXPECT_TRUE(containsWideScalar(u"e\u3000"_s));
    EXPECT_FALSE(containsWideScalar(u"é"_s));
}

TEST(SubtitlePlaybackChunks, cutsTextsToTheWidth) {
    const QString seventy(70, u'x');
    const QString chinese = QString(40, QChar(0x4E2D));
    struct Case {
        const char* name;
        QString text;
        int limit;
        QStringList expected;
    };
    // Forty Chinese characters are 80 wide, so a limit of 64 takes 32 and leaves 8. A limit of 3
    // is raised to 8, and "aaaa bbbb" at 9 no longer fits. The remainder of a split word is packed
    // like a word of its own: "y" and "ab" share a chunk.
    const QList<Case> cases = {
        {"fits: blank runs collapsed", u"  Hello \t\n  world  "_s, 64, {u"Hello world"_s}},
        {"a long word in pieces of the limit", seventy, 64, {QString(64, u'x'), QString(6, u'x')}},
        {"wide characters: at most half the limit", chinese, 64, {QString(32, QChar(0x4E2D)), QString(8, QChar(0x4E2D))}},
        {"words packed greedily", u"aaaa bbbb cccc"_s, 9, {u"aaaa bbbb"_s, u"cccc"_s}},
        {"a small limit counts as 8", u"aaaa bbbb cccc"_s, 3, {u"aaaa"_s, u"bbbb"_s, u"cccc"_s}},
        {"a long word after a short one starts its own chunk", u"ab "_s + QString(10, u'y'), 9,
         {u"ab"_s, QString(9, u'y'), u"y"_s}},
        {"a piece joins the chunk before it when it fits", QString(10, u'y') + u" ab"_s, 9,
         {QString(9, u'y'), u"y ab"_s}},
        {"empty", QString(), 64, {}},
        {"blank", u" \n\t "_s, 64, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makePlaybackChunks(c.text, c.limit), c.expected);
    }
    EXPECT_EQ(splitPlaybackWord(u"abc"_s, 3), QStringList{u"abc"_s});
    // The minimum of 8 does not apply here; a limit of 3 is taken as given and holds "a" (1) and
    // one wide character (2).
    EXPECT_EQ(splitPlaybackWord(u"a中中"_s, 3), (QStringList{u"a中"_s, u"中"_s}));
    EXPECT_EQ(splitPlaybackWord(u"中a中"_s, 2), (QStringList{u"中"_s, u"a"_s, u"中"_s}));
}

TEST(SubtitlePlaybackChunks, sharesTheCueSpanBetweenItsChunks) {
    const EditableSubtitleSegment cue{QUuid::createUuid(), u"whole"_s, 0, 9};
    const QStringList chunks = {u"one"_s, u"two"_s, u"three"_s};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Nine seconds over three chunks give 3 s each, and a boundary belongs to the later chunk.
    // Times outside the cue are held to the first or last chunk, and NaN gives the first.
    const QList<std::pair<double, QString>> cases = {
        {-1, u"one"_s}, {0, u"one"_s}, {2.99, u"one"_s}, {3, u"two"_s}, {5.9, u"two"_s},
        {6, u"three"_s}, {9, u"three"_s}, {20, u"three"_s}, {nan, u"one"_s},
    };
    for (const auto& [t, expected] : cases) {
        SCOPED_TRACE(t);
        EXPECT_EQ(playbackChunk(chunks, cue, t), expected);
    }
    // Without chunks the cue's whole text is shown.
    EXPECT_EQ(playbackChunk({}, cue, 4), u"whole"_s);
    EXPECT_EQ(playbackChunk({u"only"_s}, cue, 8), u"only"_s);
    // A cue of zero length has no span to share out and shows its first chunk.
    const EditableSubtitleSegment instant{QUuid::createUuid(), u"x"_s, 5, 5};
    EXPECT_EQ(playbackChunk(chunks, instant, 5), u"one"_s);
}

TEST(SubtitlePlaybackChunks, showsTheChunkOfTheCueAtTheTime) {
    const QList<EditableSubtitleSegment> cues = {
        {QUuid::createUuid(), u"first second"_s, 0, 9},
        {QUuid::createUuid(), u"   "_s, 10, 12},
        {QUuid::createUuid(), u"unmapped"_s, 12, 14},
    };
    const auto timeline = EditableSubtitleTimeline::build(cues);
    SubtitlePlaybackChunkMap map = makePlaybackChunkMap(cues);
    // Two chunks over 9 s change at 4.5, so 1 and 5 fall on either side.
    map[cues[0].id] = {u"first"_s, u"second"_s};
    map.remove(cues[2].id);
    EXPECT_EQ(subtitleText(1, cues, timeline, map), u"first"_s);
    EXPECT_EQ(subtitleText(5, cues, timeline, map), u"second"_s);
    // The cue's end is outside it and the next one starts at 10, so there is no text, which
    // differs from a blank text.
    EXPECT_EQ(subtitleText(9, cues, timeline, map), std::nullopt);
    // Blank text yields no chunks, and the cue missing from the map has none either; both fall
    // back to the cue's own text.
    EXPECT_EQ(subtitleText(11, cues, timeline, map), u"   "_s);
    EXPECT_EQ(subtitleText(13, cues, timeline, map), u"unmapped"_s);
    EXPECT_EQ(makePlaybackChunkMap(cues).value(cues[2].id), QStringList{u"unmapped"_s});
}
