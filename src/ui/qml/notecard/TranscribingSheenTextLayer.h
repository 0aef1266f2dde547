#pragma once

#include "ui/qml/notecard/TranscribingSheenTextView.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One copy of a sheen text in one colour. The layer reaches the text inset
// past the text on every side, and it is drawn again only when its text,
// colour, style or size changes, never while the band moves. GUI thread.
class TranscribingSheenTextLayer : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(TranscribingSheenTextView::Preset style READ style WRITE setStyle NOTIFY styleChanged)
public:
    explicit TranscribingSheenTextLayer(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    TranscribingSheenTextView::Preset style() const { return m_preset; }
    void setStyle(TranscribingSheenTextView::Preset preset);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void textChanged();
    void colorChanged();
    void styleChanged();

private:
    QString m_text;
    QColor m_color;
    TranscribingSheenTextView::Preset m_preset = TranscribingSheenTextView::CardBody;
};
