/*
 * Renders an icon-font glyph at two sizes and recolours such renderings. fromGlyph keeps the pair
 * only if both sizes have a visible pixel, and tinted uses nothing of a shape but its alpha.
 */
#include "platform/statusitem/StatusItemImage.h"

#include <QFont>
#include <QPainter>

namespace {

// Reads each pixel as a 32-bit QRgb, so the image must be in such a format, as renderGlyph's is. A
// null image has no rows and gives false.
bool drawsSomething(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                return true;
        }
    }
    return false;
}

QImage renderGlyph(const QString& glyph, const QString& fontFamily, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and leftover alpha would count as part of the
    // shape.
    image.fill(Qt::transparent);
    QFont font(fontFamily);
    // The icon font's glyphs fill their em square; a little margin keeps the
    // shape the same weight as the desktop's own symbols beside it.
    font.setPixelSize(size * 8 / 9);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    painter.end();
    return image;
}

} // namespace

StatusItemImage StatusItemImage::fromGlyph(const QString& name, const QString& glyph, const QString& fontFamily) {
    if (glyph.isEmpty())
        return {name, {}, {}};
    StatusItemImage image {name, renderGlyph(glyph, fontFamily, kSmallSize), renderGlyph(glyph, fontFamily, kLargeSize)};
    if (!drawsSomething(image.small) || !drawsSomething(image.large))
        return {name, {}, {}};
    return image;
}

QImage StatusItemImage::tinted(const QImage& shape, const QColor& colour) {
    QImage image = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn scales the colour by the alpha already there: a half-covered edge pixel gets it at
    // half strength, an empty one stays empty.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    return image;
}
