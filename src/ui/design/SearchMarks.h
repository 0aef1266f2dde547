#pragma once

#include <QList>

class QColor;
class QTextDocument;

// How a search match is painted in a transcript: the accent behind the
// matched characters, and nothing else of theirs changed. The note card's
// search view and the design kit's transcript view both paint this way.

// [from, to) in the positions of a QTextDocument: the UTF-16 code units of a
// text filled with setPlainText, except that each "\r\n" of the text is one
// block separator there.
struct DocumentRange {
    int from = 0;
    int to = 0;
    bool operator==(const DocumentRange&) const = default;
};

// The mark behind a match: the accent at 35 % in the dark appearance, 28 %
// in the light one.
QColor searchHighlightColor(bool dark);
// Sets the background of each range; the rest of the document, and every
// other property of the marked characters (colour, link, the playing band),
// keeps its format. Ranges that are empty or reach outside the document are
// left out. One change of the document, whose layout hears of it once
// however many ranges there are.
void markSearchHighlights(QTextDocument& document, const QList<DocumentRange>& ranges, const QColor& background);
