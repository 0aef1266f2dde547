#pragma once

#include "ui/notecard/VideoThumbnailLoader.h"

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The picture of a video note's thumbnail, clipped to its rounded frame: the
// image (blurred and enlarged behind itself, then fitted) or the placeholder
// gradient, under a darkening towards the bottom edge. It loads while it is
// on screen (in a window and visible) and drops the image when it leaves.
// GUI thread.
class VideoMessageThumbnailItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    // The placeholder's tint: the primary text colour of the window.
    Q_PROPERTY(QColor placeholderTint READ placeholderTint WRITE setPlaceholderTint NOTIFY placeholderTintChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(bool didFailToLoad READ didFailToLoad NOTIFY didFailToLoadChanged)
public:
    explicit VideoMessageThumbnailItem(QQuickItem* parent = nullptr);

    QUrl url() const { return m_loader.url(); }
    void setUrl(const QUrl& url);
    QColor placeholderTint() const { return m_placeholderTint; }
    void setPlaceholderTint(const QColor& tint);
    bool hasImage() const { return m_loader.hasImage(); }
    bool didFailToLoad() const { return m_loader.didFailToLoad(); }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void urlChanged();
    void placeholderTintChanged();
    void imageChanged();
    void didFailToLoadChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void followScreen();
    const QImage& blurredBackdrop(const QSizeF& size);

    VideoThumbnailLoader m_loader;
    QColor m_placeholderTint{Qt::black};
    QImage m_backdrop;
    QSize m_backdropSize;
};
