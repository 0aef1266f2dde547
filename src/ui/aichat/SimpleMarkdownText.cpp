/*
 * Turns a reply's Markdown into shown characters and styled runs in two passes: parseBlocks sorts
 * the lines into blocks, then renderWith walks the blocks and feeds a RenderingBuilder. The text
 * of paragraphs, headings and list items goes through MarkdownInlineParser, directly or by way of
 * a MarkdownInlineCache that carries readings from one rendering to the next. Characters and runs
 * are added together in RenderingBuilder::append, so the runs cover the text without gaps. A
 * rendering that uses the cache has to end with endRendering, or readings of earlier texts would
 * pile up.
 */
#include "ui/aichat/SimpleMarkdownText.h"

#include "ui/aichat/MarkdownInlineParser.h"

#include <QChar>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

// File-local names live apart from those of the files batched with this one.
namespace {
namespace simplemarkdown {

constexpr QChar kBullet = QChar(0x2022);

// The rest of the line is not looked at, so an opening line with a language name counts and the
// name is lost. A fence indented by even one space does not count.
bool isFenceLine(QStringView line) {
    return line.startsWith(u"```");
}

// Spaces, tabs and the other horizontal whitespace; a line of nothing else
// is blank.
bool isHorizontalWhitespace(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// An empty line is blank too, since all_of holds for an empty range.
bool isBlank(QStringView line) {
    return std::all_of(line.cbegin(), line.cend(), isHorizontalWhitespace);
}

// Builds the rendered characters and merges a run into the one before it
// when both look the same, so the runs stay few however a reply is split.
class RenderingBuilder {
public:
    RenderingBuilder(double basePointSize, MarkdownInlineCache* cache) : m_base(basePointSize), m_cache(cache) {}

    SimpleMarkdownRun style(double pointSize, int weight) const {
        SimpleMarkdownRun run;
        run.pointSize = pointSize;
        run.weight = weight;
        return run;
    }
    SimpleMarkdownRun plain() const { return style(m_base, SimpleMarkdownText::kRegularWeight); }

    // Sets the run's start and length itself, in UTF-16 code units, so callers pass only the
    // style. Empty text adds nothing, which keeps runs of length zero out of the result.
    void append(const QString& text, SimpleMarkdownRun run) {
        if (text.isEmpty())
            return;
        run.start = int(m_out.text.size());
        run.length = int(text.size());
        m_out.text += text;
        if (!m_out.runs.empty()) {
            SimpleMarkdownRun& last = m_out.runs.back();
            // The probe takes over the last run's position, so the comparison is about style and
            // link alone. "Hello", two line feeds and "Next" in the regular style thus become one
            // run at 0 with length 11.
            SimpleMarkdownRun probe = run;
            probe.start = last.start;
            probe.length = last.length;
            if (probe == last) {
                last.length += run.length;
                return;
            }
        }
        m_out.runs.push_back(std::move(run));
    }

    // Inline Markdown in the given size and weight; written text when it
    // cannot be read.
    void appendInline(const QString& source, double pointSize, int weight) {
        std::optional<MarkdownInlineText> own;
        if (!m_cache)
            own = MarkdownInlineParser::parse(source);
        // Both branches are lvalues, so the reference binds to `own` or to the cache's entry
        // without copying a reading. The cache's entry stays valid here because nothing below
        // reads from the cache again.
        const std::optional<MarkdownInlineText>& parsed = m_cache ? m_cache->read(source) : own;
        if (!parsed) {
            append(source, style(pointSize, weight));
            return;
        }
        for (const MarkdownInlineRun& inlineRun : parsed->runs) {
            // Strong text takes weight 700 whatever surrounds it, so a bold word in a heading
            // still differs from the heading's 600.
            SimpleMarkdownRun run = style(pointSize, inlineRun.strong ? SimpleMarkdownText::kBoldWeight : weight);
            run.monospace = inlineRun.code;
            run.italic = inlineRun.emphasis;
            run.strikethrough = inlineRun.strikethrough;
            run.link = inlineRun.link;
            append(parsed->text.sliced(inlineRun.start, inlineRun.length), std::move(run));
        }
    }

    // Moves the result out, so this has to be the last call on the builder.
    SimpleMarkdownRendering take() { return std::move(m_out); }

private:
    double m_base;
    MarkdownInlineCache* m_cache;
    SimpleMarkdownRendering m_out;
};

} // namespace simplemarkdown
} // namespace

// Levels outside 1 to 3 take the nearest size: level 0 gives 19 and level 5 gives 15.
double SimpleMarkdownText::headingPointSize(int level) {
    static constexpr std::array<double, 3> kSizes{19, 17, 15};
    return kSizes[size_t(std::clamp(level - 1, 0, 2))];
}

// A marker counts only at the very start of the line and with its space. "## Plan" matches a
// marker of 3 characters, which gives level 2 and the text "Plan"; "#### Plan" matches none and
// ends up in a paragraph.
std::optional<MarkdownHeading> SimpleMarkdownText::parseHeading(QStringView line) {
    for (const QStringView marker : {u"### ", u"## ", u"# "}) {
        if (line.startsWith(marker))
            return MarkdownHeading{int(marker.size()) - 1, line.sliced(marker.size()).toString()};
    }
    return std::nullopt;
}

std::optional<MarkdownListItem> SimpleMarkdownText::parseListItem(QStringView line) {
    qsizetype at = 0;
    int columns = 0;
    for (; at < line.size(); ++at) {
        if (line.at(at) == u' ')
            columns += 1;
        else if (line.at(at) == u'\t')
            columns += 4;
        else
            break;
    }
    const QStringView rest = line.sliced(at);
    // A line of only spaces and tabs is no item; parseBlocks then finds it blank.
    if (rest.isEmpty())
        return std::nullopt;
    // An odd column is rounded down: three spaces give level 1, four spaces or one tab give level
    // 2.
    const int indent = columns / 2;
    if (rest.startsWith(u"- ") || rest.startsWith(u"* "))
        return MarkdownListItem{indent, QString(simplemarkdown::kBullet), rest.sliced(2).toString()};
    // Any numerals count, not only ASCII digits, taken by code point.
    qsizetype digits = 0;
    while (digits < rest.size()) {
        char32_t c = rest.at(digits).unicode();
        qsizetype width = 1;
        // A surrogate without its partner keeps a width of 1 and is no number, so it ends the
        // scan.
        if (rest.at(digits).isHighSurrogate() && digits + 1 < rest.size() && rest.at(digits + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(rest.at(digits), rest.at(digits + 1));
            width = 2;
        }
        if (!QChar::isNumber(c))
            break;
        digits += width;
    }
    // "12. Buy" has two digits, giving the marker "12." and the text "Buy". "12.Buy" lacks the
    // space and is no item.
    if (digits == 0 || !rest.sliced(digits).startsWith(u". "))
        return std::nullopt;
    return MarkdownListItem{indent, rest.first(digits + 1).toString(), rest.sliced(digits + 2).toString()};
}

// Of the paragraph, the list and the code, at most one is open at a time: each branch flushes what
// the line ends before it adds its own content. That keeps the blocks in the order of the source.
std::vector<MarkdownBlock> SimpleMarkdownText::parseBlocks(const QString& markdown) {
    std::vector<MarkdownBlock> blocks;
    QStringList paragraph;
    std::vector<MarkdownListItem> list;
    // Set from the opening fence on, even before the first code line, so a fence with nothing in
    // it still yields a block.
    std::optional<QStringList> code;

    const auto flushParagraph = [&] {
        if (paragraph.isEmpty())
            return;
        blocks.push_back(MarkdownBlock{MarkdownBlock::Kind::paragraph, paragraph.join(u'\n'), 0, {}});
        paragraph.clear();
    };
    const auto flushList = [&] {
        if (list.empty())
            return;
        blocks.push_back(MarkdownBlock{MarkdownBlock::Kind::listGroup, {}, 0, std::move(list)});
        // A moved-from vector has no promised contents; the next group needs an empty one.
        list.clear();
    };

    for (const QStringView line : QStringView(markdown).split(u'\n')) {
        // Inside a fence only another fence line has a meaning. Headings, list markers and blank
        // lines are kept as code.
        if (code) {
            if (simplemarkdown::isFenceLine(line)) {
                blocks.push_back(MarkdownBlock{MarkdownBlock::Kind::codeBlock, code->join(u'\n'), 0, {}});
                code.reset();
            } else {
                code->append(line.toString());
            }
            continue;
        }
        if (simplemarkdown::isFenceLine(line)) {
            flushParagraph();
            flushList();
            code.emplace();
            continue;
        }
        if (std::optional<MarkdownHeading> heading = parseHeading(line)) {
            flushParagraph();
            flushList();
            blocks.push_back(MarkdownBlock{MarkdownBlock::Kind::heading, std::move(heading->text), heading->level, {}});
            continue;
        }
        if (std::optional<MarkdownListItem> item = parseListItem(line)) {
            // An item ends a paragraph without a blank line between them, while items in
            // successive lines share one group, bulleted or numbered.
            flushParagraph();
            list.push_back(std::move(*item));
            continue;
        }
        if (!simplemarkdown::isBlank(line)) {
            // Items have no continuation lines: text after one ends the list.
            flushList();
            paragraph.append(line.toString());
            continue;
        }
        // A blank line closes a list as well, so the items before and after it form two groups.
        flushParagraph();
        flushList();
    }
    // A fence that is never closed runs to the end of the text, so a reply that stops inside its
    // code still shows it as code.
    if (code)
        blocks.push_back(MarkdownBlock{MarkdownBlock::Kind::codeBlock, code->join(u'\n'), 0, {}});
    flushParagraph();
    flushList();
    return blocks;
}

MarkdownInlineCache::MarkdownInlineCache() = default;
MarkdownInlineCache::~MarkdownInlineCache() = default;

// A failed reading is kept as an empty optional and so is not tried again. An entry can be moved
// out of m_last because later lookups of the same text find it in m_current first.
const std::optional<MarkdownInlineText>& MarkdownInlineCache::read(const QString& source) {
    auto current = m_current.find(source);
    if (current != m_current.end())
        return *current;
    auto last = m_last.find(source);
    if (last != m_last.end())
        return *m_current.insert(source, std::move(*last));
    return *m_current.insert(source, MarkdownInlineParser::parse(source));
}

void MarkdownInlineCache::endRendering() {
    m_last = std::move(m_current);
    // Emptied whatever the move left behind, so that the next rendering collects only what it uses
    // itself.
    m_current.clear();
}

SimpleMarkdownRendering SimpleMarkdownText::render(const QString& markdown, double basePointSize) {
    return renderWith(markdown, basePointSize, nullptr);
}

SimpleMarkdownRendering SimpleMarkdownText::render(const QString& markdown, double basePointSize,
                                                   MarkdownInlineCache& cache) {
    SimpleMarkdownRendering rendering = renderWith(markdown, basePointSize, &cache);
    cache.endRendering();
    return rendering;
}

SimpleMarkdownRendering SimpleMarkdownText::renderWith(const QString& markdown, double basePointSize,
                                                       MarkdownInlineCache* cache) {
    simplemarkdown::RenderingBuilder out(basePointSize, cache);
    bool first = true;
    for (const MarkdownBlock& block : parseBlocks(markdown)) {
        if (!first)
            out.append(u"\n\n"_s, out.plain());
        // Cleared even for a block that adds no characters, so an empty code block still gets its
        // separator.
        first = false;
        switch (block.kind) {
        case MarkdownBlock::Kind::paragraph:
            out.appendInline(block.text, basePointSize, kRegularWeight);
            break;
        case MarkdownBlock::Kind::heading:
            out.appendInline(block.text, headingPointSize(block.level), kSemiboldWeight);
            break;
        case MarkdownBlock::Kind::codeBlock: {
            // Code skips the inline parser, so asterisks and brackets in it stay as written.
            SimpleMarkdownRun run = out.style(kCodeBlockPointSize, kRegularWeight);
            run.monospace = true;
            out.append(block.text, std::move(run));
            break;
        }
        case MarkdownBlock::Kind::listGroup: {
            bool firstItem = true;
            for (const MarkdownListItem& item : block.items) {
                if (!firstItem)
                    out.append(u"\n"_s, out.plain());
                firstItem = false;
                // Indentation and marker are real characters of the text and so are part of what
                // is copied. A bullet at level 2 starts with eight spaces, the bullet and one
                // space.
                out.append(QString(4 * item.indent, u' ') + item.marker + u' ', out.plain());
                out.appendInline(item.text, basePointSize, kRegularWeight);
            }
            break;
        }
        }
    }
    return out.take();
}

// The size only enters the runs, which are dropped here, so 0 yields the same characters as any
// other size.
QString SimpleMarkdownText::plainText(const QString& markdown) {
    return render(markdown, 0).text;
}

std::vector<SimpleMarkdownLink> simpleMarkdownLinks(const SimpleMarkdownRendering& rendering) {
    std::vector<SimpleMarkdownLink> links;
    for (const SimpleMarkdownRun& run : rendering.runs) {
        if (run.link.isEmpty())
            continue;
        // Runs join only when they share the destination and touch: a link at 4 with length 3 and
        // its bold part at 7 with length 5 become one link at 4 with length 8. Plain text between
        // two links keeps them apart.
        if (!links.empty() && links.back().href == run.link && links.back().start + links.back().length == run.start) {
            links.back().length += run.length;
        } else {
            links.push_back({run.start, run.length, run.link, {}});
        }
    }
    // The texts are cut out last, once joining has settled the lengths.
    for (SimpleMarkdownLink& link : links)
        link.text = rendering.text.sliced(link.start, link.length);
    return links;
}
