/*
 * Turns the inline Markdown of one block into plain text plus styled runs over it. parse() refuses
 * ill-formed text, then an InlineReader scans the source once, building a list of nodes; spans and
 * links refer to those nodes by index, and result() flattens them into text and runs. Emphasis is
 * settled late: delimiter runs wait on a linked stack until a link closes around them or the text
 * ends. Markup that does not work out stays visible as literal characters, while a link or image
 * destination that is no valid address fails the whole parse.
 */
#include "ui/aichat/MarkdownInlineParser.h"

#include <QChar>
#include <QHash>
#include <QUrl>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

// File-local names live apart from those of the files batched with this one.
namespace {
namespace markdowninline {

bool isAsciiPunctuation(char32_t c) {
    return (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'@') || (c >= u'[' && c <= u'`') ||
           (c >= u'{' && c <= u'~');
}

// Whitespace and punctuation as the flanking rules of delimiter runs read
// them; the start and the end of the text count as whitespace.
bool isFlankingWhitespace(char32_t c) {
    // The category test adds the Unicode spaces, such as the no-break space.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' ||
           QChar::category(c) == QChar::Separator_Space;
}

bool isFlankingPunctuation(char32_t c) {
    // ASCII goes by the fixed list; beyond it, Unicode symbols count as well as punctuation, so a
    // currency sign behaves like a bracket here.
    if (c < 0x80)
        return isAsciiPunctuation(c);
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

// Must name the same characters as the cases of the switch in read(). One listed here without a
// case there would make the default branch advance by nothing and loop forever; one missing here
// would be swallowed by a run of plain text.
bool isSpecial(QChar c) {
    switch (c.unicode()) {
    case u'\\':
    case u'`':
    case u'*':
    case u'_':
    case u'~':
    case u'[':
    case u']':
    case u'!':
    case u'<':
    case u'&':
        return true;
    default:
        return false;
    }
}

// Whether the text holds only what it can be read from as it stands.
bool isWellFormed(QStringView text) {
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        // A low surrogate met here has no high one before it, since a proper pair is stepped over
        // as a whole below.
        if (c.unicode() == 0 || c.isLowSurrogate())
            return false;
        if (c.isHighSurrogate()) {
            if (at + 1 >= text.size() || !text.at(at + 1).isLowSurrogate())
                return false;
            ++at;
        }
    }
    return true;
}

// The character references a reply may plausibly use; others stay text.
const QHash<QString, char32_t>& namedReferences() {
    // Names are matched with their case, so "&AMP;" stays text.
    static const QHash<QString, char32_t> names{
        {u"amp"_s, u'&'},       {u"lt"_s, u'<'},        {u"gt"_s, u'>'},        {u"quot"_s, u'"'},
        {u"apos"_s, u'\''},     {u"nbsp"_s, 0x00A0},    {u"copy"_s, 0x00A9},    {u"reg"_s, 0x00AE},
        {u"trade"_s, 0x2122},   {u"hellip"_s, 0x2026},  {u"mdash"_s, 0x2014},   {u"ndash"_s, 0x2013},
        {u"laquo"_s, 0x00AB},   {u"raquo"_s, 0x00BB},   {u"middot"_s, 0x00B7},  {u"deg"_s, 0x00B0},
        {u"times"_s, 0x00D7},   {u"divide"_s, 0x00F7},  {u"euro"_s, 0x20AC},    {u"larr"_s, 0x2190},
        {u"rarr"_s, 0x2192},    {u"ldquo"_s, 0x201C},   {u"rdquo"_s, 0x201D},   {u"lsquo"_s, 0x2018},
        {u"rsquo"_s, 0x2019},   {u"bull"_s, 0x2022},    {u"plusmn"_s, 0x00B1},  {u"le"_s, 0x2264},
        {u"ge"_s, 0x2265},      {u"ne"_s, 0x2260},
    };
    return names;
}

// The character reference at `at` ("&amp;", "&#35;", "&#x1F600;"): its
// characters and where it ends, or nothing.
bool readReference(QStringView s, qsizetype at, QString& out, qsizetype& end) {
    qsizetype p = at + 1;
    if (p < s.size() && s.at(p) == u'#') {
        ++p;
        const bool hex = p < s.size() && (s.at(p) == u'x' || s.at(p) == u'X');
        if (hex)
            ++p;
        const qsizetype digitsStart = p;
        char32_t value = 0;
        // The digit limit keeps the value far from overflowing: at most 0xFFFFFF or 9999999. A
        // further digit then stands where the semicolon is required, and the reference stays text.
        while (p < s.size() && p - digitsStart < (hex ? 6 : 7)) {
            const char16_t c = s.at(p).unicode();
            int digit = -1;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (hex && c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            if (digit < 0)
                break;
            // For "&#35;" the value goes 0, 3, 35; p then rests on the semicolon at 4 and the end
            // is 5.
            value = value * (hex ? 16 : 10) + char32_t(digit);
            ++p;
        }
        if (p == digitsStart || p >= s.size() || s.at(p) != u';')
            return false;
        // Numbers that name no usable character become the replacement character instead of
        // failing the reference.
        if (value == 0 || value > 0x10FFFF || QChar::isSurrogate(value))
            value = 0xFFFD;
        out = QString::fromUcs4(&value, 1);
        end = p + 1;
        return true;
    }
    const qsizetype nameStart = p;
    // The bound on the name keeps a long word after an ampersand from being scanned to its end.
    while (p < s.size() && p - nameStart <= 32 && s.at(p).unicode() < 0x80 && s.at(p).isLetterOrNumber())
        ++p;
    if (p == nameStart || p >= s.size() || s.at(p) != u';')
        return false;
    const auto found = namedReferences().constFind(s.sliced(nameStart, p - nameStart).toString());
    if (found == namedReferences().cend())
        return false;
    const char32_t value = *found;
    out = QString::fromUcs4(&value, 1);
    end = p + 1;
    return true;
}

// A link destination as an address, as written: no spaces or control
// characters, and nothing an address cannot hold.
bool isAddress(const QString& destination) {
    // An empty destination passes; closeBracket then drops the brackets but makes no link.
    if (destination.isEmpty())
        return true;
    for (const QChar c : destination) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
            return false;
    }
    // Strict mode matters: the tolerant one would repair a bad address instead of reporting it.
    return QUrl(destination, QUrl::StrictMode).isValid();
}

enum class NodeKind { text, code, delimiter, opener };

// A piece of the output in text order. Nodes are emptied rather than erased, because spans,
// brackets and delimiters refer to them by index.
struct Node {
    NodeKind kind = NodeKind::text;
    // What the node shows; a delimiter shows `count` times its character.
    QString text;
    char16_t delimiter = 0;
    // Falls as emphasis uses up characters; what is left at the end is shown literally, and zero
    // shows nothing.
    int count = 0;
    // An autolink's own destination.
    QString link;
};

// An entry of the delimiter stack, a doubly linked list whose links are indexes into m_delimiters,
// with -1 for none. Unlinked entries stay in the vector, so indexes keep their meaning.
struct Delimiter {
    int node = 0;
    int previous = -1;
    int next = -1;
    char16_t character = 0;
    // The length as written. It does not shrink with the node's count, since the modulo 3 rule
    // goes by the original run.
    int runLength = 0;
    bool canOpen = false;
    bool canClose = false;
};

struct Bracket {
    int node = 0;
    bool image = false;
    // Cleared once a link has closed inside this bracket; its own closing bracket is then literal
    // text.
    bool active = true;
    // The delimiter on top of the stack when the bracket opened.
    int previousDelimiter = -1;
};

// The values index the three-element arrays in result(), so a new kind needs those arrays and the
// loop over them widened.
enum class SpanKind { emphasis, strong, strikethrough };

// A styled range of nodes, first to end (exclusive).
struct Span {
    int first = 0;
    int end = 0;
    SpanKind kind = SpanKind::emphasis;
};

struct LinkSpan {
    int first = 0;
    int end = 0;
    QString destination;
};

// One pass over a block's text: literal text, code spans and delimiters
// become nodes, brackets close into links as they are met, and emphasis is
// matched over the delimiter stack as CommonMark's algorithm does.
class InlineReader {
public:
    // Keeps a view, not a copy: the source must outlive the reader.
    explicit InlineReader(QStringView source) : m_s(source) {
        // Each code span's closing run is found from where runs of each
        // length lie, so a text of unmatched backticks stays linear.
        for (qsizetype at = 0; at < m_s.size();) {
            if (m_s.at(at) != u'`') {
                ++at;
                continue;
            }
            const qsizetype start = at;
            while (at < m_s.size() && m_s.at(at) == u'`')
                ++at;
            // Starts are stored in ascending order, which the binary search in readCodeSpan relies
            // on. "``a`b``" gives 0 and 5 for length 2, and 3 for length 1. Backslashes are
            // ignored here, as a backslash inside a code span is plain text and does not shield
            // the closing run.
            m_backtickRuns[at - start].push_back(start);
        }
    }

    // Each branch moves m_at forward or sets m_failed, so the loop ends. Call once, and call
    // result() only after it returned true.
    bool read() {
        while (m_at < m_s.size() && !m_failed) {
            const QChar c = m_s.at(m_at);
            switch (c.unicode()) {
            case u'\\':
                readEscape();
                break;
            case u'`':
                readCodeSpan();
                break;
            case u'*':
            case u'_':
            case u'~':
                readDelimiterRun(c.unicode());
                break;
            case u'[':
                openBracket(false, 1);
                break;
            case u'!':
                if (m_at + 1 < m_s.size() && m_s.at(m_at + 1) == u'[')
                    openBracket(true, 2);
                else
                    appendLiteral(m_s.sliced(m_at++, 1));
                break;
            case u']':
                closeBracket();
                break;
            case u'<':
                readAutolink();
                break;
            case u'&':
                readReferenceOrAmpersand();
                break;
            default: {
                const qsizetype start = m_at;
                while (m_at < m_s.size() && !isSpecial(m_s.at(m_at)))
                    ++m_at;
                appendLiteral(m_s.sliced(start, m_at - start));
            }
            }
        }
        if (m_failed)
            return false;
        flushLiteral();
        // Pairs what is left outside closed links; -1 stands for the whole stack. Brackets still
        // open need no work, as their nodes already hold "[" or "![" as text.
        processEmphasis(-1);
        return true;
    }

    MarkdownInlineText result() const {
        const int count = int(m_nodes.size());
        // Spans may nest, so only their ends are recorded and a running sum gives the depth at
        // each node. In "a *b*" the nodes are "a ", the star, "b" and the star; the span 2 to 3
        // adds one at node 2 and takes it back at 3. The result is "a b" with a plain run of
        // length 2 and an emphasised one of length 1.
        std::vector<std::array<int, 3>> depthChange(size_t(count) + 1, {0, 0, 0});
        for (const Span& span : m_spans) {
            if (span.first >= span.end)
                continue;
            ++depthChange[size_t(span.first)][size_t(span.kind)];
            --depthChange[size_t(span.end)][size_t(span.kind)];
        }
        std::vector<const QString*> linkOf(size_t(count), nullptr);
        // Link ranges do not overlap, because closeBracket deactivates the link brackets around a
        // finished link. The pointers stay good as m_links is not changed here.
        for (const LinkSpan& span : m_links) {
            for (int at = span.first; at < span.end; ++at)
                linkOf[size_t(at)] = &span.destination;
        }
        MarkdownInlineText out;
        std::array<int, 3> depth{0, 0, 0};
        for (int at = 0; at < count; ++at) {
            for (size_t kind = 0; kind < 3; ++kind)
                depth[kind] += depthChange[size_t(at)][kind];
            const Node& node = m_nodes[size_t(at)];
            const QString shown =
                node.kind == NodeKind::delimiter ? QString(node.count, QChar(node.delimiter)) : node.text;
            // Used-up delimiters and the cleared brackets of links drop out here.
            if (shown.isEmpty())
                continue;
            MarkdownInlineRun run;
            // Positions count UTF-16 units of the shown text, not of the source.
            run.start = int(out.text.size());
            run.length = int(shown.size());
            run.emphasis = depth[size_t(SpanKind::emphasis)] > 0;
            run.strong = depth[size_t(SpanKind::strong)] > 0;
            run.strikethrough = depth[size_t(SpanKind::strikethrough)] > 0;
            run.code = node.kind == NodeKind::code;
            // An autolink keeps its own destination even inside the text of another link.
            if (!node.link.isEmpty())
                run.link = node.link;
            else if (linkOf[size_t(at)])
                run.link = *linkOf[size_t(at)];
            out.text += shown;
            if (!out.runs.empty()) {
                MarkdownInlineRun& last = out.runs.back();
                // Neighbours that look alike are joined, so the runs cover the text without gaps
                // and leftover delimiters do not split it needlessly.
                if (last.emphasis == run.emphasis && last.strong == run.strong && last.code == run.code &&
                    last.strikethrough == run.strikethrough && last.link == run.link) {
                    last.length += run.length;
                    continue;
                }
            }
            out.runs.push_back(run);
        }
        return out;
    }

private:
    // Literal pieces gather in m_literal, so that escapes, references and plain text in a row end
    // up in one node.
    void appendLiteral(QStringView text) { m_literal += text; }

    void flushLiteral() {
        if (m_literal.isEmpty())
            return;
        m_nodes.push_back(Node{NodeKind::text, m_literal, 0, 0, {}});
        m_literal.clear();
    }

    int addNode(Node node) {
        // Pending text comes before this node in the source and has to become a node first, or the
        // order and the returned index would be wrong.
        flushLiteral();
        m_nodes.push_back(std::move(node));
        return int(m_nodes.size()) - 1;
    }

    char32_t codePointBefore(qsizetype at) const {
        // Past either end a line feed is reported, which the flanking tests read as whitespace.
        if (at <= 0)
            return u'\n';
        const QChar c = m_s.at(at - 1);
        if (c.isLowSurrogate() && at >= 2 && m_s.at(at - 2).isHighSurrogate())
            return QChar::surrogateToUcs4(m_s.at(at - 2), c);
        return c.unicode();
    }

    char32_t codePointAt(qsizetype at) const {
        if (at >= m_s.size())
            return u'\n';
        const QChar c = m_s.at(at);
        if (c.isHighSurrogate() && at + 1 < m_s.size() && m_s.at(at + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_s.at(at + 1));
        return c.unicode();
    }

    void readEscape() {
        const qsizetype next = m_at + 1;
        // The escaped character goes straight to the literal text and so never acts as markup.
        // Before a letter or a digit the backslash itself stays.
        if (next < m_s.size() && isAsciiPunctuation(m_s.at(next).unicode())) {
            appendLiteral(m_s.sliced(next, 1));
            m_at += 2;
        } else if (next < m_s.size() && m_s.at(next) == u'\n') {
            // A hard line break: the line feed stays, the backslash goes.
            appendLiteral(u"\n");
            m_at += 2;
        } else {
            appendLiteral(u"\\");
            ++m_at;
        }
    }

    void readCodeSpan() {
        const qsizetype start = m_at;
        while (m_at < m_s.size() && m_s.at(m_at) == u'`')
            ++m_at;
        const qsizetype length = m_at - start;
        const auto runs = m_backtickRuns.constFind(length);
        if (runs != m_backtickRuns.cend()) {
            // m_at is now just past the opening run, so the search finds the nearest later run of
            // the same length. In "``a`b``" that is 5, and the code is "a`b".
            const auto closer = std::lower_bound(runs->cbegin(), runs->cend(), m_at);
            if (closer != runs->cend()) {
                QString code = m_s.sliced(m_at, *closer - m_at).toString();
                code.replace(u'\n', u' ');
                const bool onlySpaces = std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c == u' '; });
                // One space is taken off each side so that code can begin or end with a backtick:
                // "`` `a` ``" shows "`a`". Code made of spaces alone keeps them.
                if (code.size() >= 2 && code.front() == u' ' && code.back() == u' ' && !onlySpaces)
                    code = code.sliced(1, code.size() - 2);
                addNode(Node{NodeKind::code, code, 0, 0, {}});
                m_at = *closer + length;
                return;
            }
        }
        // Without a closer the whole run is text; a shorter part of it is not tried.
        appendLiteral(m_s.sliced(start, length));
    }

    void readDelimiterRun(char16_t character) {
        const qsizetype start = m_at;
        while (m_at < m_s.size() && m_s.at(m_at) == character)
            ++m_at;
        const int length = int(m_at - start);
        // Only a pair of tildes strikes through: a lone "~" reads as "about".
        if (character == u'~' && length != 2) {
            appendLiteral(m_s.sliced(start, length));
            return;
        }
        const char32_t before = codePointBefore(start);
        const char32_t after = codePointAt(m_at);
        // A run can open when it leans on the text after it and close when it leans on the text
        // before it. Next to punctuation that also takes whitespace or punctuation on the other
        // side. In "2 * 3" the star has spaces around it and does neither.
        const bool leftFlanking = !isFlankingWhitespace(after) &&
                                  (!isFlankingPunctuation(after) || isFlankingWhitespace(before) ||
                                   isFlankingPunctuation(before));
        const bool rightFlanking = !isFlankingWhitespace(before) &&
                                   (!isFlankingPunctuation(before) || isFlankingWhitespace(after) ||
                                    isFlankingPunctuation(after));
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        // Underscores inside a word must not style it: in "snake_case" the run leans both ways
        // between letters, so it neither opens nor closes, while a star in that place could do
        // both.
        if (character == u'_') {
            canOpen = leftFlanking && (!rightFlanking || isFlankingPunctuation(before));
            canClose = rightFlanking && (!leftFlanking || isFlankingPunctuation(after));
        }
        const int node = addNode(Node{NodeKind::delimiter, {}, character, length, {}});
        // The node was added first, so a run that can do nothing is still shown as written.
        if (!canOpen && !canClose)
            return;
        Delimiter delimiter;
        delimiter.node = node;
        delimiter.previous = m_top;
        delimiter.character = character;
        delimiter.runLength = length;
        delimiter.canOpen = canOpen;
        delimiter.canClose = canClose;
        m_delimiters.push_back(delimiter);
        const int index = int(m_delimiters.size()) - 1;
        if (m_top >= 0)
            m_delimiters[size_t(m_top)].next = index;
        m_top = index;
    }

    // Unlinks the entry but leaves its own fields as they are. Callers read the neighbour they go
    // on with before removing.
    void removeDelimiter(int index) {
        Delimiter& d = m_delimiters[size_t(index)];
        if (d.previous >= 0)
            m_delimiters[size_t(d.previous)].next = d.next;
        if (d.next >= 0)
            m_delimiters[size_t(d.next)].previous = d.previous;
        else
            m_top = d.previous;
    }

    // Pairs the delimiters above `bottom`, which is exclusive, then drops them from the stack.
    // Nothing at or below `bottom` is touched, which keeps the previousDelimiter of outer brackets
    // valid. Neither vector grows meanwhile, so the references into them hold.
    void processEmphasis(int bottom) {
        // Where the search for an opener of each kind of closer last failed:
        // by character, run length modulo 3 and whether the closer can open.
        std::array<std::array<std::array<int, 2>, 3>, 3> openersBottom;
        for (auto& byLength : openersBottom) {
            for (auto& byOpen : byLength)
                byOpen.fill(bottom);
        }
        int closer = m_top;
        // Starts from the lowest entry above `bottom`. If `bottom` is itself the top, the walk
        // runs down to -1 and nothing is paired.
        while (closer >= 0 && m_delimiters[size_t(closer)].previous != bottom)
            closer = m_delimiters[size_t(closer)].previous;
        while (closer >= 0) {
            Delimiter& c = m_delimiters[size_t(closer)];
            if (!c.canClose) {
                closer = c.next;
                continue;
            }
            const size_t kind = c.character == u'*' ? 0 : c.character == u'_' ? 1 : 2;
            int& searchBottom = openersBottom[kind][size_t(c.runLength % 3)][c.canOpen ? 1 : 0];
            int opener = c.previous;
            bool found = false;
            while (opener >= 0 && opener != bottom && opener != searchBottom) {
                const Delimiter& o = m_delimiters[size_t(opener)];
                if (o.canOpen && o.character == c.character) {
                    // A run that could both open and close must not pair when the lengths add up
                    // to a multiple of 3, unless both are multiples themselves. In "*foo**bar*"
                    // this keeps the "**" from closing the first star (1 + 2) and from opening for
                    // the last one; the outer stars pair, and "foo**bar" is emphasised.
                    const bool oddMatch = c.character != u'~' && (c.canOpen || o.canClose) &&
                                          (o.runLength + c.runLength) % 3 == 0 &&
                                          !(o.runLength % 3 == 0 && c.runLength % 3 == 0);
                    if (!oddMatch) {
                        found = true;
                        break;
                    }
                }
                opener = o.previous;
            }
            if (!found) {
                // Later closers of the same kind need not search below this point again, which
                // keeps long rows of unmatched closers cheap.
                searchBottom = c.previous;
                const int next = c.next;
                // A closer without an opener is useless unless it can still open for a later run.
                if (!c.canOpen)
                    removeDelimiter(closer);
                closer = next;
                continue;
            }
            Node& openerNode = m_nodes[size_t(m_delimiters[size_t(opener)].node)];
            Node& closerNode = m_nodes[size_t(c.node)];
            // Two characters are used if both sides have them. "***a***" first gives strong and
            // leaves one star on each side; the same closer then goes round again and gives
            // emphasis.
            const int used = c.character == u'~' ? 2 : (openerNode.count >= 2 && closerNode.count >= 2 ? 2 : 1);
            openerNode.count -= used;
            closerNode.count -= used;
            const SpanKind span = c.character == u'~' ? SpanKind::strikethrough
                                  : used == 2         ? SpanKind::strong
                                                      : SpanKind::emphasis;
            m_spans.push_back(Span{m_delimiters[size_t(opener)].node + 1, c.node, span});
            // Delimiters between the pair are dropped unmatched, as pairing them with something
            // outside would make spans cross.
            for (int between = c.previous; between != opener;) {
                const int previous = m_delimiters[size_t(between)].previous;
                removeDelimiter(between);
                between = previous;
            }
            // A side with characters left stays on the stack and may pair again; a closer with
            // some left is tried at once against the next opener down.
            if (openerNode.count == 0)
                removeDelimiter(opener);
            if (closerNode.count == 0) {
                const int next = m_delimiters[size_t(closer)].next;
                removeDelimiter(closer);
                closer = next;
            }
        }
        // What remains inside a link must not pair with delimiters outside it. In "*[a*](u)" both
        // stars therefore stay visible.
        while (m_top >= 0 && m_top != bottom)
            removeDelimiter(m_top);
    }

    void openBracket(bool image, qsizetype length) {
        const int node = addNode(Node{NodeKind::opener, m_s.sliced(m_at, length).toString(), 0, 0, {}});
        // Remembers the top of the stack, so that closing the bracket pairs only the delimiters
        // that came after it.
        m_brackets.push_back(Bracket{node, image, true, m_top});
        m_at += length;
    }

    void skipLinkWhitespace(qsizetype& p) const {
        bool lineEnded = false;
        while (p < m_s.size()) {
            const QChar c = m_s.at(p);
            if (c == u' ' || c == u'\t') {
                ++p;
            } else if (c == u'\n' && !lineEnded) {
                // At most one line feed is skipped; a second one stops the scan.
                lineEnded = true;
                ++p;
            } else {
                break;
            }
        }
    }

    // The text of a destination or title between `from` and `to` with its
    // escapes and references resolved.
    QString resolved(qsizetype from, qsizetype to) const {
        QString out;
        for (qsizetype p = from; p < to;) {
            const QChar c = m_s.at(p);
            // Escapes are looked at before references, so "\&amp;" gives the text "&amp;" and not
            // a lone ampersand.
            if (c == u'\\' && p + 1 < to && isAsciiPunctuation(m_s.at(p + 1).unicode())) {
                out += m_s.at(p + 1);
                p += 2;
                continue;
            }
            QString reference;
            qsizetype end = 0;
            // The view is cut at `to`, so a reference cannot borrow a semicolon from beyond the
            // destination.
            if (c == u'&' && readReference(m_s.first(to), p, reference, end)) {
                out += reference;
                p = end;
                continue;
            }
            out += c;
            ++p;
        }
        return out;
    }

    // "(destination "title")" at `p`: the destination and where it ends.
    bool readLinkTail(qsizetype p, QString& destination, qsizetype& end) const {
        if (p >= m_s.size() || m_s.at(p) != u'(')
            return false;
        ++p;
        skipLinkWhitespace(p);
        if (p < m_s.size() && m_s.at(p) == u'<') {
            const qsizetype start = ++p;
            while (p < m_s.size() && m_s.at(p) != u'>') {
                const QChar c = m_s.at(p);
                if (c == u'\n' || c == u'<')
                    return false;
                // An escaped character is stepped over as a pair, so "\>" does not end the
                // destination. Spaces pass here, but isAddress refuses them later.
                p += c == u'\\' && p + 1 < m_s.size() ? 2 : 1;
            }
            if (p >= m_s.size())
                return false;
            destination = resolved(start, p);
            ++p;
        } else {
            const qsizetype start = p;
            int depth = 0;
            while (p < m_s.size()) {
                const QChar c = m_s.at(p);
                if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
                    break;
                if (c == u'\\' && p + 1 < m_s.size() && isAsciiPunctuation(m_s.at(p + 1).unicode())) {
                    p += 2;
                    continue;
                }
                if (c == u'(') {
                    ++depth;
                } else if (c == u')') {
                    // Balanced parentheses belong to the destination: in "(a(b)c)" the one after
                    // "b" closes the inner pair, and the last one ends the destination "a(b)c".
                    if (depth == 0)
                        break;
                    --depth;
                }
                ++p;
            }
            if (depth != 0)
                return false;
            destination = resolved(start, p);
        }
        const qsizetype afterDestination = p;
        skipLinkWhitespace(p);
        // A title needs whitespace before it. It is checked for its form and then discarded.
        if (p > afterDestination && p < m_s.size() &&
            (m_s.at(p) == u'"' || m_s.at(p) == u'\'' || m_s.at(p) == u'(')) {
            const QChar close = m_s.at(p) == u'(' ? QChar(u')') : m_s.at(p);
            ++p;
            while (p < m_s.size() && m_s.at(p) != close) {
                if (close == u')' && m_s.at(p) == u'(')
                    return false;
                p += m_s.at(p) == u'\\' && p + 1 < m_s.size() ? 2 : 1;
            }
            if (p >= m_s.size())
                return false;
            ++p;
            skipLinkWhitespace(p);
        }
        if (p >= m_s.size() || m_s.at(p) != u')')
            return false;
        end = p + 1;
        return true;
    }

    void closeBracket() {
        // Steps past the bracket first, since each way out below that goes on reading needs it.
        ++m_at;
        if (m_brackets.empty()) {
            appendLiteral(u"]");
            return;
        }
        const Bracket bracket = m_brackets.back();
        QString destination;
        qsizetype end = 0;
        // Not a link: the opening bracket's node keeps its text and what follows is read as
        // ordinary source.
        if (!bracket.active || !readLinkTail(m_at, destination, end)) {
            m_brackets.pop_back();
            appendLiteral(u"]");
            return;
        }
        // Checked for images too, although their destination is not used further.
        if (!isAddress(destination)) {
            m_failed = true;
            return;
        }
        // The text before the bracket must be a node by now, or the link's range would miss its
        // end. For "[b](u)" the opener is node 0, "b" becomes node 1, and the range is 1 to 2.
        flushLiteral();
        m_nodes[size_t(bracket.node)].text.clear();
        // An image shows its description; nothing is loaded for it.
        if (!bracket.image && !destination.isEmpty())
            m_links.push_back(LinkSpan{bracket.node + 1, int(m_nodes.size()), destination});
        // Settles emphasis inside the brackets now, before text outside can offer partners.
        processEmphasis(bracket.previousDelimiter);
        m_brackets.pop_back();
        // Links hold no links.
        if (!bracket.image) {
            for (Bracket& earlier : m_brackets) {
                // Image brackets stay active, as an image's description may contain a link.
                if (!earlier.image)
                    earlier.active = false;
            }
        }
        m_at = end;
    }

    void readAutolink() {
        const qsizetype start = m_at + 1;
        qsizetype p = start;
        // The scan may take a 33rd character, so that an overlong scheme is noticed and refused
        // below.
        while (p < m_s.size() && p - start <= 32 && m_s.at(p).unicode() < 0x80 &&
               (m_s.at(p).isLetterOrNumber() || m_s.at(p) == u'+' || m_s.at(p) == u'.' || m_s.at(p) == u'-'))
            ++p;
        const qsizetype schemeLength = p - start;
        const bool scheme = schemeLength >= 2 && schemeLength <= 32 && m_s.at(start).isLetter() &&
                            p < m_s.size() && m_s.at(p) == u':';
        // Without a scheme the "<" is plain text, so tags such as "<br>" are shown as written.
        if (scheme) {
            while (p < m_s.size() && m_s.at(p) != u'>' && m_s.at(p) != u'<' && m_s.at(p).unicode() > 0x20 &&
                   m_s.at(p).unicode() != 0x7F)
                ++p;
            if (p < m_s.size() && m_s.at(p) == u'>') {
                const QString address = m_s.sliced(start, p - start).toString();
                // The address is both the text and the destination; escapes and references inside
                // it are not resolved.
                addNode(Node{NodeKind::text, address, 0, 0, address});
                m_at = p + 1;
                return;
            }
        }
        appendLiteral(u"<");
        ++m_at;
    }

    void readReferenceOrAmpersand() {
        QString reference;
        qsizetype end = 0;
        if (readReference(m_s, m_at, reference, end)) {
            // The character goes in as literal text, so "&#42;" shows a star that cannot start
            // emphasis.
            appendLiteral(reference);
            m_at = end;
        } else {
            appendLiteral(u"&");
            ++m_at;
        }
    }

    QStringView m_s;
    qsizetype m_at = 0;
    bool m_failed = false;
    QString m_literal;
    std::vector<Node> m_nodes;
    std::vector<Delimiter> m_delimiters;
    // Top of the delimiter stack, or -1 when empty. It is not always the last element of
    // m_delimiters, since removed entries stay there.
    int m_top = -1;
    std::vector<Bracket> m_brackets;
    std::vector<Span> m_spans;
    std::vector<LinkSpan> m_links;
    QHash<qsizetype, std::vector<qsizetype>> m_backtickRuns;
};

} // namespace markdowninline
} // namespace

// Gives nothing for text with a null character or a broken surrogate pair, and for a bad link or
// image address. An empty source is no failure: it gives an empty text without runs.
std::optional<MarkdownInlineText> MarkdownInlineParser::parse(QStringView source) {
    if (!markdowninline::isWellFormed(source))
        return std::nullopt;
    markdowninline::InlineReader reader(source);
    if (!reader.read())
        return std::nullopt;
    return reader.result();
}
