/*
 * Draws a text in one colour inside an item that reaches past it by the inset on each side. A
 * setter that changes something asks for a repaint, and each paint lays the text out anew in the
 * preset's style, as one fitted line or within the text's width.
 */
#include "ui/qml/notecard/TranscribingSheenTextLayer.h"

#include <QPainter>
#include <QTextLayout>

TranscribingSheenTextLayer::TranscribingSheenTextLayer(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
}

void TranscribingSheenTextLayer::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    update();
}

void TranscribingSheenTextLayer::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void TranscribingSheenTextLayer::setStyle(TranscribingSheenTextView::Preset preset) {
    if (preset == m_preset)
        return;
    m_preset = preset;
    Q_EMIT styleChanged();
    update();
}

void TranscribingSheenTextLayer::paint(QPainter* painter) {
    // A layer no wider than its insets belongs to a text of no width.
    if (width() <= 2 * kTranscribingSheenTextInset)
        return;
    const TranscribingSheenStyle& style = TranscribingSheenTextView::styleFor(m_preset);
    // Takes the inset off all four sides to get back to the text's own area: with an inset of 4,
    // an item 100 wide leaves 92.
    const QRectF textRect = boundingRect().adjusted(kTranscribingSheenTextInset, kTranscribingSheenTextInset,
                                                    -kTranscribingSheenTextInset, -kTranscribingSheenTextInset);
    painter->setPen(m_color);
    QTextLayout layout;
    if (style.isSingleLine) {
        style.layOut(layout, style.fittedLine(m_text, textRect.width()), std::nullopt);
        // The line is centred on the text's height.
        layout.draw(painter, QPointF(textRect.left(), textRect.top() + (textRect.height() - style.lineHeight()) / 2));
        return;
    }
    style.layOut(layout, m_text, textRect.width());
    layout.draw(painter, textRect.topLeft());
}
