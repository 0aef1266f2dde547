#pragma once

#include "text/SearchTextQuery.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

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
// formats. One change of the document, whose layout hears of it once however
// many ranges there are.
void markSearchHighlights(QTextDocument& document, const QList<DocumentRange>& ranges, const QColor& background);
// Fills the document with `text` as plain text, `lineGap` pixels between its
// lines and `background` behind each range, all as one change of the
// document: it is laid out once, not once per range.
void setMarkedPlainText(QTextDocument& document, const QString& text, double lineGap,
                        const QList<DocumentRange>& ranges, const QColor& background);
// How much of `text`, in code units, a view that shows only its first
// `lineLimit` lines needs: the text before its (lineLimit + 1)th line break,
// and no more than `characterBudget` user-perceived characters of it, so that
// a view laying out at most characterBudget / (lineLimit + 1) characters a
// line still holds a line more than it shows. The whole text when lineLimit
// is 0 or less.
qsizetype shownTextLength(QStringView text, int lineLimit, qsizetype characterBudget);

// User-perceived characters a line of a cut view is first assumed to hold
// at most when its width or font is not known.
inline constexpr qsizetype kUnknownWidthCharactersPerLine = 512;
// Otherwise a line `lineWidth` pixels wide is assumed to hold characters a
// quarter of the font's `pixelSize` wide, narrower than the letters and
// spaces of a text font, and 16 at least: the held text then fills a line
// more than is shown, and a view of narrower characters takes more.
qsizetype charactersPerLine(double lineWidth, int pixelSize);
