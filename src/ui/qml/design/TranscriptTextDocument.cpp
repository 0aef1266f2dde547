#include "ui/qml/design/TranscriptTextDocument.h"

#include "core/GraphemeClusters.h"
#include "ui/design/DocumentLineGap.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

TranscriptTextDocument::TranscriptTextDocument(QObject* parent) : QObject(parent) {}

void TranscriptTextDocument::setTextDocument(QQuickTextDocument* document) {
    if (document == m_textDocument)
        return;
    m_textDocument = document;
    Q_EMIT textDocumentChanged();
    rebuild();
}

void TranscriptTextDocument::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    m_boundaries = graphemeClusterBoundaries(m_text);
    Q_EMIT textChanged();
    // The links are placed on the characters of the text they came with.
    setLinks(m_linkList);
    rebuild();
}

void TranscriptTextDocument::setLinks(const QVariantList& links) {
    QList<Link> placed;
    for (const QVariant& entry : links) {
        const QVariantMap link = entry.toMap();
        const std::optional<CodeUnitRange> range = playbackRangeInCodeUnits(
            m_boundaries, {link.value(QStringLiteral("start")).toInt(), link.value(QStringLiteral("end")).toInt()});
        const QString address = link.value(QStringLiteral("address")).toString();
        if (range && !address.isEmpty())
            placed.append({*range, address});
    }
    const bool same = links == m_linkList;
    m_linkList = links;
    m_links = std::move(placed);
    if (same)
        return;
    Q_EMIT linksChanged();
    rebuild();
}

void TranscriptTextDocument::setPlaybackStart(int start) {
    if (start == m_playbackStart)
        return;
    m_playbackStart = start;
    Q_EMIT playbackRangeChanged();
    remark();
}

void TranscriptTextDocument::setPlaybackEnd(int end) {
    if (end == m_playbackEnd)
        return;
    m_playbackEnd = end;
    Q_EMIT playbackRangeChanged();
    remark();
}

void TranscriptTextDocument::setLineGap(double gap) {
    if (gap == m_lineGap)
        return;
    m_lineGap = gap;
    Q_EMIT lineGapChanged();
    applyLineGap();
}

void TranscriptTextDocument::setTextColor(const QColor& color) {
    if (color == m_textColor)
        return;
    m_textColor = color;
    Q_EMIT textColorChanged();
    remark();
}

void TranscriptTextDocument::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
    remark();
}

void TranscriptTextDocument::componentComplete() {
    m_complete = true;
    rebuild();
}

QTextDocument* TranscriptTextDocument::document() const {
    return m_complete && m_textDocument ? m_textDocument->textDocument() : nullptr;
}

void TranscriptTextDocument::rebuild() {
    QTextDocument* doc = document();
    if (!doc)
        return;
    // Marking is formatting, not editing: nothing to undo. The text, its gap,
    // its links and the band reach the layout as one change, not one per
    // link.
    doc->setUndoRedoEnabled(false);
    QTextCursor block(doc);
    block.beginEditBlock();
    doc->setPlainText(m_text);
    m_marked.reset();
    applyLineGap();
    applyLinks();
    remark();
    block.endEditBlock();
}

void TranscriptTextDocument::applyLineGap() {
    QTextDocument* doc = document();
    if (!doc)
        return;
    applyDocumentLineGap(*doc, m_lineGap);
}

void TranscriptTextDocument::remark() {
    QTextDocument* doc = document();
    if (!doc)
        return;
    const std::optional<CodeUnitRange> range =
        playbackRangeInCodeUnits(m_boundaries, {m_playbackStart, m_playbackEnd});
    // One change for the layout however many links are set again.
    QTextCursor block(doc);
    block.beginEditBlock();
    if (m_marked) {
        // The text is plain, so the words outside the band have no format of
        // their own to restore.
        QTextCursor cursor(doc);
        cursor.setPosition(static_cast<int>(m_marked->from));
        cursor.setPosition(static_cast<int>(m_marked->to), QTextCursor::KeepAnchor);
        cursor.setCharFormat(QTextCharFormat());
        applyLinks();
    }
    markPlaybackBand(*doc, range, m_textColor, m_dark);
    m_marked = range;
    block.endEditBlock();
}

// A link keeps the text's own look: only the address is set.
void TranscriptTextDocument::applyLinks() {
    QTextDocument* doc = document();
    if (!doc)
        return;
    for (const Link& link : std::as_const(m_links)) {
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(link.address);
        QTextCursor cursor(doc);
        cursor.setPosition(static_cast<int>(link.range.from));
        cursor.setPosition(static_cast<int>(link.range.to), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
}
