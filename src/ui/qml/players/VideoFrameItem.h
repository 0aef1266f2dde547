#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVideoFrame>
#include <QtQml/qqmlregistration.h>

class QVideoSink;

// The video's picture where Qt Multimedia's VideoOutput draws nothing: under
// Qt Quick's software renderer its video node needs the RHI. The frames
// arrive on the item's own sink, as on a VideoOutput's; the newest one is
// turned into an image when it is next painted (so a frame that is never
// shown costs nothing, and none is converted while the item is hidden) and
// drawn at its own ratio, centred, with black bars. No frame, or an empty
// one, paints nothing. GUI thread.
class VideoFrameItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVideoSink* videoSink READ videoSink CONSTANT)
    Q_MOC_INCLUDE(<QVideoSink>)
public:
    explicit VideoFrameItem(QQuickItem* parent = nullptr);

    QVideoSink* videoSink() const { return m_sink; }
    // The picture last drawn, from the frame it was converted from; null
    // before the first frame is drawn and after an empty one.
    const QImage& picture() const { return m_picture; }

    void paint(QPainter* painter) override;

    // Where a picture of that size lies in the bounds: as large as fits at
    // its own ratio, centred; empty when either is.
    static QRectF fittedRect(const QSizeF& picture, const QRectF& bounds);

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void takeFrame(const QVideoFrame& frame);

    QVideoSink* m_sink = nullptr;
    QVideoFrame m_frame;
    bool m_frameIsNew = false;
    QImage m_picture;
};
