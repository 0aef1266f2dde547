/*
 * Sets the line spacing of a whole document through its block formats and checks whether it is
 * already there.
 */
#include "ui/design/DocumentLineGap.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

void applyDocumentLineGap(QTextDocument& document, double gap) {
    const bool undoable = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextBlockFormat format;
    format.setLineHeight(gap, QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    // Merging touches the line height alone, so alignment, indents and other block settings
    // survive.
    cursor.mergeBlockFormat(format);
    document.setUndoRedoEnabled(undoable);
}

bool hasDocumentLineGap(const QTextDocument& document, double gap) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        // The comparison is exact, so pass the same gap value that was applied.
        if (format.lineHeightType() != QTextBlockFormat::LineDistanceHeight || format.lineHeight() != gap)
            return false;
    }
    return true;
}
