#pragma once

#include "ui/aichat/MarkdownInlineParser.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// A stretch of rendered characters with one presentation: its font size in
// the design's points (which the program draws as pixels), its weight (QFont's scale: 400 regular, 600 semibold, 700 bold),
// and the link it opens when clicked, if any.
struct SimpleMarkdownRun {
    int start = 0;
    int length = 0;
    double pointSize = 0;
    int weight = 400;
    bool monospace = false;
    bool italic = false;
    bool strikethrough = false;
    QString link;

    bool operator==(const SimpleMarkdownRun&) const = default;
};

// A reply as it is shown: its characters, which are also what is copied and
// read out, and runs that cover them in order.
struct SimpleMarkdownRendering {
    QString text;
    std::vector<SimpleMarkdownRun> runs;

    bool operator==(const SimpleMarkdownRendering&) const = default;
};

// One link of a rendering: where its characters lie and what it opens.
// Neighbouring runs of one link (a link with a bold word) are one link.
struct SimpleMarkdownLink {
    int start = 0;
    int length = 0;
    QString href;
    QString text;

    bool operator==(const SimpleMarkdownLink&) const = default;
};

// The rendering's links in reading order, for the keyboard and the screen
// reader.
std::vector<SimpleMarkdownLink> simpleMarkdownLinks(const SimpleMarkdownRendering& rendering);

struct MarkdownListItem {
    // Nesting level: two columns of leading indentation per level.
    int indent = 0;
    // "•" for a bullet item, the item's number and "." for a numbered one.
    QString marker;
    // The rest of the line after the marker and its space, untrimmed.
    QString text;

    bool operator==(const MarkdownListItem&) const = default;
};

struct MarkdownHeading {
    int level = 1;
    QString text;

    bool operator==(const MarkdownHeading&) const = default;
};

// One block of a reply. A paragraph's and a code block's `text` are their
// lines joined by line feeds; a heading has its `level` and `text`; a list
// group its `items`.
struct MarkdownBlock {
    enum class Kind { paragraph, listGroup, heading, codeBlock };
    Kind kind = Kind::paragraph;
    QString text;
    int level = 0;
    std::vector<MarkdownListItem> items;

    bool operator==(const MarkdownBlock&) const = default;
};

// The inline readings of a reply's last rendering, by block text: a reply
// that grows at its end reads only its changed blocks again. Holds only what
// the last rendering used.
class MarkdownInlineCache {
public:
    MarkdownInlineCache();
    ~MarkdownInlineCache();
    MarkdownInlineCache(const MarkdownInlineCache&) = delete;
    MarkdownInlineCache& operator=(const MarkdownInlineCache&) = delete;

    // The reading of `source`, from the last rendering when it had one;
    // valid until the next call.
    const std::optional<MarkdownInlineText>& read(const QString& source);
    // Drops what the rendering just finished did not use.
    void endRendering();

private:
    QHash<QString, std::optional<MarkdownInlineText>> m_last;
    QHash<QString, std::optional<MarkdownInlineText>> m_current;
};

// The light Markdown of the language model's replies: paragraphs, bullet and
// numbered lists with nesting, three levels of headings and fenced code,
// recognised line by line, with inline emphasis, strong emphasis, code,
// strikethrough and links read by MarkdownInlineParser. A block whose inline
// text cannot be read shows as it was written; its neighbours are not
// affected. Pure functions of their input.
class SimpleMarkdownText {
public:
    // Paragraphs and list items take `basePointSize`, as does the text
    // around them; headings and code blocks have sizes of their own.
    static SimpleMarkdownRendering render(const QString& markdown, double basePointSize);
    // The same, reusing the inline readings `cache` kept from the last call.
    static SimpleMarkdownRendering render(const QString& markdown, double basePointSize, MarkdownInlineCache& cache);
    // The rendered characters alone, for copies and for the screen reader.
    static QString plainText(const QString& markdown);

    static std::vector<MarkdownBlock> parseBlocks(const QString& markdown);
    static std::optional<MarkdownHeading> parseHeading(QStringView line);
    static std::optional<MarkdownListItem> parseListItem(QStringView line);

    static constexpr double kCodeBlockPointSize = 12;
    static constexpr int kRegularWeight = 400;
    static constexpr int kSemiboldWeight = 600;
    static constexpr int kBoldWeight = 700;
    // The sizes of headings of levels 1, 2 and 3.
    static double headingPointSize(int level);

private:
    static SimpleMarkdownRendering renderWith(const QString& markdown, double basePointSize,
                                              MarkdownInlineCache* cache);
};
