// The design kit's gallery drawn for real, light and dark, with long and
// right-to-left texts: the screenshots are written into the build tree for a
// person to look at; a few pixels are probed, no image is compared whole.
#include "XvfbGui.h"
#include "view/GalleryHarness.h"

#include "support/PrintTo.h"
#include "ui/design/DesignColors.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString screenshotFolder() {
    const QString folder = QStringLiteral(MURMUR_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder;
}

// The pixel at an item's point, in the grabbed image (device pixels).
QColor pixelAt(const QImage& image, QQuickItem* item, QPointF point) {
    const QPointF scene = item->mapToScene(point) * image.devicePixelRatio();
    return image.pixelColor(scene.toPoint());
}

int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

struct Variant {
    const char* name;
    bool dark;
    bool longTexts;
    bool rightToLeft;
};

} // namespace

class GalleryScreenshot : public testing::TestWithParam<Variant> {};

TEST_P(GalleryScreenshot, drawsEveryComponentInTheTokensColours) {
    if (!xvfbAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    const Variant variant = GetParam();
    GalleryHarness gallery;
    gallery.setDark(variant.dark);
    gallery.setRootProperty("longTexts", variant.longTexts);
    gallery.setRootProperty("rightToLeft", variant.rightToLeft);
    const QImage image = gallery.view->grabWindow();
    ASSERT_FALSE(image.isNull());
    const QString path = screenshotFolder() + u"/gallery-%1.png"_s.arg(QString::fromLatin1(variant.name));
    ASSERT_TRUE(image.save(path)) << path.toStdString();

    const bool dark = variant.dark;
    // The window background, in a corner no component covers.
    EXPECT_LE(distance(image.pixelColor(4, 4), colorToken(ColorToken::appBackground).resolved(dark)), 3);

    // The primary button's gradient runs from its top colour to its bottom one.
    QQuickItem* primary = gallery.item(u"primaryLarge"_s);
    ASSERT_TRUE(primary);
    const QColor nearTop = pixelAt(image, primary, {primary->width() * 0.1, 3});
    const QColor nearBottom = pixelAt(image, primary, {primary->width() * 0.1, primary->height() - 3});
    const PrimaryButtonColors& colours = primaryButtonColors();
    EXPECT_LT(distance(nearTop, colours.fillTop.resolved(dark)), distance(nearTop, colours.fillBottom.resolved(dark)));
    EXPECT_LT(distance(nearBottom, colours.fillBottom.resolved(dark)),
              distance(nearBottom, colours.fillTop.resolved(dark)));

    // Shadows render here (unlike the software renderer): just below the
    // raised card the background is darkened.
    QQuickItem* card = gallery.item(u"raisedCard"_s);
    ASSERT_TRUE(card);
    const QColor underCard = pixelAt(image, card, {card->width() / 2, card->height() + 5});
    EXPECT_LT(underCard.lightness(), colorToken(ColorToken::appBackground).resolved(dark).lightness());

    // The ink surface is dark in both appearances.
    QQuickItem* ink = gallery.item(u"inkSurface"_s);
    ASSERT_TRUE(ink);
    EXPECT_LE(distance(pixelAt(image, ink, {8, ink->height() / 2}), colorToken(ColorToken::hudBackground).resolved(dark)), 6);

    // Right to left, the mirrored layout puts the first column on the right.
    QQuickItem* first = gallery.item(u"primaryCompact"_s);
    ASSERT_TRUE(first);
    const double centre = first->mapToScene({first->width() / 2, 0}).x();
    if (variant.rightToLeft)
        EXPECT_GT(centre, gallery.root()->width() / 2);
    else
        EXPECT_LT(centre, gallery.root()->width() / 2);
}

INSTANTIATE_TEST_SUITE_P(Appearances, GalleryScreenshot,
                         testing::Values(Variant{"light", false, false, false}, Variant{"dark", true, false, false},
                                         Variant{"light-long", false, true, false},
                                         Variant{"dark-long", true, true, false},
                                         Variant{"light-rtl", false, true, true}, Variant{"dark-rtl", true, true, true}),
                         [](const testing::TestParamInfo<Variant>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.remove(u'-').toStdString();
                         });
