/*
 * Writes a confirmed text and a tail, each in its own colour, one after the other into a QML text
 * document. Every setter ignores an equal value, and otherwise rewrites the whole document through
 * fill and then emits changed.
 */
#include "ui/qml/hud/LiveTextDocument.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

LiveTextDocument::LiveTextDocument(QObject* parent) : QObject(parent) {}

template <typename T>
void LiveTextDocument::assign(T& field, const T& value) {
    if (field == value)
        return;
    field = value;
    fill();
    Q_EMIT changed();
}

void LiveTextDocument::setTextDocument(QQuickTextDocument* document) {
    if (m_textDocument == document)
        return;
    m_textDocument = document;
    fill();
    Q_EMIT changed();
}

void LiveTextDocument::setConfirmed(const QString& text) { assign(m_confirmed, text); }
void LiveTextDocument::setTail(const QString& text) { assign(m_tail, text); }
void LiveTextDocument::setConfirmedColor(const QColor& color) { assign(m_confirmedColor, color); }
void LiveTextDocument::setTailColor(const QColor& color) { assign(m_tailColor, color); }
void LiveTextDocument::setLineHeight(double height) { assign(m_lineHeight, height); }

void LiveTextDocument::fill() {
    // Values set before a document arrives are kept, and setTextDocument writes them.
    if (!m_textDocument)
        return;
    QTextDocument* document = m_textDocument->textDocument();
    QTextCursor cursor(document);
    // One edit block joins the removal and both inserts, so the layout is not updated for the
    // emptied document in between.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    QTextBlockFormat block;
    if (m_lineHeight > 0)
        block.setLineHeight(m_lineHeight, QTextBlockFormat::FixedHeight);
    // Set while one empty block remains: line breaks in the inserted texts start blocks that
    // inherit this height.
    cursor.setBlockFormat(block);
    QTextCharFormat settled;
    settled.setForeground(m_confirmedColor);
    cursor.insertText(m_confirmed, settled);
    QTextCharFormat changing;
    changing.setForeground(m_tailColor);
    cursor.insertText(m_tail, changing);
    cursor.endEditBlock();
}
