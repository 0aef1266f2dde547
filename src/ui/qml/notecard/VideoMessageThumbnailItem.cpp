/*
 * Paints a picture supplied by a loader and keeps a blurred copy of it between paints. The
 * loader's signals drive the repaints: a new image throws the blurred copy away, while a failure
 * changes the placeholder's strength. Scene and visibility changes tell the loader whether the
 * item is on screen. Painting asks for the blurred copy only when there is an image, and repaints
 * at an unchanged size reuse it.
 */
#include "ui/qml/notecard/VideoMessageThumbnailItem.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kCornerRadius = 10;
constexpr double kBackdropScale = 1.12;
constexpr double kBackdropBlurRadius = 10;
constexpr double kBackdropOpacity = 0.72;

// One pass of a box blur along rows (or columns), the image's edge pixels
// repeated beyond it.
void boxBlurPass(QImage& image, int radius, bool alongRows) {
    const int width = image.width();
    const int height = image.height();
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int window = 2 * radius + 1;
    std::vector<QRgb> line(static_cast<std::size_t>(length));
    for (int lineIndex = 0; lineIndex < lines; ++lineIndex) {
        auto pixel = [&](int at) -> QRgb& {
            const int x = alongRows ? at : lineIndex;
            const int y = alongRows ? lineIndex : at;
            return reinterpret_cast<QRgb*>(image.scanLine(y))[x];
        };
        // The line is copied first, because its pixels are overwritten in place while the window
        // still needs their old values.
        for (int at = 0; at < length; ++at)
            line[static_cast<std::size_t>(at)] = pixel(at);
        auto source = [&](int at) { return line[static_cast<std::size_t>(std::clamp(at, 0, length - 1))]; };
        int sums[4] = {0, 0, 0, 0};
        // The window of pixel 0: with a radius of 10, positions -10 to 0 all read pixel 0, which
        // so counts eleven times among 21 samples.
        for (int at = -radius; at <= radius; ++at) {
            const QRgb value = source(at);
            sums[0] += qAlpha(value);
            sums[1] += qRed(value);
            sums[2] += qGreen(value);
            sums[3] += qBlue(value);
        }
        for (int at = 0; at < length; ++at) {
            // The division rounds down. In premultiplied input no colour sum exceeds the alpha
            // sum, so no colour ends above its alpha.
            pixel(at) = qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
            const QRgb leaving = source(at - radius);
            const QRgb entering = source(at + radius + 1);
            sums[0] += qAlpha(entering) - qAlpha(leaving);
            sums[1] += qRed(entering) - qRed(leaving);
            sums[2] += qGreen(entering) - qGreen(leaving);
            sums[3] += qBlue(entering) - qBlue(leaving);
        }
    }
}

// Three box passes each way come close to a Gaussian of the given radius
// (taken as its standard deviation).
QImage gaussianBlurred(QImage image, double radius) {
    // Averaging needs premultiplied colours, or the hidden colour of transparent pixels would
    // bleed into their neighbours.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three boxes of width w have a variance of (w * w - 1) / 4, so w is sqrt(4 * radius * radius
    // + 1). A radius of 10 gives w = 20.02 and a half width of 9.51, rounded to 10.
    const int box = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * radius * radius + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(image, box, true);
        boxBlurPass(image, box, false);
    }
    return image;
}

// Centres the scaled image on the frame. A 100 x 100 image in a 160 x 90 frame at the origin
// becomes 90 x 90 at x = 35 when fitted, and 160 x 160 at y = -35 when expanded.
QRectF aspectRect(const QSizeF& image, const QRectF& frame, Qt::AspectRatioMode mode) {
    const QSizeF size = image.scaled(frame.size(), mode);
    return QRectF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2, size.width(),
                  size.height());
}

} // namespace

VideoMessageThumbnailItem::VideoMessageThumbnailItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(&m_loader, &VideoThumbnailLoader::imageChanged, this, [this] {
        // Cleared before the repaint, since an unchanged size would otherwise let the old
        // picture's blur be drawn.
        m_backdrop = QImage();
        Q_EMIT imageChanged();
        update();
    });
    connect(&m_loader, &VideoThumbnailLoader::didFailToLoadChanged, this, [this] {
        Q_EMIT didFailToLoadChanged();
        update();
    });
}

void VideoMessageThumbnailItem::setUrl(const QUrl& url) {
    if (url == m_loader.url())
        return;
    m_loader.setUrl(url);
    Q_EMIT urlChanged();
}

void VideoMessageThumbnailItem::setPlaceholderTint(const QColor& tint) {
    if (tint == m_placeholderTint)
        return;
    m_placeholderTint = tint;
    Q_EMIT placeholderTintChanged();
    update();
}

void VideoMessageThumbnailItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        followScreen();
}

void VideoMessageThumbnailItem::followScreen() {
    m_loader.setOnScreen(window() != nullptr && isVisible());
}

const QImage& VideoMessageThumbnailItem::blurredBackdrop(const QSizeF& size) {
    // A side under half a point would round to 0, and scaling to an empty size gives a null image.
    const QSize pixels = size.toSize().expandedTo(QSize(1, 1));
    if (m_backdrop.isNull() || m_backdropSize != pixels) {
        // Blurred once per image at the size it is drawn, in points: the blur
        // leaves no detail that more pixels would show.
        m_backdropSize = pixels;
        m_backdrop = gaussianBlurred(
            m_loader.image().scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), kBackdropBlurRadius);
    }
    return m_backdrop;
}

void VideoMessageThumbnailItem::paint(QPainter* painter) {
    const QRectF frame = boundingRect();
    if (frame.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(frame, kCornerRadius, kCornerRadius);
    painter->setClipPath(shape);

    const QImage& image = m_loader.image();
    if (!image.isNull()) {
        const QRectF filled = aspectRect(image.size(), frame, Qt::KeepAspectRatioByExpanding);
        // Larger than the frame on every side, so the clip set above cuts off the backdrop's
        // edges.
        const QSizeF enlarged = filled.size() * kBackdropScale;
        const QRectF backdropRect(filled.center().x() - enlarged.width() / 2,
                                  filled.center().y() - enlarged.height() / 2, enlarged.width(), enlarged.height());
        painter->setOpacity(kBackdropOpacity);
        painter->drawImage(backdropRect, blurredBackdrop(enlarged));
        painter->setOpacity(1);
        painter->drawImage(aspectRect(image.size(), frame, Qt::KeepAspectRatio), image);
    } else {
        QLinearGradient placeholder(frame.topLeft(), frame.bottomRight());
        QColor tint = m_placeholderTint;
        // The tint's own alpha stays a factor: an opaque tint ends at 0.22, or at 0.12 after a
        // failed load.
        tint.setAlphaF(static_cast<float>(tint.alphaF() * (m_loader.didFailToLoad() ? 0.12 : 0.22)));
        placeholder.setColorAt(0, tint);
        placeholder.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.18f));
        painter->fillRect(frame, placeholder);
    }

    // Above its start at mid height the gradient repeats its transparent first stop, so the upper
    // half stays unchanged.
    QLinearGradient shade(QPointF(0, frame.center().y()), QPointF(0, frame.bottom()));
    shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0));
    shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.28f));
    painter->fillRect(frame, shade);
}
