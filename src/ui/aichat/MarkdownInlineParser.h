#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// A stretch of inline-read text whose characters share their styling.
struct MarkdownInlineRun {
    int start = 0;
    int length = 0;
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    bool strikethrough = false;
    // The destination of the link the characters show; empty outside links.
    QString link;

    bool operator==(const MarkdownInlineRun&) const = default;
};

// The characters a stretch of inline Markdown shows, with runs that cover them
// in order, each differing from the one before it.
struct MarkdownInlineText {
    QString text;
    std::vector<MarkdownInlineRun> runs;

    bool operator==(const MarkdownInlineText&) const = default;
};

// Reads the inline Markdown of one block as CommonMark does for emphasis,
// strong emphasis, code spans, links and autolinks, with strikethrough
// between "~~" pairs: backslash escapes and character references are
// resolved, every space and line feed stays, block syntax and HTML stay
// literal text and nothing is ever loaded. Nothing when the text can be read
// only by repairing it: a NUL or an unpaired surrogate, or a link whose
// destination is no address. Pure and reentrant.
class MarkdownInlineParser {
public:
    static std::optional<MarkdownInlineText> parse(QStringView source);
};
