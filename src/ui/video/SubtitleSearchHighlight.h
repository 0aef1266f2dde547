#pragma once

#include "text/SearchTextQuery.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The search matches of one cue's text, the first of them marked current
// when the cue holds the selected result. Pure; any thread.
namespace SubtitleSearchHighlight {

struct Mark {
    // In UTF-16 code units of the cue text.
    SearchTextQuery::Range range;
    bool isCurrent = false;
    bool operator==(const Mark&) const = default;
};

// None without a query or for one with no variants.
QList<Mark> marks(const QString& text, const std::optional<SearchTextQuery>& query, bool isCurrent);

} // namespace SubtitleSearchHighlight
