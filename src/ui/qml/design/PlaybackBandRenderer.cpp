#include "ui/qml/design/PlaybackBandRenderer.h"

#include "ui/design/PlaybackBand.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

PlaybackBandRenderer::PlaybackBandRenderer(QObject* parent) : QObject(parent) {}

void PlaybackBandRenderer::setTextDocument(QQuickTextDocument* document) {
    if (document == m_textDocument)
        return;
    m_textDocument = document;
    Q_EMIT textDocumentChanged();
    watchLayout();
    recompute();
}

void PlaybackBandRenderer::setBand(const QColor& band) {
    if (band == m_band)
        return;
    m_band = band;
    Q_EMIT bandChanged();
}

void PlaybackBandRenderer::setLineGap(double gap) {
    if (gap == m_lineGap)
        return;
    m_lineGap = gap;
    Q_EMIT lineGapChanged();
    recompute();
}

double PlaybackBandRenderer::cornerRadius() const {
    return kPlaybackBandCornerRadius;
}

void PlaybackBandRenderer::watchLayout() {
    for (const QMetaObject::Connection& connection : std::as_const(m_layoutConnections))
        QObject::disconnect(connection);
    m_layoutConnections.clear();
    QTextDocument* document = m_textDocument ? m_textDocument->textDocument() : nullptr;
    if (!document)
        return;
    // Every relayout (new text or format, another width) ends in one of these.
    m_layoutConnections.append(connect(document, &QTextDocument::documentLayoutChanged, this, [this] {
        watchLayout();
        recompute();
    }));
    if (QAbstractTextDocumentLayout* layout = document->documentLayout()) {
        m_layoutConnections.append(
            connect(layout, &QAbstractTextDocumentLayout::update, this, &PlaybackBandRenderer::recompute));
        m_layoutConnections.append(connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, this,
                                           &PlaybackBandRenderer::recompute));
    }
}

void PlaybackBandRenderer::recompute() {
    QTextDocument* document = m_textDocument ? m_textDocument->textDocument() : nullptr;
    QList<QRectF> rects = document ? playbackBandRects(*document, m_lineGap) : QList<QRectF>();
    if (rects == m_rects)
        return;
    m_rects = std::move(rects);
    Q_EMIT rectsChanged();
}
