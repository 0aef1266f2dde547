#include "ui/qml/notecard/HighlightedSearchViewDocument.h"

#include "ui/design/DocumentLineGap.h"
#include "ui/notecard/NoteCardControlsHighlight.h"

#include <QTextDocument>

HighlightedSearchViewDocument::HighlightedSearchViewDocument(QObject* parent) : QObject(parent) {}

void HighlightedSearchViewDocument::setTextDocument(QQuickTextDocument* document) {
    if (document == m_textDocument)
        return;
    m_textDocument = document;
    Q_EMIT textDocumentChanged();
    rebuild();
}

void HighlightedSearchViewDocument::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    rebuild();
}

void HighlightedSearchViewDocument::setSearchText(const QString& searchText) {
    if (searchText == m_searchText)
        return;
    m_searchText = searchText;
    Q_EMIT searchTextChanged();
    rebuild();
}

void HighlightedSearchViewDocument::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
    rebuild();
}

void HighlightedSearchViewDocument::setLineGap(double gap) {
    if (gap == m_lineGap)
        return;
    m_lineGap = gap;
    Q_EMIT lineGapChanged();
    if (QTextDocument* doc = document())
        applyDocumentLineGap(*doc, m_lineGap);
}

void HighlightedSearchViewDocument::componentComplete() {
    m_complete = true;
    rebuild();
}

QTextDocument* HighlightedSearchViewDocument::document() const {
    return m_complete && m_textDocument ? m_textDocument->textDocument() : nullptr;
}

void HighlightedSearchViewDocument::rebuild() {
    QTextDocument* doc = document();
    if (!doc)
        return;
    // Highlighting is formatting, not editing: nothing to undo. The text is
    // set afresh even when only the marks move: a document whose formats
    // alone change lays itself out again on a timer, a frame or so late.
    doc->setUndoRedoEnabled(false);
    doc->setPlainText(m_text);
    applyDocumentLineGap(*doc, m_lineGap);
    markSearchHighlights(*doc, searchHighlightRanges(m_text, m_searchText), searchHighlightColor(m_dark));
}
