/*
 * Builds the one text a paragraph is drawn with and the character ranges that go with it, then
 * finds which of them are playing. composeSegmentText walks the segments once, keeping a running
 * character length, and records marks, links and one span per segment. segmentTextBand later takes
 * those spans with the same paragraph and turns a playing range in paragraph positions into a band
 * in the composed text.
 */
#include "ui/detail/TranscriptSegmentText.h"

#include "core/GraphemeClusters.h"
#include "text/SearchTextQuery.h"
#include "ui/design/SegmentLink.h"
#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <algorithm>

namespace {

qsizetype segmentCharacterCount(QStringView text) {
    // The boundary list includes both ends of the text, so it has one entry more than there are
    // characters.
    return graphemeClusterBoundaries(text).size() - 1;
}

bool rangesOverlap(CharacterRange a, CharacterRange b) {
    // Ranges are half-open, so {0, 5} and {5, 9} do not overlap; the first two tests refuse an
    // empty range, which could otherwise count when it lies inside the other.
    return a.start < a.end && b.start < b.end && a.start < b.end && b.start < a.end;
}

// The character index of a code-unit position of a text, when it falls on a
// character boundary.
std::optional<qsizetype> characterIndexAt(const QList<qsizetype>& boundaries, qsizetype codeUnit) {
    const auto found = std::lower_bound(boundaries.cbegin(), boundaries.cend(), codeUnit);
    if (found == boundaries.cend() || *found != codeUnit)
        return std::nullopt;
    return found - boundaries.cbegin();
}

QList<CharacterRange> marksIn(const SearchTextQuery& query, QStringView text, const QList<qsizetype>& boundaries) {
    QList<CharacterRange> marks;
    for (const SearchTextQuery::Range& match : query.matchRanges(text)) {
        const std::optional<qsizetype> from = characterIndexAt(boundaries, match.start);
        const std::optional<qsizetype> to = characterIndexAt(boundaries, match.start + match.length);
        if (from && to && *from < *to)
            marks.append({*from, *to});
    }
    return marks;
}

} // namespace

QList<CharacterRange> searchMarkRanges(const SearchTextQuery& query, QStringView text) {
    return marksIn(query, text, graphemeClusterBoundaries(text));
}

ComposedSegmentText composeSegmentText(const TranscriptParagraph& paragraph, const QString& searchText) {
    ComposedSegmentText composed;
    const SearchTextQuery query = searchText.isEmpty() ? SearchTextQuery() : SearchTextQuery::scriptVariants(searchText);
    qsizetype length = 0;
    const QList<TranscriptParagraph::Segment>& segments = paragraph.originalSegments;
    for (qsizetype index = 0; index < segments.size(); ++index) {
        const TranscriptParagraph::Segment& segment = segments[index];
        const QList<qsizetype> boundaries = graphemeClusterBoundaries(segment.text);
        const qsizetype pieceLength = boundaries.size() - 1;
        const qsizetype before = length;
        // Characters are counted at the seam only: appending can merge the
        // last character with what follows it, never anything before that.
        if (composed.text.isEmpty() || segment.text.isEmpty())
            length += pieceLength;
        else
            length += segmentCharacterCount(lastUserPerceivedCharacter(composed.text).toString() + segment.text) - 1;
        composed.text += segment.text;
        // Where the piece's own characters stand: counted back from its end,
        // so that after a first character merged into the one before, the
        // rest still lines up. The link starts after the text before it.
        const qsizetype offset = length - pieceLength;
        // With "e" composed and a piece of a combining accent plus "a", pieceLength is 2 but
        // length goes from 1 to 2, so offset is 0: a mark on "a" lands at {1, 2}, and the link is
        // {1, 2}.
        const qsizetype pieceStart = std::max(before, offset);
        if (!query.isEmpty()) {
            for (const CharacterRange& mark : marksIn(query, segment.text, boundaries))
                composed.searchMarks.append({offset + mark.start, offset + mark.end});
        }
        // A piece that is empty or merges wholly into the character before adds no length and gets
        // no link.
        if (pieceStart < length)
            composed.links.append({{pieceStart, length}, segmentLinkAddress(segment.startTime)});
        // Appended for empty pieces too, because segmentTextBand pairs spans with segments by
        // index.
        composed.segmentSpans.append({before, length});
        if (index + 1 < segments.size() &&
            joinsWithSpace(lastUserPerceivedCharacter(segment.text),
                           leadingUserPerceivedCharacters(segments[index + 1].text, 1))) {
            // Counted after the span is closed, so the space lies between two spans.
            composed.text += u' ';
            ++length;
        }
    }
    return composed;
}

std::optional<CharacterRange> segmentTextBand(const TranscriptParagraph& paragraph,
                                              const QList<CharacterRange>& segmentSpans, bool isHighlighted,
                                              std::optional<CharacterRange> currentHighlightRange) {
    if (!isHighlighted || !currentHighlightRange)
        return std::nullopt;
    const QList<TranscriptParagraph::Segment>& segments = paragraph.originalSegments;
    std::optional<qsizetype> bandStart;
    qsizetype bandEnd = 0;
    for (qsizetype index = 0; index < segments.size() && index < segmentSpans.size(); ++index) {
        if (!rangesOverlap(segments[index].rangeInParagraph, *currentHighlightRange))
            continue;
        // Spans {0, 4} and {5, 9} both playing give {0, 9}: the end moves on, the start stays at
        // the first.
        bandEnd = segmentSpans[index].end;
        if (!bandStart)
            bandStart = segmentSpans[index].start;
    }
    if (bandStart && *bandStart < bandEnd)
        return CharacterRange{*bandStart, bandEnd};
    return std::nullopt;
}
