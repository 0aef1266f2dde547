// The design kit's components as they lay out and react, offscreen.
#include "GalleryHarness.h"

#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "ui/design/DesignColors.h"
#include "ui/design/SymbolMap.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QRgb token(ColorToken name, bool dark = false) {
    return colorToken(name).resolved(dark).rgba();
}

QQuickItem* background(QQuickItem* control) {
    return control ? control->property("background").value<QQuickItem*>() : nullptr;
}

QQuickItem* contentItem(QQuickItem* control) {
    return control ? control->property("contentItem").value<QQuickItem*>() : nullptr;
}

// Items keep their colours in 8 bits a channel: compare at that depth.
QRgb colorOf(QObject* item, const char* property = "color") {
    return item ? item->property(property).value<QColor>().rgba() : 0;
}

QPoint centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A child item with the objectName, under a given item.
QQuickItem* child(QQuickItem* parent, const QString& name) {
    return parent ? parent->findChild<QQuickItem*>(name) : nullptr;
}

} // namespace

TEST(DesignGallery, buttonsFollowTheMetricTable) {
    GalleryHarness gallery;
    QQuickItem* compact = gallery.item(u"primaryCompact"_s);
    QQuickItem* large = gallery.item(u"primaryLarge"_s);
    QQuickItem* regular = gallery.item(u"primaryRegular"_s);
    QQuickItem* filling = gallery.item(u"primaryFilling"_s);
    ASSERT_TRUE(compact && large && regular && filling);

    EXPECT_EQ(compact->height(), 28);
    EXPECT_EQ(background(compact)->property("radius").toDouble(), 7);
    EXPECT_EQ(background(regular)->property("radius").toDouble(), 10);
    EXPECT_EQ(regular->height(), 32);
    EXPECT_EQ(large->height(), 44);
    // A one-word large button is still 240 wide; a regular one hugs its label.
    EXPECT_EQ(large->width(), 240);
    // Controls round their implicit size up to whole points.
    EXPECT_NEAR(regular->width(), contentItem(regular)->implicitWidth() + 2 * 16, 1.0);
    EXPECT_EQ(filling->width(), filling->parentItem()->width());

    QQuickItem* secondaryLarge = gallery.item(u"secondaryLarge"_s);
    ASSERT_TRUE(secondaryLarge);
    EXPECT_NEAR(secondaryLarge->width(), contentItem(secondaryLarge)->implicitWidth() + 2 * 28, 1.0);
    EXPECT_EQ(background(gallery.item(u"secondaryCard"_s))->property("radius").toDouble(), 7);
}

TEST(DesignGallery, aLongLabelShrinksToFourFifthsAndThenTruncatesOnOneLine) {
    GalleryHarness gallery;
    gallery.setRootProperty("longTexts", true);
    QQuickItem* narrow = gallery.item(u"primaryNarrow"_s);
    ASSERT_TRUE(narrow);
    QQuickItem* label = contentItem(narrow);
    EXPECT_EQ(narrow->width(), 120);
    EXPECT_EQ(label->property("minimumPixelSize").toInt(), 10);
    EXPECT_EQ(label->property("lineCount").toInt(), 1);
    EXPECT_TRUE(label->property("truncated").toBool());
}

TEST(DesignGallery, disabledAndBusyButtonsDim) {
    GalleryHarness gallery;
    struct Case {
        QString name;
        double opacity;
    };
    const Case cases[] = {
        {u"primaryDisabled"_s, 0.4}, {u"primaryInProgress"_s, 0.7}, {u"primaryLarge"_s, 1.0},
        {u"secondaryDisabled"_s, 0.4}, {u"textDisabled"_s, 0.4},    {u"fieldDisabled"_s, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QQuickItem* item = gallery.item(c.name);
        ASSERT_TRUE(item);
        EXPECT_DOUBLE_EQ(item->opacity(), c.opacity);
    }
}

TEST(DesignGallery, secondaryButtonsTakeTheirSurfaceFillAndHoverOnlyWhenEnabled) {
    GalleryHarness gallery;
    QQuickItem* ground = gallery.item(u"secondaryGround"_s);
    QQuickItem* card = gallery.item(u"secondaryCard"_s);
    QQuickItem* disabled = gallery.item(u"secondaryDisabled"_s);
    QQuickItem* destructive = gallery.item(u"secondaryDestructive"_s);
    ASSERT_TRUE(ground && card && disabled && destructive);
    EXPECT_EQ(colorOf(background(ground)), token(ColorToken::cardBackground));
    EXPECT_EQ(colorOf(background(card)), token(ColorToken::controlFill));
    EXPECT_EQ(colorOf(contentItem(destructive)), token(ColorToken::errorRed));
    EXPECT_EQ(colorOf(contentItem(ground)), token(ColorToken::primaryText));

    QTest::mouseMove(gallery.view.get(), centreOf(ground));
    ASSERT_TRUE(spinUntil([&] { return colorOf(background(ground)) == token(ColorToken::sidebarSelected); }));
    QTest::mouseMove(gallery.view.get(), centreOf(card));
    ASSERT_TRUE(spinUntil([&] { return colorOf(background(card)) == token(ColorToken::controlFillHover); }));
    QTest::mouseMove(gallery.view.get(), centreOf(disabled));
    ASSERT_TRUE(spinUntil([&] { return colorOf(background(card)) == token(ColorToken::controlFill); }));
    EXPECT_EQ(colorOf(background(disabled)), token(ColorToken::cardBackground));
}

TEST(DesignGallery, aSecondaryTextButtonDarkensOnHoverUnlessDisabled) {
    GalleryHarness gallery;
    QQuickItem* secondary = gallery.item(u"textSecondary"_s);
    QQuickItem* disabled = gallery.item(u"textDisabled"_s);
    QQuickItem* ink = gallery.item(u"textInk"_s);
    ASSERT_TRUE(secondary && disabled && ink);
    auto labelColour = [](QQuickItem* button) { return colorOf(child(button, u"textButtonLabel"_s)); };
    EXPECT_EQ(labelColour(secondary), token(ColorToken::secondaryText));
    EXPECT_EQ(labelColour(ink), token(ColorToken::primaryText));
    EXPECT_TRUE(child(ink, u"textButtonArrow"_s)->isVisible());
    EXPECT_FALSE(child(secondary, u"textButtonArrow"_s)->isVisible());

    QTest::mouseMove(gallery.view.get(), centreOf(secondary));
    ASSERT_TRUE(spinUntil([&] { return labelColour(secondary) == token(ColorToken::primaryText); }));
    QTest::mouseMove(gallery.view.get(), centreOf(disabled));
    ASSERT_TRUE(spinUntil([&] { return labelColour(secondary) == token(ColorToken::secondaryText); }));
    EXPECT_EQ(labelColour(disabled), token(ColorToken::secondaryText));
}

TEST(DesignGallery, increasedContrastAddsBordersToSecondaryButtonsAndChipsOnly) {
    GalleryHarness gallery;
    QQuickItem* secondary = gallery.item(u"secondaryGround"_s);
    QQuickItem* chip = gallery.item(u"chipRegular"_s);
    QQuickItem* primary = gallery.item(u"primaryLarge"_s);
    ASSERT_TRUE(secondary && chip && primary);
    auto borderWidth = [](QObject* item) { return item->property("border").value<QObject*>()->property("width").toDouble(); };
    EXPECT_EQ(borderWidth(background(secondary)), 0);
    EXPECT_EQ(borderWidth(chip), 0);
    const double primaryBorder = borderWidth(background(primary));

    gallery.display.setIncreasedContrast(true);
    gallery.settle();
    EXPECT_EQ(borderWidth(background(secondary)), 1);
    EXPECT_EQ(borderWidth(chip), 1);
    EXPECT_EQ(borderWidth(background(primary)), primaryBorder);
}

TEST(DesignGallery, chipsHaveTheirHeightsAndNeverTruncate) {
    GalleryHarness gallery;
    QQuickItem* regular = gallery.item(u"chipRegular"_s);
    QQuickItem* micro = gallery.item(u"chipMicro"_s);
    QQuickItem* dotted = gallery.item(u"chipDot"_s);
    ASSERT_TRUE(regular && micro && dotted);
    EXPECT_EQ(regular->height(), 20);
    EXPECT_EQ(micro->height(), 16);
    EXPECT_DOUBLE_EQ(micro->width(), child(micro, u"chipText"_s)->implicitWidth() + 2 * 6);
    EXPECT_FALSE(child(regular, u"chipDot"_s)->isVisible());
    EXPECT_FALSE(child(regular, u"chipSymbol"_s)->isVisible());
    EXPECT_TRUE(child(dotted, u"chipDot"_s)->isVisible());

    const double shortWidth = dotted->width();
    gallery.setRootProperty("longTexts", true);
    QQuickItem* text = child(dotted, u"chipText"_s);
    EXPECT_GT(dotted->width(), shortWidth);
    EXPECT_FALSE(text->property("truncated").toBool());
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
}

TEST(DesignGallery, noticesShowTheirKindAndOnlyTheButtonsTheyCanServe) {
    GalleryHarness gallery;
    QQuickItem* warning = gallery.item(u"noticeWarning"_s);
    QQuickItem* error = gallery.item(u"noticeError"_s);
    QQuickItem* info = gallery.item(u"noticeInfo"_s);
    ASSERT_TRUE(warning && error && info);

    QQuickItem* warningIcon = child(warning, u"noticeIcon"_s);
    EXPECT_EQ(warningIcon->property("text").toString(), SymbolMap::glyph(u"exclamationmark.triangle.fill"_s));
    EXPECT_EQ(colorOf(warningIcon), token(ColorToken::warningOrange));
    EXPECT_EQ(child(error, u"noticeIcon"_s)->property("text").toString(), SymbolMap::glyph(u"xmark.octagon.fill"_s));
    EXPECT_EQ(colorOf(child(error, u"noticeIcon"_s)), token(ColorToken::errorRed));
    EXPECT_EQ(child(info, u"noticeIcon"_s)->property("text").toString(), SymbolMap::glyph(u"info.circle"_s));
    EXPECT_EQ(colorOf(child(info, u"noticeIcon"_s)), token(ColorToken::primaryText));

    EXPECT_TRUE(child(warning, u"noticeAction"_s)->isVisible());
    EXPECT_TRUE(child(warning, u"noticeDismiss"_s)->isVisible());
    // A title for an action it has not got: no button.
    EXPECT_FALSE(child(error, u"noticeAction"_s)->isVisible());
    EXPECT_FALSE(child(error, u"noticeDismiss"_s)->isVisible());
    EXPECT_FALSE(child(error, u"noticeDetail"_s)->isVisible());
    EXPECT_TRUE(child(info, u"noticeDetail"_s)->isVisible());
}

TEST(DesignGallery, aMessageTitleIsMediumOnOneLineAndRegularOnceItWraps) {
    GalleryHarness gallery;
    QQuickItem* wide = child(gallery.item(u"noticeError"_s), u"noticeTitle"_s);
    QQuickItem* narrow = child(gallery.item(u"noticeMessageNarrow"_s), u"noticeTitle"_s);
    ASSERT_TRUE(wide && narrow);
    auto weight = [](QQuickItem* text) { return text->property("font").value<QFont>().weight(); };
    EXPECT_EQ(weight(wide), QFont::Medium);
    EXPECT_EQ(wide->property("lineCount").toInt(), 1);
    EXPECT_EQ(weight(narrow), QFont::Normal);
    EXPECT_GT(narrow->property("lineCount").toInt(), 1);
    // The notice grows with its wrapped title.
    QQuickItem* narrowNotice = gallery.item(u"noticeMessageNarrow"_s);
    EXPECT_GE(narrowNotice->height(), narrow->height() + 16);
    // A title-emphasis notice is semibold whatever its width.
    EXPECT_EQ(weight(child(gallery.item(u"noticeWarning"_s), u"noticeTitle"_s)), QFont::DemiBold);
}

TEST(DesignGallery, toastsHugTheirContentUpToTheCapAndWrapToTwoLines) {
    GalleryHarness gallery;
    QQuickItem* shortToast = gallery.item(u"toastShort"_s);
    QQuickItem* capped = gallery.item(u"toastAtCap"_s);
    ASSERT_TRUE(shortToast && capped);
    EXPECT_LT(shortToast->width(), 200);
    EXPECT_EQ(capped->width(), 320);
    QQuickItem* message = child(capped, u"toastMessage"_s);
    EXPECT_EQ(message->property("lineCount").toInt(), 2);
    EXPECT_TRUE(message->property("truncated").toBool());
    EXPECT_NE(child(capped, u"toastOpenAction"_s), nullptr);
    EXPECT_EQ(colorOf(child(shortToast, u"toastSurface"_s), "fill"), token(ColorToken::hudBackground));
}

TEST(DesignGallery, theWidthCapKeepsNarrowContentAndWrapsWideContentAtTheCapOrTheOffer) {
    GalleryHarness gallery;
    QQuickItem* narrowContent = gallery.item(u"capNarrowContent"_s);
    QQuickItem* wideContent = gallery.item(u"capWideContent"_s);
    QQuickItem* narrowOffer = gallery.item(u"capNarrowOffer"_s);
    ASSERT_TRUE(narrowContent && wideContent && narrowOffer);
    EXPECT_EQ(narrowContent->width(), 120);
    EXPECT_EQ(wideContent->width(), 300);
    QQuickItem* wrapped = gallery.item(u"capWideText"_s);
    EXPECT_EQ(wrapped->width(), 300);
    EXPECT_GT(wrapped->property("lineCount").toInt(), 1);
    EXPECT_DOUBLE_EQ(wideContent->height(), wrapped->implicitHeight());
    EXPECT_EQ(narrowOffer->width(), 200);
}

TEST(DesignGallery, aFocusedFieldHasTheStrongBorder) {
    GalleryHarness gallery;
    gallery.view->requestActivate();
    QQuickItem* field = gallery.item(u"field"_s);
    ASSERT_TRUE(field);
    QObject* border = background(field)->property("border").value<QObject*>();
    EXPECT_EQ(border->property("width").toDouble(), 1);
    EXPECT_EQ(colorOf(border), token(ColorToken::subtleBorder));
    field->forceActiveFocus();
    ASSERT_TRUE(spinUntil([&] { return field->hasActiveFocus(); }));
    EXPECT_EQ(border->property("width").toDouble(), 2);
    EXPECT_EQ(colorOf(border), token(ColorToken::primaryText));
}

TEST(DesignGallery, theDarkAppearanceRecoloursEveryComponentAtOnce) {
    GalleryHarness gallery;
    gallery.setDark(true);
    EXPECT_EQ(colorOf(gallery.root()), token(ColorToken::appBackground, true));
    // At once: hover fades animate, a change of appearance does not.
    EXPECT_EQ(colorOf(contentItem(gallery.item(u"secondaryGround"_s))), token(ColorToken::primaryText, true));
    EXPECT_EQ(colorOf(background(gallery.item(u"secondaryGround"_s))), token(ColorToken::cardBackground, true));
    EXPECT_EQ(colorOf(background(gallery.item(u"secondaryCard"_s))), token(ColorToken::controlFill, true));
    EXPECT_EQ(colorOf(child(gallery.item(u"textInk"_s), u"textButtonLabel"_s)), token(ColorToken::primaryText, true));
    EXPECT_EQ(colorOf(child(gallery.item(u"textSecondary"_s), u"textButtonLabel"_s)),
              token(ColorToken::secondaryText, true));
    EXPECT_EQ(colorOf(gallery.item(u"chipRegular"_s)), token(ColorToken::chipFill, true));
    EXPECT_EQ(colorOf(child(gallery.item(u"toastShort"_s), u"toastSurface"_s), "fill"),
              token(ColorToken::hudBackground, true));
    gallery.setDark(false);
    EXPECT_EQ(colorOf(gallery.root()), token(ColorToken::appBackground, false));
}

TEST(DesignGallery, floatingSurfacesChangeOnlyTheirHairlinesWithContrastAndTheirInkWithTheLook) {
    GalleryHarness gallery;
    QQuickItem* ink = gallery.item(u"inkSurface"_s);
    QQuickItem* paper = gallery.item(u"paperSurface"_s);
    QQuickItem* glass = gallery.item(u"glassSurface"_s);
    ASSERT_TRUE(ink && paper && glass);
    auto hairline = [](QQuickItem* surface) { return colorOf(surface, "hairline"); };
    auto fill = [](QQuickItem* surface) { return colorOf(surface, "fill"); };
    const QColor hud = colorToken(ColorToken::hudText).light;
    EXPECT_EQ(fill(ink), token(ColorToken::hudBackground));
    EXPECT_EQ(hairline(ink), withOpacity(hud, 0.09).rgba());
    EXPECT_EQ(fill(paper), token(ColorToken::appBackground));
    EXPECT_EQ(hairline(paper), token(ColorToken::glassBorder));
    // No system glass here: the glass surface is its caller's fill and hairline.
    EXPECT_EQ(fill(glass), token(ColorToken::cardBackground));
    EXPECT_EQ(hairline(glass), token(ColorToken::glassBorder));

    gallery.display.setIncreasedContrast(true);
    gallery.display.setReduceTransparency(true);
    gallery.settle();
    EXPECT_EQ(hairline(ink), withOpacity(hud, 0.24).rgba());
    EXPECT_EQ(hairline(paper), token(ColorToken::subtleBorder));
    EXPECT_EQ(fill(ink), token(ColorToken::hudBackground));
    EXPECT_EQ(fill(paper), token(ColorToken::appBackground));

    gallery.setDark(true);
    EXPECT_EQ(fill(ink), token(ColorToken::hudBackground, true));
    EXPECT_EQ(hairline(ink), withOpacity(hud, 0.24).rgba());
    // The hairline straddles the outline: half of it lies outside the shape.
    QQuickItem* line = child(ink, u"surfaceHairline"_s);
    ASSERT_TRUE(line);
    EXPECT_DOUBLE_EQ(line->x(), -0.5);
    EXPECT_DOUBLE_EQ(line->width(), ink->width() + 1);
}
