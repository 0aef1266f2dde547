// The floating windows' controls offscreen: the width stack's sizing and
// placement, the circle button's symbol sizes, tooltip and label, the
// capsule's and the icon's fallback.
#include "support/PrintTo.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ControlsView : QuickViewHarness {
    ControlsView() { load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/ControlsHost.qml"))); }
};

// Onto a point of an item. The pointer first goes elsewhere: a move to where
// it already is delivers nothing.
void pointerTo(QQuickView& view, QQuickItem* item, QPointF point) {
    QTest::mouseMove(&view, QPoint(view.width() - 2, view.height() - 2));
    QTest::mouseMove(&view, item->mapToScene(point).toPoint());
}

QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

// The first child sets the width; a later one widens it only up to the cap,
// and wraps to the width the stack ends with.
TEST(FirstChildWidthStack, sizesToTheFirstChildAndCapsLaterOnes) {
    struct Case {
        double first;
        double other;
        double maxOther;
        double width;
    };
    const Case cases[] = {
        {200, 600, -1, 200},  // no cap: the notice wraps to the row
        {200, 600, 440, 440}, // the cap widens the stack that far only
        {200, 100, 440, 200}, // a narrower later child never narrows it
        {180.2, 100, -1, 181}, // rounded up to a whole point
    };
    ControlsView v;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.other << " " << c.maxOther);
        v.setRootProperty("firstWidth", c.first);
        v.setRootProperty("otherWidth", c.other);
        v.setRootProperty("otherMaximum", c.maxOther);
        QQuickItem* stack = v.item(u"twoChildren"_s);
        QQuickItem* first = v.item(u"twoFirst"_s);
        QQuickItem* other = v.item(u"twoOther"_s);
        ASSERT_TRUE(stack && first && other);
        EXPECT_DOUBLE_EQ(stack->implicitWidth(), c.width);
        const double otherHeight = std::ceil(c.other / c.width) * 15;
        EXPECT_DOUBLE_EQ(stack->implicitHeight(), 30 + 10 + otherHeight);
        // The first child at its own width, centred at the top; the later
        // one as wide as the stack, below it after the spacing.
        EXPECT_DOUBLE_EQ(first->width(), c.first);
        EXPECT_DOUBLE_EQ(first->x(), (c.width - c.first) / 2);
        EXPECT_DOUBLE_EQ(first->y(), 0);
        EXPECT_DOUBLE_EQ(other->x(), 0);
        EXPECT_DOUBLE_EQ(other->width(), c.width);
        EXPECT_DOUBLE_EQ(other->y(), 30 + 10);
        EXPECT_DOUBLE_EQ(other->height(), otherHeight);
    }
}

TEST(FirstChildWidthStack, addsNoSpacingForOneChildAndIsEmptyWithout) {
    ControlsView v;
    QQuickItem* one = v.item(u"oneChild"_s);
    QQuickItem* none = v.item(u"noChildren"_s);
    QQuickItem* hidden = v.item(u"hiddenSecond"_s);
    ASSERT_TRUE(one && none && hidden);
    EXPECT_DOUBLE_EQ(one->implicitWidth(), 181);
    EXPECT_DOUBLE_EQ(one->implicitHeight(), 25);
    EXPECT_DOUBLE_EQ(none->implicitWidth(), 0);
    EXPECT_DOUBLE_EQ(none->implicitHeight(), 0);
    // A hidden child neither widens the stack nor adds its spacing.
    EXPECT_DOUBLE_EQ(hidden->implicitWidth(), 120);
    EXPECT_DOUBLE_EQ(hidden->implicitHeight(), 20);
}

TEST(FloatingCircleButton, drawsTheSymbolByDiameterAndKeepsTheLabelWithoutHelp) {
    ControlsView v;
    struct Case {
        QString name;
        double symbolSize;
        QString label;
    };
    const Case cases[] = {
        {u"circle24"_s, 10, u"Add meeting marker"_s},
        {u"circle20"_s, 9, u"Don't record this meeting"_s},
        {u"circle18"_s, 9, u"Dismiss"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QQuickItem* button = v.item(c.name);
        ASSERT_NE(button, nullptr);
        auto* symbol = button->findChild<QQuickItem*>(u"floatingCircleButtonSymbol"_s);
        ASSERT_NE(symbol, nullptr);
        EXPECT_DOUBLE_EQ(symbol->property("size").toDouble(), c.symbolSize);
        EXPECT_FALSE(symbol->property("text").toString().isEmpty()) << "every symbol resolves";
        EXPECT_EQ(accessibleName(button), c.label);
        EXPECT_EQ(button->property("focusPolicy").toInt(), static_cast<int>(Qt::StrongFocus));
    }
    // No help, no tooltip even while hovered.
    QQuickItem* quiet = v.item(u"circle18"_s);
    ASSERT_NE(quiet, nullptr);
    pointerTo(*v.view, quiet, QPointF(9, 9));
    v.settle();
    EXPECT_TRUE(quiet->property("hovered").toBool());
    EXPECT_FALSE(quiet->property("showsTooltip").toBool());
    QQuickItem* helped = v.item(u"circle20"_s);
    pointerTo(*v.view, helped, QPointF(10, 10));
    v.settle();
    EXPECT_TRUE(helped->property("showsTooltip").toBool());
}

TEST(FloatingCircleButton, switchesSymbolAndDiscWhileHovered) {
    ControlsView v;
    QQuickItem* button = v.item(u"circle20"_s);
    ASSERT_NE(button, nullptr);
    auto* symbol = button->findChild<QQuickItem*>(u"floatingCircleButtonSymbol"_s);
    auto* disc = button->findChild<QQuickItem*>(u"floatingCircleButtonDisc"_s);
    ASSERT_TRUE(symbol && disc);
    const QColor restingSymbol = symbol->property("color").value<QColor>();
    const QColor restingDisc = disc->property("color").value<QColor>();
    EXPECT_NEAR(restingDisc.alphaF(), 0.05, 0.01);
    pointerTo(*v.view, button, QPointF(10, 10));
    v.settle();
    EXPECT_NE(symbol->property("color").value<QColor>(), restingSymbol);
    EXPECT_NE(disc->property("color").value<QColor>(), restingDisc);
    // Off the disc (a corner of its square) the pointer is not over it.
    QTest::mouseMove(v.view.get(), button->mapToScene(QPointF(0.5, 0.5)).toPoint());
    v.settle();
    EXPECT_FALSE(button->property("hovered").toBool());
    EXPECT_EQ(symbol->property("color").value<QColor>(), restingSymbol);
    EXPECT_EQ(disc->property("color").value<QColor>(), restingDisc);
}

TEST(FloatingCircleButton, isPressedBySpaceAndReturn) {
    ControlsView v;
    QQuickItem* button = v.item(u"circle20"_s);
    ASSERT_NE(button, nullptr);
    button->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasActiveFocus());
    QSignalSpy spy(button, SIGNAL(triggered()));
    QTest::keyClick(v.view.get(), Qt::Key_Space);
    QTest::keyClick(v.view.get(), Qt::Key_Return);
    EXPECT_EQ(spy.count(), 2);
}

TEST(CapsuleActionButton, drawsLightTextOnThePrimaryTextCapsule) {
    ControlsView v;
    QQuickItem* capsule = v.item(u"capsule"_s);
    ASSERT_NE(capsule, nullptr);
    auto* label = capsule->findChild<QQuickItem*>(u"capsuleActionButtonLabel"_s);
    auto* fill = capsule->findChild<QQuickItem*>(u"capsuleActionButtonFill"_s);
    ASSERT_TRUE(label && fill);
    EXPECT_DOUBLE_EQ(capsule->implicitWidth(), label->implicitWidth() + 20);
    EXPECT_DOUBLE_EQ(capsule->implicitHeight(), label->implicitHeight() + 10);
    EXPECT_DOUBLE_EQ(fill->property("radius").toDouble(), capsule->height() / 2);
    EXPECT_EQ(label->property("color").value<QColor>(), QColor(250, 249, 246));
    EXPECT_EQ(accessibleName(capsule), u"Stop"_s);
}

// The test program has no window icon: the stand-in tile with the symbol.
TEST(AppIconView, drawsTheWaveformTileWithoutAnApplicationIcon) {
    ControlsView v;
    QQuickItem* icon = v.item(u"icon"_s);
    ASSERT_NE(icon, nullptr);
    auto* fallback = icon->findChild<QQuickItem*>(u"appIconFallback"_s);
    auto* symbol = icon->findChild<QQuickItem*>(u"appIconFallbackSymbol"_s);
    auto* image = icon->findChild<QQuickItem*>(u"appIconImage"_s);
    ASSERT_TRUE(fallback && symbol && image);
    EXPECT_TRUE(fallback->isVisible());
    EXPECT_FALSE(image->isVisible());
    EXPECT_EQ(fallback->property("color").value<QColor>(), QColor(26, 26, 25));
    EXPECT_FALSE(symbol->property("text").toString().isEmpty());
    EXPECT_DOUBLE_EQ(symbol->property("size").toDouble(), 20);
}
