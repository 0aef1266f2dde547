/*
 * Draws a voice level frame as a row of pill bars; a new frame or colour is stored, signalled and
 * followed by a repaint request, and an equal value does none of this.
 */
#include "ui/qml/hud/VoiceTypingMeterBars.h"

#include <QPainter>

#include <algorithm>

namespace {

// Points: the width the seven bars span, one bar's width and the step
// from one bar's left edge to the next.
constexpr qreal kSpan = 30.75;
// The span follows from these two: six steps and a last bar, 6 × 4.75 + 2.25 = 30.75. Change them
// together, or the row is no longer centred.
constexpr qreal kBarWidth = 2.25;
constexpr qreal kBarStep = 4.75;
constexpr qreal kHeight = 24;

} // namespace

VoiceTypingMeterBars::VoiceTypingMeterBars(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setImplicitSize(kSpan, kHeight);
}

void VoiceTypingMeterBars::setFrame(const VoiceTypingMeterFrame& frame) {
    if (frame == m_frame)
        return;
    m_frame = frame;
    Q_EMIT frameChanged();
    update();
}

void VoiceTypingMeterBars::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void VoiceTypingMeterBars::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    const qreal left = (width() - kSpan) / 2;
    for (std::size_t i = 0; i < m_frame.heights.size(); ++i) {
        // A bar grows from the vertical middle: height 10 in an item 24 high starts at y = 7.
        const qreal height = std::clamp(m_frame.heights[i], 0.0, this->height());
        const QRectF bar(left + kBarStep * static_cast<qreal>(i), (this->height() - height) / 2, kBarWidth, height);
        painter->drawRoundedRect(bar, kBarWidth / 2, kBarWidth / 2);
    }
}
