/*
 * Turns the laid-out lines under the playing words into rows of rectangles for a view. A new
 * document, a new line gap or a layout signal leads to recompute, which gets the rectangles from
 * playbackBandRects and passes them to setRects, where each row is compared with what it held. The
 * row count only grows, so lines that go are blanked rather than removed. The layout connections
 * belong to one document and one layout object, so watchLayout has to run again when either is
 * replaced.
 */
#include "ui/qml/design/PlaybackBandRenderer.h"

#include "ui/design/PlaybackBand.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>

int PlaybackBandPieces::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rects.size());
}

QVariant PlaybackBandPieces::data(const QModelIndex& index, int role) const {
    // Rejects an index of another model or one out of range, so the at() below stays within the
    // list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QRectF& rect = m_rects.at(index.row());
    switch (role) {
    case PieceXRole:
        return rect.x();
    case PieceYRole:
        return rect.y();
    case PieceWidthRole:
        return rect.width();
    case PieceHeightRole:
        return rect.height();
    default:
        return {};
    }
}

QHash<int, QByteArray> PlaybackBandPieces::roleNames() const {
    return {{PieceXRole, "pieceX"}, {PieceYRole, "pieceY"}, {PieceWidthRole, "pieceWidth"}, {PieceHeightRole, "pieceHeight"}};
}

void PlaybackBandPieces::setRects(const QList<QRectF>& rects) {
    // Rows below kept take a new rectangle and stored rows from kept on are blanked. With three
    // rows stored and one rectangle given, kept is 1 and rows 1 and 2 turn empty; with one stored
    // and three given, rows 1 to 2 are inserted.
    const int kept = int(std::min(rects.size(), m_rects.size()));
    for (int row = 0; row < int(m_rects.size()); ++row) {
        const QRectF rect = row < kept ? rects.at(row) : QRectF();
        // Rows already blank compare equal here, so they stay silent on later calls.
        if (rect == m_rects.at(row))
            continue;
        m_rects[row] = rect;
        Q_EMIT dataChanged(index(row), index(row));
    }
    if (rects.size() > m_rects.size()) {
        // The last row is inclusive, hence the minus one, and views must be told before the list
        // grows.
        beginInsertRows({}, kept, int(rects.size()) - 1);
        m_rects.append(rects.mid(kept));
        endInsertRows();
    }
}

void PlaybackBandPieces::reserve(int rows) {
    if (rows <= int(m_rects.size()))
        return;
    beginInsertRows({}, int(m_rects.size()), rows - 1);
    m_rects.resize(rows);
    endInsertRows();
}

PlaybackBandRenderer::PlaybackBandRenderer(QObject* parent) : QObject(parent) {}

void PlaybackBandRenderer::setReservedPieces(int count) {
    if (count == m_reservedPieces)
        return;
    m_reservedPieces = count;
    Q_EMIT reservedPiecesChanged();
    // Lowering the count changes the property alone, as reserve never takes rows away.
    m_pieces.reserve(count);
}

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
    // The colour has no part in the geometry, so the pieces are not computed again.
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
    // Drops the old connections first, otherwise a relayout would run recompute once for each time
    // this was called.
    for (const QMetaObject::Connection& connection : std::as_const(m_layoutConnections))
        QObject::disconnect(connection);
    m_layoutConnections.clear();
    QTextDocument* document = m_textDocument ? m_textDocument->textDocument() : nullptr;
    if (!document)
        return;
    // Every relayout (new text or format, another width) ends in one of these.
    m_layoutConnections.append(connect(document, &QTextDocument::documentLayoutChanged, this, [this] {
        // The document has another layout object now, and the two connections below were made to
        // the old one.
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
    // The pieces tell only the rows that moved, came or went.
    m_pieces.setRects(document ? playbackBandRects(*document, m_lineGap) : QList<QRectF>());
}
