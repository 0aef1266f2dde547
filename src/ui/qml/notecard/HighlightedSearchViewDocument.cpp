#include "ui/qml/notecard/HighlightedSearchViewDocument.h"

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
    // Highlighting is formatting, not editing: nothing to undo.
    doc->setUndoRedoEnabled(false);
    doc->setPlainText(m_text);
    markSearchHighlights(*doc, searchHighlightRanges(m_text, m_searchText), searchHighlightColor(m_dark));
}
