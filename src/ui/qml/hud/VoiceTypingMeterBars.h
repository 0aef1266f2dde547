#pragma once

#include "ui/hud/VoiceTypingMeterEngine.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The level meter's seven bars, drawn in one pass from one frame: pills
// 2.25 points wide, 4.75 apart, centred in the item and cut to its height.
// GUI thread.
class VoiceTypingMeterBars : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(VoiceTypingMeterFrame frame READ frame WRITE setFrame NOTIFY frameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit VoiceTypingMeterBars(QQuickItem* parent = nullptr);

    VoiceTypingMeterFrame frame() const { return m_frame; }
    void setFrame(const VoiceTypingMeterFrame& frame);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void frameChanged();
    void colorChanged();

private:
    VoiceTypingMeterFrame m_frame;
    QColor m_color;
};
