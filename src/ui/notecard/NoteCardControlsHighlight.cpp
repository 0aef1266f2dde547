#include "ui/notecard/NoteCardControlsHighlight.h"

#include "core/GraphemeClusters.h"
#include "ui/design/DocumentLineGap.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool splitsSurrogatePair(const QString& text, qsizetype at) {
    return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate();
}

bool splitsLineBreak(const QString& text, qsizetype at) {
    return at > 0 && at < text.size() && text.at(at - 1) == u'\r' && text.at(at) == u'\n';
}

// Where the "\n" of each "\r\n" stands, in order: the document has no
// position of its own for it.
QList<qsizetype> collapsedLineBreaks(const QString& text) {
    QList<qsizetype> positions;
    for (qsizetype index = 1; index < text.size(); ++index) {
        if (text.at(index) == u'\n' && text.at(index - 1) == u'\r')
            positions.append(index);
    }
    return positions;
}

qsizetype documentPosition(const QList<qsizetype>& collapsed, qsizetype at) {
    return at - (std::lower_bound(collapsed.cbegin(), collapsed.cend(), at) - collapsed.cbegin());
}

std::optional<DocumentRange> documentRange(const QString& text, const QList<qsizetype>& collapsed,
                                           SearchTextQuery::Range range) {
    const qsizetype start = range.start;
    const qsizetype end = range.start + range.length;
    if (range.length <= 0 || start < 0 || end > text.size() || end > std::numeric_limits<int>::max())
        return std::nullopt;
    for (const qsizetype edge : {start, end}) {
        if (splitsSurrogatePair(text, edge) || splitsLineBreak(text, edge))
            return std::nullopt;
    }
    return DocumentRange{static_cast<int>(documentPosition(collapsed, start)),
                         static_cast<int>(documentPosition(collapsed, end))};
}

// The query of the search text, built once for every card that marks it:
// while the user types, each card on screen marks the same text, and
// building a query (collation, the Chinese conversions) costs far more than
// searching one note with it. Used on the thread that draws the cards.
const SearchTextQuery& sharedQuery(const QString& searchText) {
    // Never built for an empty text: a search text this short marks nothing.
    thread_local QString builtFor;
    thread_local SearchTextQuery query;
    if (builtFor.isEmpty() || builtFor != searchText) {
        query = SearchTextQuery::scriptVariants(searchText);
        builtFor = searchText;
    }
    return query;
}

} // namespace

std::optional<DocumentRange> documentRangeForMatch(const QString& text, SearchTextQuery::Range range) {
    return documentRange(text, collapsedLineBreaks(text), range);
}

QList<DocumentRange> searchHighlightRanges(const QString& text, const QString& searchText) {
    QList<DocumentRange> ranges;
    if (graphemeClusterBoundaries(searchText).size() - 1 < kMinimumHighlightedSearchLength)
        return ranges;
    const QList<SearchTextQuery::Range> matches = sharedQuery(searchText).matchRanges(text);
    if (matches.isEmpty())
        return ranges;
    const QList<qsizetype> collapsed = collapsedLineBreaks(text);
    ranges.reserve(matches.size());
    for (const SearchTextQuery::Range& match : matches) {
        if (const std::optional<DocumentRange> range = documentRange(text, collapsed, match))
            ranges.append(*range);
    }
    return ranges;
}

void setMarkedPlainText(QTextDocument& document, const QString& text, double lineGap,
                        const QList<DocumentRange>& ranges, const QColor& background) {
    // Inside the block the old text's removal still reaches the layout on
    // its own (cheap: nothing is left to lay out); the new text, its gap and
    // its marks reach it as one change.
    QTextCursor block(&document);
    block.beginEditBlock();
    document.setPlainText(text);
    applyDocumentLineGap(document, lineGap);
    markSearchHighlights(document, ranges, background);
    block.endEditBlock();
}

qsizetype charactersPerLine(double lineWidth, int pixelSize) {
    if (!(lineWidth > 0) || pixelSize <= 0)
        return kUnknownWidthCharactersPerLine;
    return std::max<qsizetype>(16, qsizetype(std::ceil(lineWidth * 4 / pixelSize)));
}

qsizetype shownTextLength(QStringView text, int lineLimit, qsizetype characterBudget) {
    if (lineLimit <= 0)
        return text.size();
    // Each line break begins a line; "\r\n" is one.
    qsizetype end = text.size();
    int breaks = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t unit = text.at(at).unicode();
        const bool lineBreak = unit == u'\r' || (unit == u'\n' && (at == 0 || text.at(at - 1) != u'\r')) ||
                               unit == u'\u2028' || unit == u'\u2029';
        if (lineBreak && ++breaks > lineLimit) {
            end = at;
            break;
        }
        // A character takes at least one code unit.
        if (at >= characterBudget)
            break;
    }
    return leadingUserPerceivedCharacters(text.first(end), characterBudget).size();
}
