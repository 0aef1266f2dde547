#include "ui/aichat/SimpleMarkdownText.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using BlockKind = MarkdownBlock::Kind;

const QString kBulletMarker = QString(QChar(0x2022));

MarkdownBlock paragraphBlock(const QString& text) {
    return MarkdownBlock{BlockKind::paragraph, text, 0, {}};
}
MarkdownBlock headingBlock(int level, const QString& text) {
    return MarkdownBlock{BlockKind::heading, text, level, {}};
}
MarkdownBlock codeBlock(const QString& text) {
    return MarkdownBlock{BlockKind::codeBlock, text, 0, {}};
}
MarkdownBlock listBlock(std::vector<MarkdownListItem> items) {
    return MarkdownBlock{BlockKind::listGroup, {}, 0, std::move(items)};
}
MarkdownListItem bulletItem(const QString& text, int indent = 0) {
    return MarkdownListItem{indent, kBulletMarker, text};
}

QString describedMarkdown(const std::vector<MarkdownBlock>& blocks) {
    QStringList out;
    for (const MarkdownBlock& block : blocks) {
        switch (block.kind) {
        case BlockKind::paragraph:
            out.append(u"paragraph("_s + block.text + u')');
            break;
        case BlockKind::heading:
            out.append(u"heading"_s + QString::number(block.level) + u'(' + block.text + u')');
            break;
        case BlockKind::codeBlock:
            out.append(u"code("_s + block.text + u')');
            break;
        case BlockKind::listGroup: {
            QStringList items;
            for (const MarkdownListItem& item : block.items)
                items.append(QString::number(item.indent) + u' ' + item.marker + u'|' + item.text);
            out.append(u"list("_s + items.join(u", "_s) + u')');
            break;
        }
        }
    }
    return out.join(u" "_s);
}

// Each run as its characters followed by "{size,weight}" and the flags that
// are set: mono, italic, strike, and "->destination" for a link.
QString describedMarkdown(const SimpleMarkdownRendering& rendering) {
    QString out;
    for (const SimpleMarkdownRun& run : rendering.runs) {
        out += rendering.text.sliced(run.start, run.length) + u'{' + QString::number(run.pointSize) + u',' +
               QString::number(run.weight);
        if (run.monospace)
            out += u",mono"_s;
        if (run.italic)
            out += u",italic"_s;
        if (run.strikethrough)
            out += u",strike"_s;
        if (!run.link.isEmpty())
            out += u"->"_s + run.link;
        out += u'}';
    }
    return out;
}

} // namespace

TEST(SimpleMarkdownText, readsHeadingsOnlyFromOneToThreeMarksAndASpace) {
    struct Case {
        QString line;
        std::optional<MarkdownHeading> expected;
    };
    const Case cases[] = {
        {u"# One"_s, MarkdownHeading{1, u"One"_s}},
        {u"## Two"_s, MarkdownHeading{2, u"Two"_s}},
        {u"### Three  "_s, MarkdownHeading{3, u"Three  "_s}},
        {u"##  Spaced"_s, MarkdownHeading{2, u" Spaced"_s}},
        {u"# "_s, MarkdownHeading{1, u""_s}},
        {u"#### Four"_s, std::nullopt},
        {u"#word"_s, std::nullopt},
        {u"#"_s, std::nullopt},
        {u" # Indented"_s, std::nullopt},
        {u"#\tTab"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(SimpleMarkdownText::parseHeading(c.line), c.expected);
    }
}

TEST(SimpleMarkdownText, readsListItemsWithTheirIndentMarkerAndText) {
    struct Case {
        QString line;
        std::optional<MarkdownListItem> expected;
    };
    const Case cases[] = {
        {u"- item"_s, bulletItem(u"item"_s)},
        {u"* item"_s, bulletItem(u"item"_s)},
        {u"- "_s, bulletItem(u""_s)},
        {u"-  two spaces "_s, bulletItem(u" two spaces "_s)},
        {u"-"_s, std::nullopt},
        {u"-word"_s, std::nullopt},
        {u"*emphasis*"_s, std::nullopt},
        {u"+ plus"_s, std::nullopt},
        {u" - one space"_s, bulletItem(u"one space"_s, 0)},
        {u"  - two spaces"_s, bulletItem(u"two spaces"_s, 1)},
        {u"   - three spaces"_s, bulletItem(u"three spaces"_s, 1)},
        {u"    - four spaces"_s, bulletItem(u"four spaces"_s, 2)},
        {u"\t- tab"_s, bulletItem(u"tab"_s, 2)},
        {u" \t- space and tab"_s, bulletItem(u"space and tab"_s, 2)},
        {u"   "_s, std::nullopt},
        {u"12. Twelve"_s, MarkdownListItem{0, u"12."_s, u"Twelve"_s}},
        {u"3. "_s, MarkdownListItem{0, u"3."_s, u""_s}},
        {u"  7. seven"_s, MarkdownListItem{1, u"7."_s, u"seven"_s}},
        {u"١٢. Arabic-Indic"_s, MarkdownListItem{0, u"١٢."_s, u"Arabic-Indic"_s}},
        {u"½. half"_s, MarkdownListItem{0, u"½."_s, u"half"_s}},
        {u"3."_s, std::nullopt},
        {u"3.x"_s, std::nullopt},
        {u"3) x"_s, std::nullopt},
        {u"12"_s, std::nullopt},
        {u". x"_s, std::nullopt},
        {u"a. x"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(SimpleMarkdownText::parseListItem(c.line), c.expected);
    }
}

TEST(SimpleMarkdownText, splitsTextIntoBlocksLineByLine) {
    struct Case {
        QString markdown;
        std::vector<MarkdownBlock> expected;
    };
    const Case cases[] = {
        {u""_s, {}},
        {u"\n\n  \n\t\n\u00A0"_s, {}},
        {u"one\ntwo"_s, {paragraphBlock(u"one\ntwo"_s)}},
        {u"one\n\n\ntwo"_s, {paragraphBlock(u"one"_s), paragraphBlock(u"two"_s)}},
        {u"  indented  \n\tline"_s, {paragraphBlock(u"  indented  \n\tline"_s)}},
        // Fences.
        {u"```"_s, {codeBlock(u""_s)}},
        {u"text\n```"_s, {paragraphBlock(u"text"_s), codeBlock(u""_s)}},
        {u"```\nlet x = 1\n"_s, {codeBlock(u"let x = 1\n"_s)}},
        {u"```\na\n\n# b\n- c"_s, {codeBlock(u"a\n\n# b\n- c"_s)}},
        {u"```swift\nlet x\n```"_s, {codeBlock(u"let x"_s)}},
        {u"```\na\n``` and more\nb"_s, {codeBlock(u"a"_s), paragraphBlock(u"b"_s)}},
        {u"  ```\na"_s, {paragraphBlock(u"  ```\na"_s)}},
        {u"``\na"_s, {paragraphBlock(u"``\na"_s)}},
        {u"```\n  # x\n- y\n* z\n```"_s, {codeBlock(u"  # x\n- y\n* z"_s)}},
        {u"para\n```\ncode\n```\nafter"_s, {paragraphBlock(u"para"_s), codeBlock(u"code"_s), paragraphBlock(u"after"_s)}},
        // Headings.
        {u"# Title\nBody"_s, {headingBlock(1, u"Title"_s), paragraphBlock(u"Body"_s)}},
        {u"Body\n## Sub"_s, {paragraphBlock(u"Body"_s), headingBlock(2, u"Sub"_s)}},
        {u"#### Four\n#word\n # Indented"_s, {paragraphBlock(u"#### Four\n#word\n # Indented"_s)}},
        {u"## **Bold** title"_s, {headingBlock(2, u"**Bold** title"_s)}},
        // Lists.
        {u"- "_s, {listBlock({bulletItem(u""_s)})}},
        {u"-\n-word\n*emphasis*"_s, {paragraphBlock(u"-\n-word\n*emphasis*"_s)}},
        {u"Text\n- item"_s, {paragraphBlock(u"Text"_s), listBlock({bulletItem(u"item"_s)})}},
        {u"- item\nText"_s, {listBlock({bulletItem(u"item"_s)}), paragraphBlock(u"Text"_s)}},
        {u"- a\n  - b\n1. c"_s,
         {listBlock({bulletItem(u"a"_s), bulletItem(u"b"_s, 1), MarkdownListItem{0, u"1."_s, u"c"_s}})}},
        {u"- a\n\n- b"_s, {listBlock({bulletItem(u"a"_s)}), listBlock({bulletItem(u"b"_s)})}},
        {u"- a\n# H\n- b"_s, {listBlock({bulletItem(u"a"_s)}), headingBlock(1, u"H"_s), listBlock({bulletItem(u"b"_s)})}},
        {u"- a\n```\nx\n```"_s, {listBlock({bulletItem(u"a"_s)}), codeBlock(u"x"_s)}},
        {u"3.\n3.x\n3) x"_s, {paragraphBlock(u"3.\n3.x\n3) x"_s)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown.toStdString());
        const std::vector<MarkdownBlock> blocks = SimpleMarkdownText::parseBlocks(c.markdown);
        EXPECT_EQ(describedMarkdown(blocks), describedMarkdown(c.expected));
        EXPECT_EQ(blocks, c.expected);
    }
}

// The characters that are shown, copied and read out: blocks apart by one
// empty line, list lines with their indent and marker, code as written.
TEST(SimpleMarkdownText, rendersTheCharactersOfEachBlock) {
    struct Case {
        QString markdown;
        QString expected;
    };
    const Case cases[] = {
        {u""_s, u""_s},
        {u"\n \n\t"_s, u""_s},
        {u"# Title\nBody *x* and **y**"_s, u"Title\n\nBody x and y"_s},
        {u"one\ntwo"_s, u"one\ntwo"_s},
        {u"- a\n  - b\n    - c\n\t- d\n12. e"_s, u"• a\n    • b\n        • c\n        • d\n12. e"_s},
        {u"-  spaced"_s, u"•  spaced"_s},
        {u"```\n**raw** `x`\n  - y\n```"_s, u"**raw** `x`\n  - y"_s},
        {u"para\n```"_s, u"para\n\n"_s},
        {u"Text\n- item\nText"_s, u"Text\n\n• item\n\nText"_s},
        {u"[site](https://example.com) and ~~old~~"_s, u"site and old"_s},
        {u"<img src=\"https://x.y/i.png\"> <b>b</b>"_s, u"<img src=\"https://x.y/i.png\"> <b>b</b>"_s},
        {u"[ok](https://a.b)\n\n# [bad](<a b>)\n\n- *fine* [x](<y z>)\n- *fine*"_s,
         u"ok\n\n[bad](<a b>)\n\n• *fine* [x](<y z>)\n• fine"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown.toStdString());
        EXPECT_EQ(SimpleMarkdownText::render(c.markdown, 13).text, c.expected);
        EXPECT_EQ(SimpleMarkdownText::plainText(c.markdown), c.expected);
    }
}

// Headings and code blocks keep their own sizes whatever the view's size;
// paragraphs and list items take the view's. Strong emphasis stays bolder
// than a heading's semibold; a block that cannot be read shows raw in its
// own block's font while its neighbours render.
TEST(SimpleMarkdownText, givesEachRunItsSizeWeightAndStyle) {
    struct Case {
        QString markdown;
        double base;
        QString expected;
    };
    const Case cases[] = {
        {u"# a\n## b\n### c\nd"_s, 13,
         u"a{19,600}\n\n{13,400}b{17,600}\n\n{13,400}c{15,600}\n\n"
         u"d{13,400}"_s},
        {u"# a\n## b\n### c\nd"_s, 9,
         u"a{19,600}\n\n{9,400}b{17,600}\n\n{9,400}c{15,600}\n\n"
         u"d{9,400}"_s},
        {u"## **Bold** title"_s, 13, u"Bold{17,700} title{17,600}"_s},
        {u"# *it* `c`"_s, 13, u"it{19,600,italic} {19,600}c{19,600,mono}"_s},
        {u"```\n  x *y*\n```"_s, 20, u"  x *y*{12,400,mono}"_s},
        {u"Use `ls` ~~now~~ *[here](https://e.com)*"_s, 11,
         u"Use {11,400}ls{11,400,mono} {11,400}now{11,400,strike} {11,400}"
         u"here{11,400,italic->https://e.com}"_s},
        {u"- *a*\n  1. b"_s, 13, u"• {13,400}a{13,400,italic}\n    1. b{13,400}"_s},
        {u"*x*\n\n## [bad](<a b>)\n\n**y**"_s, 13,
         u"x{13,400,italic}\n\n{13,400}[bad](<a b>){17,600}\n\n{13,400}y{13,700}"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown.toStdString());
        const SimpleMarkdownRendering rendering = SimpleMarkdownText::render(c.markdown, c.base);
        EXPECT_EQ(describedMarkdown(rendering), c.expected);
        int next = 0;
        for (const SimpleMarkdownRun& run : rendering.runs) {
            EXPECT_EQ(run.start, next);
            next += run.length;
        }
        EXPECT_EQ(next, rendering.text.size());
    }
}

// A link's runs (a bold word inside it) make one link; two links side by
// side with other addresses stay two.
TEST(SimpleMarkdownText, givesEachLinkOnceWithItsCharactersAndAddress) {
    const SimpleMarkdownRendering shown = SimpleMarkdownText::render(
        u"See [the **new** notes](https://example.com/a)[here](https://example.com/b) and *[mail](mailto:a@example.com)*."_s,
        14);
    const std::vector<SimpleMarkdownLink> links = simpleMarkdownLinks(shown);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].text, u"the new notes"_s);
    EXPECT_EQ(links[0].href, u"https://example.com/a"_s);
    EXPECT_EQ(links[0].start, int(shown.text.indexOf(u"the new"_s)));
    EXPECT_EQ(links[1].text, u"here"_s);
    EXPECT_EQ(links[1].start, links[0].start + links[0].length);
    EXPECT_EQ(links[2].text, u"mail"_s);
    EXPECT_EQ(links[2].href, u"mailto:a@example.com"_s);
    EXPECT_TRUE(simpleMarkdownLinks(SimpleMarkdownText::render(u"No links here."_s, 14)).empty());
}
