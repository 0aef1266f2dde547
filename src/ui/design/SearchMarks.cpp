#include "ui/design/SearchMarks.h"

#include "ui/design/DesignColors.h"

#include <QColor>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

QColor searchHighlightColor(bool dark) {
    return withOpacity(colorToken(ColorToken::accent).resolved(dark), dark ? 0.35 : 0.28);
}

void markSearchHighlights(QTextDocument& document, const QList<DocumentRange>& ranges, const QColor& background) {
    QTextCharFormat mark;
    mark.setBackground(background);
    const int last = document.characterCount() - 1;
    // Outside an edit block each merge is a change of its own, which the
    // layout of a shown document follows by laying the block out again: a
    // paragraph with thousands of matches was laid out thousands of times.
    QTextCursor block(&document);
    block.beginEditBlock();
    for (const DocumentRange& range : ranges) {
        if (range.from < 0 || range.to > last || range.from >= range.to)
            continue;
        QTextCursor cursor(&document);
        cursor.setPosition(range.from);
        cursor.setPosition(range.to, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(mark);
    }
    block.endEditBlock();
}
