#include "ui/aichat/MarkdownInlineParser.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The runs as one readable line: plain characters as they are, styled ones
// as "[flags:characters]" with e(mphasis), s(trong), c(ode), x (struck
// through) and "=destination" for a link.
QString describedInline(const MarkdownInlineText& text) {
    QString out;
    for (const MarkdownInlineRun& run : text.runs) {
        const QString characters = text.text.sliced(run.start, run.length);
        QString flags;
        if (run.emphasis)
            flags += u'e';
        if (run.strong)
            flags += u's';
        if (run.code)
            flags += u'c';
        if (run.strikethrough)
            flags += u'x';
        if (!run.link.isEmpty())
            flags += u'=' + run.link;
        out += flags.isEmpty() ? characters : u'[' + flags + u':' + characters + u']';
    }
    return out;
}

struct InlineCase {
    QString source;
    QString expected;
};

void expectInlineDescribed(const InlineCase& c) {
    SCOPED_TRACE(c.source.toStdString());
    const std::optional<MarkdownInlineText> parsed = MarkdownInlineParser::parse(c.source);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(describedInline(*parsed), c.expected);
    // The runs cover the characters in order, each unlike the one before.
    int next = 0;
    for (size_t at = 0; at < parsed->runs.size(); ++at) {
        const MarkdownInlineRun& run = parsed->runs[at];
        EXPECT_EQ(run.start, next);
        EXPECT_GT(run.length, 0);
        next = run.start + run.length;
        if (at > 0) {
            MarkdownInlineRun previous = parsed->runs[at - 1];
            previous.start = run.start;
            previous.length = run.length;
            EXPECT_FALSE(previous == run);
        }
    }
    EXPECT_EQ(next, parsed->text.size());
}

} // namespace

// Delimiter runs open and close by CommonMark's flanking rules, inner pairs
// match first and the rule of three keeps runs that can both open and close
// apart.
TEST(MarkdownInlineParser, matchesEmphasisAsCommonMarkDoes) {
    const InlineCase cases[] = {
        {u"*a*"_s, u"[e:a]"_s},
        {u"_a_"_s, u"[e:a]"_s},
        {u"**a**"_s, u"[s:a]"_s},
        {u"__a__"_s, u"[s:a]"_s},
        {u"***a***"_s, u"[es:a]"_s},
        {u"a*b*c"_s, u"a[e:b]c"_s},
        {u"snake_case_name"_s, u"snake_case_name"_s},
        {u"* a *"_s, u"* a *"_s},
        {u"a ** b ** c"_s, u"a ** b ** c"_s},
        {u"*a **b** c*"_s, u"[e:a ][es:b][e: c]"_s},
        {u"**a*"_s, u"*[e:a]"_s},
        {u"*a**"_s, u"[e:a]*"_s},
        {u"*foo**bar**baz*"_s, u"[e:foo][es:bar][e:baz]"_s},
        {u"*foo**bar*"_s, u"[e:foo**bar]"_s},
        {u"*(a)*"_s, u"[e:(a)]"_s},
        {u"*a_"_s, u"*a_"_s},
        {u"**a\nb**"_s, u"[s:a\nb]"_s},
        {u"~~gone~~ left"_s, u"[x:gone] left"_s},
        {u"~about~ 5"_s, u"~about~ 5"_s},
        {u"~~~a~~~"_s, u"~~~a~~~"_s},
        {u"**~~both~~**"_s, u"[sx:both]"_s},
        {u"*é*"_s, u"[e:é]"_s},
    };
    for (const InlineCase& c : cases)
        expectInlineDescribed(c);
}

// Code spans bind before everything else and keep what is inside them.
TEST(MarkdownInlineParser, readsCodeSpansLiterally) {
    const InlineCase cases[] = {
        {u"`code`"_s, u"[c:code]"_s},
        {u"`*not* [a](https://x.y)`"_s, u"[c:*not* [a](https://x.y)]"_s},
        {u"`` a`b ``"_s, u"[c:a`b]"_s},
        {u"`a\nb`"_s, u"[c:a b]"_s},
        {u"`  `"_s, u"[c:  ]"_s},
        {u"`unclosed *x*"_s, u"`unclosed [e:x]"_s},
        {u"``a`"_s, u"``a`"_s},
        {u"*a `*` b*"_s, u"[e:a ][ec:*][e: b]"_s},
        {u"\\`not code`"_s, u"`not code`"_s},
    };
    for (const InlineCase& c : cases)
        expectInlineDescribed(c);
}

// Links carry their destination; brackets that form none stay text, links
// hold no links, emphasis does not reach across a link's edge and an image
// shows its description without anything being loaded.
TEST(MarkdownInlineParser, readsLinksAndLeavesOtherBracketsAsText) {
    const InlineCase cases[] = {
        {u"[site](https://example.com)"_s, u"[=https://example.com:site]"_s},
        {u"[**b** c](https://e.com/p?q=1 \"title\")"_s, u"[s=https://e.com/p?q=1:b][=https://e.com/p?q=1: c]"_s},
        {u"[a](<https://e.com/a%20b>)"_s, u"[=https://e.com/a%20b:a]"_s},
        {u"[a](https://e.com/(x))"_s, u"[=https://e.com/(x):a]"_s},
        {u"[a](b c)"_s, u"[a](b c)"_s},
        {u"[a] (https://e.com)"_s, u"[a] (https://e.com)"_s},
        {u"[a]"_s, u"[a]"_s},
        {u"a]b"_s, u"a]b"_s},
        {u"[a](https://e.com/\\))"_s, u"[=https://e.com/):a]"_s},
        {u"[a]()"_s, u"a"_s},
        {u"[a [b](https://x.y)](https://z.w)"_s, u"[a [=https://x.y:b]](https://z.w)"_s},
        {u"*[a*](https://x.y)"_s, u"*[=https://x.y:a*]"_s},
        {u"*[a](https://x.y)*"_s, u"[e=https://x.y:a]"_s},
        {u"![alt *x*](https://x.y/i.png)"_s, u"alt [e:x]"_s},
        {u"[![logo](https://x.y/i.png)](https://x.y)"_s, u"[=https://x.y:logo]"_s},
        {u"<https://example.com/a>"_s, u"[=https://example.com/a:https://example.com/a]"_s},
        {u"[日本](https://例え.jp/パス)"_s, u"[=https://例え.jp/パス:日本]"_s},
    };
    for (const InlineCase& c : cases)
        expectInlineDescribed(c);
}

// A reply is text: HTML, block syntax, spaces and line feeds stay as they
// are; escapes and character references give their characters.
TEST(MarkdownInlineParser, keepsMarkupWhitespaceAndBlockSyntaxAsText) {
    const InlineCase cases[] = {
        {u"<img src=\"https://x.y/i.png\"> and <b>b</b>"_s, u"<img src=\"https://x.y/i.png\"> and <b>b</b>"_s},
        {u"<script>alert(1)</script>"_s, u"<script>alert(1)</script>"_s},
        {u"# not a heading\n- not an item\n> not a quote"_s, u"# not a heading\n- not an item\n> not a quote"_s},
        {u"  two  spaces  \nnext"_s, u"  two  spaces  \nnext"_s},
        {u"\\*not\\* \\[x\\] \\a"_s, u"*not* [x] \\a"_s},
        {u"hard\\\nbreak"_s, u"hard\nbreak"_s},
        {u"&amp; &lt;b&gt; &#35; &#x41; &bogus; &#0; & a"_s, u"& <b> # A &bogus; \uFFFD & a"_s},
        {u""_s, u""_s},
    };
    for (const InlineCase& c : cases)
        expectInlineDescribed(c);
}

// What can be read only by repairing it is refused, not guessed at.
TEST(MarkdownInlineParser, refusesTextItCouldOnlyRepair) {
    const QString refused[] = {
        u"[a](<b c>)"_s,
        u"before [a](http://%zz) after"_s,
        u"x"_s + QChar(0) + u"y"_s,
        u"lone "_s + QChar(0xD800) + u" high"_s,
        u"lone "_s + QChar(0xDC00) + u" low"_s,
    };
    for (const QString& source : refused) {
        SCOPED_TRACE(source.toStdString());
        EXPECT_FALSE(MarkdownInlineParser::parse(source).has_value());
    }
    // A pair of surrogates is one character, whatever flanks it.
    const std::optional<MarkdownInlineText> emoji = MarkdownInlineParser::parse(u"*😀*"_s);
    ASSERT_TRUE(emoji.has_value());
    EXPECT_EQ(describedInline(*emoji), u"[e:😀]"_s);
}

// Many delimiters and brackets that never close read in one pass, every
// one kept as text.
TEST(MarkdownInlineParser, keepsEveryUnmatchedDelimiter) {
    QString source = u"``` "_s;
    for (int at = 0; at < 700; ++at)
        source += u"**a [ _b "_s;
    const std::optional<MarkdownInlineText> parsed = MarkdownInlineParser::parse(source);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->text, source);
    EXPECT_EQ(parsed->runs.size(), 1u);
}
