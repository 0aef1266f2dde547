/*
 * Checks how StatusItemImage renders a glyph at two sizes and how tinted() recolours a shape.
 * Glyphs are judged by which pixels have any alpha, not by an expected picture, so the tests do
 * not depend on the font the system supplies.
 */
#include "platform/statusitem/StatusItemImage.h"

#include "support/PrintTo.h"

#include <QFont>
#include <QFontDatabase>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counts each pixel that is not fully transparent, so the half-covered edges of a glyph count as
// much as its inside.
int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(StatusItemImage, drawsAGlyphOnTransparencyAtBothSizes) {
    const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const StatusItemImage image = StatusItemImage::fromGlyph(u"letter"_s, u"M"_s, family);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.name, u"letter"_s);
    EXPECT_EQ(image.small.size(), QSize(18, 18));
    // Twice the side is four times the area, 1296 pixels against 324. The comparison at the end
    // asks only for more than twice as many drawn pixels, which leaves room for the edges.
    EXPECT_EQ(image.large.size(), QSize(36, 36));
    for (const QImage& rendering : {image.small, image.large}) {
        SCOPED_TRACE(rendering.width());
        EXPECT_GT(opaquePixels(rendering), 0);
        EXPECT_EQ(rendering.pixelColor(0, 0).alpha(), 0);
    }
    // The larger one is the same shape drawn finer, not the small one grown.
    EXPECT_GT(opaquePixels(image.large), 2 * opaquePixels(image.small));
}

TEST(StatusItemImage, aGlyphThatDrawsNothingGivesNoImage) {
    const QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // A space has a width but no visible pixel, so it has to be found empty by what it draws, not
    // by its length.
    for (const QString& glyph : {QString(), u" "_s}) {
        SCOPED_TRACE(glyph.toStdString());
        EXPECT_TRUE(StatusItemImage::fromGlyph(u"empty"_s, glyph, family).isNull());
    }
}

TEST(StatusItemImage, tintingKeepsTheShapeAndChangesOnlyTheColour) {
    // One row with an opaque, a half transparent, a clear and a coloured pixel.
    QImage shape(4, 1, QImage::Format_ARGB32);
    shape.setPixelColor(0, 0, QColor(0, 0, 0, 255));
    shape.setPixelColor(1, 0, QColor(0, 0, 0, 128));
    shape.setPixelColor(2, 0, QColor(0, 0, 0, 0));
    shape.setPixelColor(3, 0, QColor(255, 0, 0, 255));
    const QImage tinted = StatusItemImage::tinted(shape, QColor(200, 210, 220));
    EXPECT_EQ(tinted.pixelColor(0, 0), QColor(200, 210, 220, 255));
    // The tolerances here and below allow for rounding where a colour is combined with a partial
    // alpha.
    EXPECT_NEAR(tinted.pixelColor(1, 0).alpha(), 128, 1);
    EXPECT_NEAR(tinted.pixelColor(1, 0).red(), 200, 2);
    EXPECT_EQ(tinted.pixelColor(2, 0).alpha(), 0);
    // The red of the source is gone: only its alpha counts.
    EXPECT_EQ(tinted.pixelColor(3, 0), QColor(200, 210, 220, 255));
}
