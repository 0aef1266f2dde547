#include "ui/qml/players/VideoFrameItem.h"

#include <QPainter>
#include <QVideoSink>

VideoFrameItem::VideoFrameItem(QQuickItem* parent) : QQuickPaintedItem(parent), m_sink(new QVideoSink(this)) {
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoFrameItem::takeFrame);
}

void VideoFrameItem::takeFrame(const QVideoFrame& frame) {
    // Holding the frame only keeps a reference to the decoder's buffer; the
    // conversion waits for the next paint of the item shown.
    m_frame = frame;
    m_frameIsNew = true;
    if (isVisible())
        update();
}

void VideoFrameItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    // A frame that came while hidden is drawn once the item shows again.
    if (change == ItemVisibleHasChanged && value.boolValue && m_frameIsNew)
        update();
}

QRectF VideoFrameItem::fittedRect(const QSizeF& picture, const QRectF& bounds) {
    if (picture.isEmpty() || bounds.isEmpty())
        return {};
    const QSizeF size = picture.scaled(bounds.size(), Qt::KeepAspectRatio);
    return QRectF(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
                  size.height());
}

void VideoFrameItem::paint(QPainter* painter) {
    // Whatever repaints a hidden item (a resize) draws the picture it has.
    if (m_frameIsNew && isVisible()) {
        m_picture = m_frame.isValid() ? m_frame.toImage() : QImage();
        // The decoder may reuse its buffer once nothing holds the frame.
        m_frame = QVideoFrame();
        m_frameIsNew = false;
    }
    const QRectF bounds = boundingRect();
    const QRectF target = fittedRect(m_picture.size(), bounds);
    if (target.isEmpty())
        return;
    painter->fillRect(bounds, Qt::black);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth());
    painter->drawImage(target, m_picture);
}
