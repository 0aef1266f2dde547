/*
 * Checks IcuRegex through tables of patterns and texts with known results. IcuRegex::compile is
 * the way in: it returns an optional, empty for a pattern ICU rejects, and searching and replacing
 * are done on the object inside. The two escaping calls are static and prepare text before it
 * enters a pattern or a replacement.
 */
#include "text/IcuRegex.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// ICU's dialect, not Qt's: \w takes letters of every script, and patterns
// the text rules quote work as written.
TEST(IcuRegex, matchesAndReplacesInIcusDialect) {
    struct Case {
        QString pattern;
        QString text;
        QString replacement;
        qsizetype count;
        QString replaced;
    };
    // The back-reference takes the repeated phrase into one match, and "$1" puts a single copy
    // back. In the bracket case both parts become a space next to one already there, hence two
    // spaces on either side of "ok".
    const Case cases[] = {
        {u"\\w+"_s, u"héllo wörld 你好"_s, u"x"_s, 3, u"x x x"_s},
        {u"(thank you)\\s+\\1"_s, u"thank you thank you so"_s, u"$1"_s, 1, u"thank you so"_s},
        {u"[一-鿿]"_s, u"a中b文"_s, u""_s, 2, u"ab"_s},
        {u"\\([^)\\n]*\\)"_s, u"(music) ok (x)"_s, u" "_s, 2, u"  ok  "_s},
        {u"z"_s, u""_s, u"y"_s, 0, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        const std::optional<IcuRegex> regex = IcuRegex::compile(c.pattern);
        // An ASSERT because the lines below dereference the optional, which must not happen when
        // it is empty.
        ASSERT_TRUE(regex);
        EXPECT_EQ(regex->countMatches(c.text), c.count);
        EXPECT_EQ(regex->contains(c.text), c.count > 0);
        EXPECT_EQ(regex->replaceAll(c.text, c.replacement), c.replaced);
    }
}

TEST(IcuRegex, reportsMatchesWithTheirGroupsInUtf16Positions) {
    const std::optional<IcuRegex> regex = IcuRegex::compile(u"(a)|(😀)"_s);
    ASSERT_TRUE(regex);
    const QList<IcuRegex::Match> found = regex->matches(u"😀a"_s);
    ASSERT_EQ(found.size(), 2);
    // The emoji is a surrogate pair, so it has length 2 and "a" starts at 2. The inner list holds
    // the capture groups without the whole match; a group that took no part stays in place as {-1,
    // 0}.
    EXPECT_EQ(found[0], (IcuRegex::Match{0, 2, {{-1, 0}, {0, 2}}}));
    EXPECT_EQ(found[1], (IcuRegex::Match{2, 1, {{2, 1}, {-1, 0}}}));
}

TEST(IcuRegex, refusesPatternsIcuCannotCompile) {
    EXPECT_FALSE(IcuRegex::compile(u"(unclosed"_s));
    EXPECT_FALSE(IcuRegex::compile(u"[z-a]"_s));
}

TEST(IcuRegex, honoursItsFlags) {
    // The lines come in pairs with the same pattern and text, so the flag alone accounts for the
    // different result.
    EXPECT_FALSE(IcuRegex::compile(u"élan"_s)->contains(u"ÉLAN"_s));
    EXPECT_TRUE(IcuRegex::compile(u"élan"_s, IcuRegex::caseInsensitive)->contains(u"ÉLAN"_s));
    EXPECT_FALSE(IcuRegex::compile(u"^b"_s)->contains(u"a\nb"_s));
    EXPECT_TRUE(IcuRegex::compile(u"^b"_s, IcuRegex::multiline)->contains(u"a\nb"_s));
    EXPECT_FALSE(IcuRegex::compile(u"a.b"_s)->contains(u"a\nb"_s));
    EXPECT_TRUE(IcuRegex::compile(u"a.b"_s, IcuRegex::dotMatchesAll)->contains(u"a\nb"_s));
}

// Text that enters a pattern or a replacement is taken literally, a "\E"
// or a "$1" in it included.
TEST(IcuRegex, escapedTextMatchesAndInsertsLiterally) {
    const QString literals[] = {u"a.b*c"_s, u"\\Q(x)\\E [y]"_s, u"$1 + {2}?"_s, u"^|$"_s, u"ünïcode 字"_s};
    for (const QString& literal : literals) {
        SCOPED_TRACE(literal.toStdString());
        const std::optional<IcuRegex> regex = IcuRegex::compile(IcuRegex::escaped(literal));
        ASSERT_TRUE(regex);
        const QString text = u"<"_s + literal + u">"_s;
        const QList<IcuRegex::Match> found = regex->matches(text);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].start, 1);
        EXPECT_EQ(found[0].length, literal.size());
        // The literal is inserted twice so that the result differs from the input; a replacement
        // that did nothing would otherwise pass.
        EXPECT_EQ(regex->replaceAll(text, IcuRegex::escapedReplacement(literal + literal)),
                  u"<"_s + literal + literal + u">"_s);
    }
}

// A match must begin at the position; the text before it still counts for
// a lookbehind.
TEST(IcuRegex, matchesAtAGivenPositionOnly) {
    struct Case {
        QString pattern;
        QString text;
        qsizetype position;
        std::optional<qsizetype> length;
    };
    // In "um ,, so" the match from 2 is the space and two commas, length 3. In "um x,, so" the
    // commas further on must not be found. An empty match gives 0, which is not the same as no
    // match, and positions outside the text give nullopt.
    const Case cases[] = {
        {u"[ \\t]*,+"_s, u"um ,, so"_s, 2, 3},
        {u"[ \\t]*,+"_s, u"um x,, so"_s, 2, std::nullopt},
        {u"(?<=m)x"_s, u"mx"_s, 1, 1},
        {u"(?<=m)x"_s, u"nx"_s, 1, std::nullopt},
        {u"a*"_s, u"bbb"_s, 3, 0},
        {u"a"_s, u"a"_s, 2, std::nullopt},
        {u"a"_s, u"a"_s, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString() + " at " + std::to_string(c.position));
        EXPECT_EQ(IcuRegex::compile(c.pattern)->matchLengthAt(c.text, c.position), c.length);
    }
}
