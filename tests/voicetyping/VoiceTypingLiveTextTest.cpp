/*
 * Checks the text rules behind the live preview and the object that publishes its two texts. The
 * rule tests run tables of inputs through free functions that clip, strip and sanitize. The last
 * two tests drive a VoiceTypingLiveText through update() and clear(), with signal counts showing
 * when a change is announced. The final one ties both halves together: published texts are clipped
 * with a separate limit for each part.
 */
#include "voicetyping/VoiceTypingLiveText.h"

#include "voicetyping/LivePreviewTextRules.h"

#include "support/PrintTo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// `count` copies of "x" with the given texts put in at character offsets.
QString lettersWith(qsizetype count, std::initializer_list<std::pair<qsizetype, QChar>> marks = {}) {
    // Offsets must be below `count`: assigning through an index replaces a character and never
    // lengthens the string.
    QString text(count, u'x');
    for (const auto& [at, character] : marks)
        text[at] = character;
    return text;
}

} // namespace

// 700 characters clipped to 600 begin at character 100 unless a blank or line
// feed lies within the first 149 characters after it.
TEST(LivePreviewTextRules, clipsLongTextsToTheirTailPreferringAWordStart) {
    struct Case {
        const char* name;
        QString text;
        qsizetype limit;
        QString expected;
    };
    const QString plain = lettersWith(700);
    // The cut is at 100, so this blank sits at index 249 and moves the start just behind it, to
    // 250. One place further, at 250, it is out of reach and the text starts at 100 in mid-word.
    const QString blankAt149 = lettersWith(700, {{100 + 149, u' '}});
    const QString blankAt150 = lettersWith(700, {{100 + 150, u' '}});
    // A break on the very first kept character counts too: the result starts at 101, not at 121
    // behind the later blank.
    const QString lineFeedFirst = lettersWith(700, {{100, u'\n'}, {120, u' '}});
    const QString blankBeforeCut = lettersWith(700, {{99, u' '}});
    // 500 characters clipped to 400 are also cut at 100, but the search reaches only a quarter of
    // the limit, 400 / 4 = 100 characters. Offset 99 is the last one inside it and gives a start
    // of 200; offset 100 is ignored.
    const QString tentative = lettersWith(500, {{100 + 99, u' '}});
    const QString tentativeLate = lettersWith(500, {{100 + 100, u' '}});
    const Case cases[] = {
        {"short text unchanged", u"hello world"_s, 600, u"hello world"_s},
        {"exactly the limit", lettersWith(600, {{10, u' '}}), 600, lettersWith(600, {{10, u' '}})},
        {"no blank", plain, 600, plain.sliced(100)},
        {"blank at 149", blankAt149, 600, blankAt149.sliced(250)},
        {"blank at 150", blankAt150, 600, blankAt150.sliced(100)},
        {"first break wins", lineFeedFirst, 600, lineFeedFirst.sliced(101)},
        {"blank before the cut is not looked at", blankBeforeCut, 600, blankBeforeCut.sliced(100)},
        {"tentative quarter is 100", tentative, 400, tentative.sliced(200)},
        {"tentative blank at 100", tentativeLate, 400, tentativeLate.sliced(100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clipLiveTextTail(c.text, c.limit), c.expected);
    }
}

// A limit counts user-perceived characters, not UTF-16 units.
TEST(LivePreviewTextRules, clipsByCharacters) {
    // A letter and its combining accent are two UTF-16 units but one character, so five of them,
    // ten units, fit a limit of 5.
    const QString accented = u"e\u0301"_s;
    QString text;
    for (int i = 0; i < 5; ++i)
        text += accented;
    EXPECT_EQ(clipLiveTextTail(text, 5), text);
    // Each emoji is a surrogate pair. Counting units would keep just one of them for a limit of 2.
    EXPECT_EQ(clipLiveTextTail(u"😀😀😀"_s, 2), u"😀😀"_s);
    EXPECT_EQ(clipLiveTextTail(text, 3), accented + accented + accented);
}

TEST(LivePreviewTextRules, stripsEveryTrailingEllipsisWithTheBlanksBeforeIt) {
    struct Case {
        QString text;
        QString expected;
    };
    // Only the single character … is stripped, not three dots. Spaces and tabs before it go with
    // it, while a line feed stays. In the last row the combining accent joins the ellipsis into
    // another character, so nothing is removed.
    const Case cases[] = {
        {u"so far …"_s, u"so far"_s},
        {u"so far……"_s, u"so far"_s},
        {u"so far \t… …"_s, u"so far"_s},
        {u"…"_s, u""_s},
        {u"  still here"_s, u"  still here"_s},
        {u" two lines\n…"_s, u"two lines\n"_s},
        {u"three dots..."_s, u"three dots..."_s},
        {u"in the middle … of it"_s, u"in the middle … of it"_s},
        {u"not alone…\u0301"_s, u"not alone…\u0301"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(stripTrailingEllipsis(c.text), c.expected);
    }
}

TEST(LivePreviewTextRules, sanitizesPreviewResults) {
    struct Case {
        QString result;
        QString shown;
    };
    // Leading dots and blanks go, and inner runs of white space, U+2028 included, become one
    // space. A result without a letter or digit shows nothing. Engine messages are dropped too,
    // but matched narrowly: "Errors happen" and the lower-case "no speech detected" are kept as
    // speech.
    const Case cases[] = {
        {u"  ..hello\n\nworld"_s, u"hello world"_s},
        {u" . . hi there "_s, u"hi there"_s},
        {u"\tline one \r\n  line two\u2028three"_s, u"line one line two three"_s},
        {u"..."_s, u""_s},
        {u"   "_s, u""_s},
        {u"— ?!"_s, u""_s},
        {u"42"_s, u"42"_s},
        {u"日本語"_s, u"日本語"_s},
        {u"No speech detected"_s, u""_s},
        {u"  No speech detected \n"_s, u""_s},
        {u"Error: the engine stopped"_s, u""_s},
        {u"Failed to transcribe"_s, u""_s},
        {u"Errors happen"_s, u"Errors happen"_s},
        {u"no speech detected"_s, u"no speech detected"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.toStdString());
        EXPECT_EQ(sanitizePreviewText(c.result), c.shown);
    }
}

TEST(VoiceTypingLiveText, becomesActiveWithTheFirstTextAndStaysSoUntilCleared) {
    VoiceTypingLiveText text;
    // A spy counts from its construction on, so all three exist before the first update.
    QSignalSpy confirmed(&text, &VoiceTypingLiveText::confirmedChanged);
    QSignalSpy tentative(&text, &VoiceTypingLiveText::tentativeChanged);
    QSignalSpy active(&text, &VoiceTypingLiveText::isActiveChanged);

    text.update({}, {});
    EXPECT_FALSE(text.isActive());
    EXPECT_EQ(active.count(), 0);

    text.update({}, u"hel"_s);
    EXPECT_TRUE(text.isActive());
    EXPECT_EQ(text.tentative(), u"hel"_s);
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(confirmed.count(), 0);
    EXPECT_EQ(tentative.count(), 1);

    // An equal text is not announced again.
    text.update({}, u"hel"_s);
    EXPECT_EQ(tentative.count(), 1);

    // One update moves the words from tentative to confirmed. Both texts change, so each signal
    // fires once more.
    text.update(u"hello"_s, {});
    EXPECT_EQ(text.confirmed(), u"hello"_s);
    EXPECT_EQ(text.tentative(), u""_s);
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_EQ(tentative.count(), 2);

    // Empty texts do not end the activity once it has begun; that takes clear().
    text.update({}, {});
    EXPECT_TRUE(text.isActive());
    EXPECT_EQ(text.confirmed(), u""_s);

    text.clear();
    EXPECT_FALSE(text.isActive());
    EXPECT_EQ(active.count(), 2);
    // Counts only grow, so an unchanged sum proves that the second clear() emitted none of the
    // three signals.
    const qsizetype before = confirmed.count() + tentative.count() + active.count();
    text.clear();
    EXPECT_EQ(confirmed.count() + tentative.count() + active.count(), before);
}

TEST(VoiceTypingLiveText, publishesAtMost600ConfirmedAnd400TentativeCharacters) {
    VoiceTypingLiveText text;
    // Without a blank the start cannot move to a word: 1000 - 600 = 400 for the confirmed text and
    // 1000 - 400 = 600 for the tentative one.
    const QString long1000 = lettersWith(1000);
    text.update(long1000, long1000);
    EXPECT_EQ(text.confirmed(), long1000.sliced(400));
    EXPECT_EQ(text.tentative(), long1000.sliced(600));
}
