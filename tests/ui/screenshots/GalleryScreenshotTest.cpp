// The design kit's gallery drawn for real, light and dark, with long and
// right-to-left texts: the screenshots are written into the build tree for a
// person to look at; a few pixels are probed, no image is compared whole.
#include "ScreenshotProbes.h"
#include "XvfbGui.h"
#include "view/GalleryHarness.h"

#include "support/PrintTo.h"
#include "support/QtMessageCapture.h"
#include "support/SpinUntil.h"
#include "ui/design/DesignColors.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Variant {
    const char* name;
    bool dark;
    bool longTexts;
    bool rightToLeft;
};

// The effects build their shaders at run time into the cache folder; one
// that cannot be read back (a file another process was still writing) draws
// nothing, which the probes would only show as a wrong colour.
void expectEveryShaderPrepared(const QtMessageCapture& messages) {
    const QStringList failed = messages.containing(u"QShader"_s) + messages.containing(u"shader preparation failed"_s);
    EXPECT_TRUE(failed.isEmpty()) << failed.join(u'\n').toStdString();
}

} // namespace

class GalleryScreenshot : public testing::TestWithParam<Variant> {};

TEST_P(GalleryScreenshot, drawsEveryComponentInTheTokensColours) {
    if (!xvfbAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    const Variant variant = GetParam();
    const QtMessageCapture messages;
    GalleryHarness gallery;
    gallery.setDark(variant.dark);
    gallery.setRootProperty("longTexts", variant.longTexts);
    gallery.setRootProperty("rightToLeft", variant.rightToLeft);
    const QImage image = gallery.view->grabWindow();
    saveScreenshot(image, u"gallery-%1"_s.arg(QString::fromLatin1(variant.name)));
    expectEveryShaderPrepared(messages);

    const bool dark = variant.dark;
    // The window background, in a corner no component covers.
    EXPECT_LE(colorDistance(image.pixelColor(4, 4), colorToken(ColorToken::appBackground).resolved(dark)), 3);

    // The primary button's gradient runs from its top colour to its bottom one.
    QQuickItem* primary = gallery.item(u"primaryLarge"_s);
    ASSERT_TRUE(primary);
    const QColor nearTop = pixelAt(image, primary, {primary->width() * 0.1, 3});
    const QColor nearBottom = pixelAt(image, primary, {primary->width() * 0.1, primary->height() - 3});
    const PrimaryButtonColors& colours = primaryButtonColors();
    EXPECT_LT(colorDistance(nearTop, colours.fillTop.resolved(dark)), colorDistance(nearTop, colours.fillBottom.resolved(dark)));
    EXPECT_LT(colorDistance(nearBottom, colours.fillBottom.resolved(dark)),
              colorDistance(nearBottom, colours.fillTop.resolved(dark)));

    // Shadows render here (unlike the software renderer): just below the
    // raised card the background is darkened.
    QQuickItem* card = gallery.item(u"raisedCard"_s);
    ASSERT_TRUE(card);
    const QColor underCard = pixelAt(image, card, {card->width() / 2, card->height() + 5});
    EXPECT_LT(underCard.lightness(), colorToken(ColorToken::appBackground).resolved(dark).lightness());

    // The ink surface is dark in both appearances.
    QQuickItem* ink = gallery.item(u"inkSurface"_s);
    ASSERT_TRUE(ink);
    EXPECT_LE(colorDistance(pixelAt(image, ink, {8, ink->height() / 2}), colorToken(ColorToken::hudBackground).resolved(dark)), 6);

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

// The states a pointer and the keyboard bring: a focused button with its
// ring, a pressed and hovered secondary button, and increased contrast.
TEST(GalleryScreenshotStates, drawsFocusPressAndIncreasedContrast) {
    if (!xvfbAvailable())
        GTEST_SKIP() << "Xvfb is not installed";
    const QtMessageCapture messages;
    GalleryHarness gallery;
    gallery.display.setIncreasedContrast(true);
    gallery.view->requestActivate();
    ASSERT_TRUE(spinUntil([&] { return QGuiApplication::focusWindow() == gallery.view.get(); }));
    QQuickItem* focused = gallery.item(u"primaryRegular"_s);
    QQuickItem* pressed = gallery.item(u"secondaryCard"_s);
    QQuickItem* chip = gallery.item(u"chipRegular"_s);
    ASSERT_TRUE(focused && pressed && chip);
    const QPoint centre = pressed->mapToScene({pressed->width() / 2, pressed->height() / 2}).toPoint();
    QTest::mouseMove(gallery.view.get(), centre);
    QTest::mousePress(gallery.view.get(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(spinUntil([&] { return pressed->scale() == 0.98; }));
    // After the press, which gives the pressed button the focus.
    focused->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focused->property("visualFocus").toBool());
    gallery.settle();
    const QImage image = gallery.view->grabWindow();
    QTest::mouseRelease(gallery.view.get(), Qt::LeftButton, {}, centre);
    saveScreenshot(image, u"gallery-states"_s);
    expectEveryShaderPrepared(messages);

    // The focus ring: two points just outside the button's edge.
    const QColor ring = pixelAt(image, focused, {-2, focused->height() / 2});
    EXPECT_LE(colorDistance(ring, colorToken(ColorToken::primaryText).light), 60);
    // The chip's border under increased contrast: its top edge is as dark
    // as the secondary text drawn over the window background.
    int darkest = 255;
    for (double y : {0.0, 1.0})
        darkest = std::min(darkest, pixelAt(image, chip, {chip->width() / 2, y}).lightness());
    EXPECT_LT(darkest, colorToken(ColorToken::appBackground).light.lightness() - 60);
}
