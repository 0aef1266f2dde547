#include "ui/qml/design/EditorLineSpacing.h"

#include "ui/design/DocumentLineGap.h"

#include <QTextDocument>

EditorLineSpacing::EditorLineSpacing(QObject* parent) : QObject(parent) {}

void EditorLineSpacing::setTextDocument(QQuickTextDocument* document) {
    if (document == m_textDocument)
        return;
    QObject::disconnect(m_contents);
    m_textDocument = document;
    if (QTextDocument* doc = this->document()) {
        // Queued: the document is not to be changed from inside its own
        // change notification.
        m_contents = connect(doc, &QTextDocument::contentsChange, this, &EditorLineSpacing::apply,
                             Qt::QueuedConnection);
    }
    Q_EMIT textDocumentChanged();
    apply();
}

void EditorLineSpacing::setLineSpacing(double spacing) {
    if (spacing == m_lineSpacing)
        return;
    m_lineSpacing = spacing;
    Q_EMIT lineSpacingChanged();
    apply();
}

QTextDocument* EditorLineSpacing::document() const {
    return m_textDocument ? m_textDocument->textDocument() : nullptr;
}

void EditorLineSpacing::apply() {
    QTextDocument* doc = document();
    if (!doc)
        return;
    // Blocks lack the gap only after the whole text was replaced, which
    // empties the undo history anyway.
    if (!hasDocumentLineGap(*doc, m_lineSpacing))
        applyDocumentLineGap(*doc, m_lineSpacing);
}
