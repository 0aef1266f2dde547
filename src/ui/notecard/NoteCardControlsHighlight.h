#pragma once

#include "text/SearchTextQuery.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class QTextDocument;

// The search highlights of a note's text. The text is shown in a
// QTextDocument filled with setPlainText, whose positions are UTF-16 code
// units except that each "\r\n" becomes one block separator.

// [from, to) in the positions of such a document.
struct DocumentRange {
    int from = 0;
    int to = 0;
    bool operator==(const DocumentRange&) const = default;
};

// A search of fewer characters (user-perceived) highlights nothing.
inline constexpr qsizetype kMinimumHighlightedSearchLength = 2;

// The document range of a match given in code units of `text`; none when
// it is empty, lies outside the text or ends inside a surrogate pair or
// between the two halves of "\r\n".
std::optional<DocumentRange> documentRangeForMatch(const QString& text, SearchTextQuery::Range range);
// Every match of the search's script variants in `text` that the document
// can express, in order.
QList<DocumentRange> searchHighlightRanges(const QString& text, const QString& searchText);
// The highlight behind a match: the accent at 35 % in the dark appearance,
// 28 % in the light one.
QColor searchHighlightColor(bool dark);
// Sets the background of each range; the rest of the document keeps its
// formats.
void markSearchHighlights(QTextDocument& document, const QList<DocumentRange>& ranges, const QColor& background);
