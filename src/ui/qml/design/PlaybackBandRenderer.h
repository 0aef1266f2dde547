#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

// The band's pieces as rows that change in place: a view of them keeps its
// items as the band moves, where a new list each time would have it make
// them all anew (and leave their objects to the QML collector) four times a
// second while a note plays. A line the band leaves keeps its row, empty
// (no width), until the band spans that many lines again: a band moving
// between one and two lines made and dropped a piece at every other move.
class PlaybackBandPieces : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the pieces of a playback band")
public:
    enum Role { PieceXRole = Qt::UserRole + 1, PieceYRole, PieceWidthRole, PieceHeightRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRects(const QList<QRectF>& rects);
    // At least that many rows, the ones past the band empty.
    void reserve(int rows);

private:
    QList<QRectF> m_rects;
};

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
    // The pieces, for a view that draws them.
    Q_PROPERTY(PlaybackBandPieces* pieces READ pieces CONSTANT)
    // Empty pieces made with the view, before any band: the step that
    // first bands a text then makes no item.
    Q_PROPERTY(int reservedPieces READ reservedPieces WRITE setReservedPieces NOTIFY reservedPiecesChanged)
public:
    explicit PlaybackBandRenderer(QObject* parent = nullptr);

    QQuickTextDocument* textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument* document);
    QColor band() const { return m_band; }
    void setBand(const QColor& band);
    double lineGap() const { return m_lineGap; }
    void setLineGap(double gap);
    double cornerRadius() const;
    PlaybackBandPieces* pieces() { return &m_pieces; }
    int reservedPieces() const { return m_reservedPieces; }
    void setReservedPieces(int count);

Q_SIGNALS:
    void textDocumentChanged();
    void reservedPiecesChanged();
    void bandChanged();
    void lineGapChanged();

private:
    void watchLayout();
    void recompute();

    QPointer<QQuickTextDocument> m_textDocument;
    QColor m_band{Qt::transparent};
    double m_lineGap = 0;
    PlaybackBandPieces m_pieces;
    int m_reservedPieces = 0;
    QList<QMetaObject::Connection> m_layoutConnections;
};
