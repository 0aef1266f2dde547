// The breathing dot and the section rule offscreen, in a window with the
// application's appearance, motion switched by the fake display settings.
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "ui/design/DesignColors.h"
#include "ui/view/QuickViewHarness.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each test builds its own view, so a switch of motion or appearance made in one test can't reach
// the next.
struct DotView : QuickViewHarness {
    explicit DotView(bool reduceMotion) {
        // Set before the load, so the scene is created with the setting already in force. The test
        // of a dot at rest from the start depends on this order; set after the load, it would only
        // show that a running pulse can be stopped.
        display.setReduceMotion(reduceMotion);
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/DotHost.qml")));
    }

    QQuickItem* dot(const QString& name) const { return item(name); }
    static QQuickItem* circle(QQuickItem* dot) {
        // A miss is recorded as a non-fatal failure and null is returned, so the calling test goes
        // on running.
        auto* found = dot ? dot->findChild<QQuickItem*>(u"breathingDotCircle"_s) : nullptr;
        EXPECT_NE(found, nullptr);
        return found;
    }
    // Reads the flag the dot publishes, not the animation itself. The tests pair it with the
    // circle's opacity or drawn colours to see that the picture agrees.
    static bool pulsing(QQuickItem* dot) { return dot->property("pulsing").toBool(); }
    // The colour drawn at the middle of an item, as the window shows it.
    QColor drawnAtCentre(QQuickItem* shown) const {
        const QImage image = view->grabWindow();
        // mapToScene answers in the window's logical points, while the grabbed image counts device
        // pixels, hence the factor below. At a ratio of 2, a centre at (30, 20) is read from pixel
        // (60, 40).
        const QPointF centre = shown->mapToScene(QPointF(shown->width() / 2, shown->height() / 2));
        return image.pixelColor((centre * image.devicePixelRatio()).toPoint());
    }
};

// Sum of the differences in red, green and blue, from 0 for equal colours to 765 for black against
// white. Alpha is left out, since the colours compared come from an opaque picture.
int channelDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

TEST(BreathingDot, fadesOutAndBackWhileMotionIsAllowed) {
    DotView v(/*reduceMotion=*/false);
    QQuickItem* dot = v.dot(u"dotLarge"_s);
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(DotView::pulsing(dot));
    // The light values apply because the view is still in its light appearance; nothing in this
    // test calls setDark.
    const QColor accent = colorToken(ColorToken::accent).light;
    const QColor background = colorToken(ColorToken::appBackground).light;
    // Seen on screen: the dot's middle goes well towards the background and
    // comes back to the full accent.
    EXPECT_TRUE(spinUntil([&] { return channelDistance(v.drawnAtCentre(dot), background) <
                                       channelDistance(accent, background) * 3 / 4; }));
    // The order of the two waits matters: a dot that never moved would pass this one at once, but
    // can't pass the one before it. The allowance of 24 is wider than the 6 used for a resting dot
    // because a grab catches a moving animation and may miss its exact peak.
    EXPECT_TRUE(spinUntil([&] { return channelDistance(v.drawnAtCentre(dot), accent) <= 24; }));
}

TEST(BreathingDot, restsAtFullOpacityUnderReduceMotionFromTheStart) {
    DotView v(/*reduceMotion=*/true);
    for (const QString& name : {u"dotSeven"_s, u"dotFramed"_s, u"dotLarge"_s}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* dot = v.dot(name);
        ASSERT_NE(dot, nullptr);
        EXPECT_FALSE(DotView::pulsing(dot));
        // Exactly 1, so a dot frozen halfway through a fade would fail even though it no longer
        // pulses.
        EXPECT_DOUBLE_EQ(DotView::circle(dot)->opacity(), 1);
    }
    EXPECT_LE(channelDistance(v.drawnAtCentre(v.dot(u"dotLarge"_s)), colorToken(ColorToken::accent).light), 6);
}

TEST(BreathingDot, stopsAndRestartsWithReduceMotionWithoutBeingMadeAgain) {
    DotView v(/*reduceMotion=*/false);
    // QPointer turns null when its object is destroyed, so the later assertions on dot and circle
    // show that the switch of motion left both items alive.
    QPointer<QQuickItem> dot = v.dot(u"dotLarge"_s);
    QPointer<QQuickItem> circle = DotView::circle(dot);
    ASSERT_TRUE(dot && circle);
    EXPECT_TRUE(DotView::pulsing(dot));

    v.display.setReduceMotion(true);
    // Lets the changed setting work its way into the scene before the dot is read.
    v.settle();
    ASSERT_TRUE(dot && circle);
    EXPECT_FALSE(DotView::pulsing(dot));
    // The switch can come at any moment of the pulse, so the opacity has to be brought back to 1
    // and not just left where it was.
    EXPECT_DOUBLE_EQ(circle->opacity(), 1);
    EXPECT_LE(channelDistance(v.drawnAtCentre(dot), colorToken(ColorToken::accent).light), 6);

    // Telling it the same again starts nothing.
    v.display.setReduceMotion(true);
    v.settle();
    EXPECT_FALSE(DotView::pulsing(dot));

    v.display.setReduceMotion(false);
    v.settle();
    ASSERT_TRUE(dot && circle);
    EXPECT_TRUE(DotView::pulsing(dot));
    // A second lookup by name has to find the very same circle. The guarded pointer alone would
    // not notice a new circle made beside the old one.
    EXPECT_EQ(DotView::circle(dot), circle.data());
}

TEST(BreathingDot, isTheLargestCentredCircleItsFrameHolds) {
    DotView v(/*reduceMotion=*/true);
    struct Case {
        QString name;
        QRectF circle;
    };
    // The circle is expected in its dot's own coordinates. For dotFramed, a 7 point circle that
    // starts at 1.5 has the same 1.5 left below it in a frame 10 points high, which is what
    // centring means here.
    const Case cases[] = {
        {u"dotSeven"_s, QRectF(0, 0, 7, 7)},
        {u"dotFramed"_s, QRectF(0, 1.5, 7, 7)},
        {u"dotLarge"_s, QRectF(0, 0, 40, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QQuickItem* circle = DotView::circle(v.dot(c.name));
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(QRectF(circle->x(), circle->y(), circle->width(), circle->height()), c.circle);
        // A radius of half the width is what makes the rectangle a full circle: 3.5 for the 7
        // point dots and 20 for the 40 point one.
        EXPECT_DOUBLE_EQ(circle->property("radius").toDouble(), c.circle.width() / 2);
    }
    QQuickItem* seven = v.dot(u"dotSeven"_s);
    // The item itself is measured here, not its circle, so the dot takes up no more room in a
    // layout than it draws.
    EXPECT_DOUBLE_EQ(seven->width(), 7);
    EXPECT_DOUBLE_EQ(seven->height(), 7);
}

TEST(BreathingDot, takesTheAccentOfTheWindowsAppearanceAtOnce) {
    DotView v(/*reduceMotion=*/true);
    QQuickItem* circle = DotView::circle(v.dot(u"dotLarge"_s));
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->property("color").value<QColor>(), colorToken(ColorToken::accent).light);
    v.setDark(true);
    // Read directly after the switch, with no settle or spin in between, so a colour that faded
    // over to the dark value would fail.
    EXPECT_EQ(circle->property("color").value<QColor>(), colorToken(ColorToken::accent).dark);
    EXPECT_LE(channelDistance(v.drawnAtCentre(circle), colorToken(ColorToken::accent).dark), 6);
}

TEST(BreathingDot, letsPressesThroughToWhatLiesBeneath) {
    DotView v(/*reduceMotion=*/false);
    QQuickItem* dot = v.dot(u"dotLarge"_s);
    ASSERT_NE(dot, nullptr);
    // (20, 20) is the middle of the 40 by 40 dot, so the click lands on the drawn circle and not
    // in a corner that the circle leaves free.
    QTest::mouseClick(v.view.get(), Qt::LeftButton, {}, dot->mapToScene(QPointF(20, 20)).toPoint());
    v.settle();
    // The count comes from the host scene. One click must arrive exactly once: 0 would mean that
    // the dot swallowed it.
    EXPECT_EQ(v.root()->property("pressesBeneath").toInt(), 1);
}

TEST(BreathingDot, andTheSectionRuleAreHiddenFromTheScreenReader) {
    DotView v(/*reduceMotion=*/true);
    for (const QString& name : {u"dotSeven"_s, u"hairline"_s}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* shown = v.item(name);
        ASSERT_NE(shown, nullptr);
        // Accessible is an attached type, so its property is not found by a plain property() call.
        // QQmlProperty resolves the name through the imports of the item's own QML context.
        EXPECT_TRUE(QQmlProperty(shown, u"Accessible.ignored"_s, qmlContext(shown)).read().toBool());
    }
}

TEST(LivePanelHairline, isOnePointOfTheSecondaryTextAtSixteenPercentAcrossItsWidth) {
    DotView v(/*reduceMotion=*/true);
    // One view goes through both appearances, so the rule's colour has to follow the switch and
    // not just be right when loaded.
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        v.setDark(dark);
        QQuickItem* hairline = v.item(u"hairline"_s);
        ASSERT_NE(hairline, nullptr);
        EXPECT_DOUBLE_EQ(hairline->height(), 1);
        EXPECT_DOUBLE_EQ(hairline->width(), v.root()->width());
        // Compares the colour the item holds, with its opacity still in the alpha channel, and not
        // the blend with the background that the window would show.
        EXPECT_EQ(hairline->property("color").value<QColor>(),
                  withOpacity(colorToken(ColorToken::secondaryText).resolved(dark), 0.16));
    }
}
