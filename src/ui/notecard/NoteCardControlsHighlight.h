#pragma once

#include "text/SearchTextQuery.h"
#include "ui/design/SearchMarks.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class QTextDocument;

// The search highlights of a note's text, in the positions of a document
// filled with it as plain text (DocumentRange), painted as the design kit
// paints every search mark.

// A search of fewer characters (user-perceived) highlights nothing.
inline constexpr qsizetype kMinimumHighlightedSearchLength = 2;

// The document range of a match given in code units of `text`; none when
// it is empty, lies outside the text or ends inside a surrogate pair or
// between the two halves of "\r\n".
std::optional<DocumentRange> documentRangeForMatch(const QString& text, SearchTextQuery::Range range);
// Every match of the search's script variants in `text` that the document
// can express, in order.
QList<DocumentRange> searchHighlightRanges(const QString& text, const QString& searchText);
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
