#pragma once

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

// The band behind the playing words of a TextEdit: one rounded piece per
// laid-out line, in the document's coordinates (the view offsets them by the
// TextEdit's padding and draws them under the text). Follows the document's
// layout, so a new text, range, width or line gap moves the pieces.
class PlaybackBandRenderer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    Q_PROPERTY(QColor band READ band WRITE setBand NOTIFY bandChanged)
    Q_PROPERTY(double lineGap READ lineGap WRITE setLineGap NOTIFY lineGapChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius CONSTANT)
    Q_PROPERTY(QList<QRectF> rects READ rects NOTIFY rectsChanged)
public:
    explicit PlaybackBandRenderer(QObject* parent = nullptr);

    QQuickTextDocument* textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument* document);
    QColor band() const { return m_band; }
    void setBand(const QColor& band);
    double lineGap() const { return m_lineGap; }
    void setLineGap(double gap);
    double cornerRadius() const;
    QList<QRectF> rects() const { return m_rects; }

Q_SIGNALS:
    void textDocumentChanged();
    void bandChanged();
    void lineGapChanged();
    void rectsChanged();

private:
    void watchLayout();
    void recompute();

    QPointer<QQuickTextDocument> m_textDocument;
    QColor m_band{Qt::transparent};
    double m_lineGap = 0;
    QList<QRectF> m_rects;
    QList<QMetaObject::Connection> m_layoutConnections;
};
