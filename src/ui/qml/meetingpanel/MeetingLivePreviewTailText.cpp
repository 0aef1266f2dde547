/*
 * Writes a two-coloured line of text into a QML text document. Each setter that sees a new value
 * stores it and calls fill(), which rewrites the whole document from the stored fields and then
 * emits the one signal shared by the properties. The properties can therefore be set in whatever
 * order QML assigns them.
 */
#include "MeetingLivePreviewTailText.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

MeetingLivePreviewTailText::MeetingLivePreviewTailText(QObject* parent) : QObject(parent) {}

void MeetingLivePreviewTailText::setTextDocument(QQuickTextDocument* document) {
    if (m_textDocument == document)
        return;
    m_textDocument = document;
    fill();
}

void MeetingLivePreviewTailText::setInk(const QString& ink) {
    if (m_ink == ink)
        return;
    m_ink = ink;
    fill();
}

void MeetingLivePreviewTailText::setGray(const QString& gray) {
    if (m_gray == gray)
        return;
    m_gray = gray;
    fill();
}

void MeetingLivePreviewTailText::setInkColor(const QColor& color) {
    if (m_inkColor == color)
        return;
    m_inkColor = color;
    fill();
}

void MeetingLivePreviewTailText::setGrayColor(const QColor& color) {
    if (m_grayColor == color)
        return;
    m_grayColor = color;
    fill();
}

void MeetingLivePreviewTailText::setLineGap(double gap) {
    if (m_lineGap == gap)
        return;
    m_lineGap = gap;
    fill();
}

// Joins the runs as fill() does, so the two must change together: "so we" and "agree" give "so we
// agree", while an empty run adds no space.
QString MeetingLivePreviewTailText::plainText() const {
    if (m_ink.isEmpty() || m_gray.isEmpty())
        return m_ink + m_gray;
    return m_ink + QLatin1Char(' ') + m_gray;
}

void MeetingLivePreviewTailText::fill() {
    // Null before a document is assigned, and again once it is destroyed, as the QPointer then
    // clears itself.
    QTextDocument* document = m_textDocument ? m_textDocument->textDocument() : nullptr;
    if (document) {
        document->clear();
        QTextCursor cursor(document);
        QTextBlockFormat block;
        block.setLineHeight(m_lineGap, QTextBlockFormat::LineDistanceHeight);
        // Applied to the one empty block that clear() leaves, so the text goes in with the gap
        // already set.
        cursor.setBlockFormat(block);
        QTextCharFormat inkFormat;
        inkFormat.setForeground(m_inkColor);
        QTextCharFormat grayFormat;
        grayFormat.setForeground(m_grayColor);
        // insertText takes the text as it is: no run is read as markup.
        cursor.insertText(m_ink, inkFormat);
        if (!m_ink.isEmpty() && !m_gray.isEmpty())
            cursor.insertText(QStringLiteral(" "), grayFormat);
        cursor.insertText(m_gray, grayFormat);
    }
    // Emitted without a document too, since plainText and the other properties have changed all
    // the same.
    Q_EMIT changed();
}
