/*
 * Wraps the query's match ranges as marks in the order the query returns them; the result is still
 * empty only for the first, so at most one is current.
 */
#include "SubtitleSearchHighlight.h"

namespace SubtitleSearchHighlight {

QList<Mark> marks(const QString& text, const std::optional<SearchTextQuery>& query, bool isCurrent) {
    QList<Mark> result;
    if (!query || query->variants().isEmpty()) return result;
    const QList<SearchTextQuery::Range> ranges = query->matchRanges(text);
    result.reserve(ranges.size());
    for (const SearchTextQuery::Range& range : ranges) {
        result.append({range, isCurrent && result.isEmpty()});
    }
    return result;
}

} // namespace SubtitleSearchHighlight
