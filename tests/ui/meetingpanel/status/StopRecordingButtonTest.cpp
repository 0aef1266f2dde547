// The two stop buttons offscreen: their measures, presses by pointer and
// keyboard, the header button's round hit shape, the labelled button's red
// wash and what the screen reader meets.
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlProperty>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The host page holds a header stop, a labelled stop and a narrow one, and counts the stops of the
// first two in properties of its root. The tests read those counters instead of connecting to
// signals.
struct StopButtons : QuickViewHarness {
    // With motion reduced, the hover wash reaches its end value within a settle and can be read
    // directly. Passing false is for the test that watches the fade itself.
    explicit StopButtons(bool reduceMotion = true) {
        display.setReduceMotion(reduceMotion);
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/StatusHost.qml")));
    }
    int headerStops() const { return root()->property("headerStops").toInt(); }
    int labelledStops() const { return root()->property("labelledStops").toInt(); }
    // The point is relative to the target, so a test can aim at a corner or an edge without
    // knowing where the host places the button. settle() runs before returning, so the counters
    // are up to date when they are read.
    void click(QQuickItem* target, QPointF at) {
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, target->mapToScene(at).toPoint());
        settle();
    }
    void moveTo(QQuickItem* target, QPointF at) {
        QTest::mouseMove(view.get(), target->mapToScene(at).toPoint());
        settle();
    }
    // The wash is an inner part of the labelled button, so it is searched for from there. It is
    // null if the button has none, which the callers assert.
    QQuickItem* wash() const { return item(u"labelledStop"_s)->findChild<QQuickItem*>(u"stopRecordingHoverWash"_s); }
};

// Focus may sit on an unnamed item inside a button, so the search climbs from the focused item to
// the nearest ancestor with an object name. Without a focused item the result is empty and matches
// neither button.
QString focusedStopName(QQuickWindow* window) {
    for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return item->objectName();
    }
    return {};
}

// The button's own ToolTip attached object, which its file declared; the
// host's context, where the button is placed, does not import Controls.
QString toolTipText(QQuickItem* button) {
    // The attached object is a QObject child of the button, and its class is private to Qt Quick
    // Controls, so it is recognised by its class name. An empty result means no such object was
    // found, or one without a text.
    for (QObject* child : button->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickToolTipAttached") == 0)
            return child->property("text").toString();
    }
    return {};
}

} // namespace

TEST(LivePanelHeaderStopButton, isA22PointFrameAroundA16PointGlyph) {
    StopButtons b;
    QQuickItem* button = b.item(u"headerStop"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_DOUBLE_EQ(button->width(), 22);
    EXPECT_DOUBLE_EQ(button->height(), 22);
    auto* glyph = button->findChild<QQuickItem*>(u"livePanelStopGlyph"_s);
    auto* square = button->findChild<QQuickItem*>(u"livePanelStopSquare"_s);
    ASSERT_TRUE(glyph && square);
    EXPECT_DOUBLE_EQ(glyph->width(), 16);
    // The square scales with the glyph: 16 * 0.34 is 5.44 for its side and 16 * 0.08 is 1.28 for
    // its corner radius.
    EXPECT_DOUBLE_EQ(square->width(), 16 * 0.34);
    EXPECT_DOUBLE_EQ(square->property("radius").toDouble(), 16 * 0.08);
    // The glyph's centre must land on the centre of the 22-point frame, which leaves 3 on each
    // side of the 16-point glyph.
    EXPECT_EQ(glyph->mapToItem(button, QPointF(8, 8)), QPointF(11, 11));
}

// Only the circle inscribed in the frame takes presses; each press inside
// stops once.
TEST(LivePanelHeaderStopButton, stopsOncePerPressInsideItsCircleAndNotInItsCorners) {
    StopButtons b;
    QQuickItem* button = b.item(u"headerStop"_s);
    ASSERT_NE(button, nullptr);
    // The circle has its centre at (11, 11) and a radius of 11. Both (1, 1) and (21, 21) are
    // inside the square frame but about 14.1 from the centre, so they miss. (11, 1), pressed last,
    // is 10 away and counts.
    b.click(button, {1, 1});
    b.click(button, {21, 21});
    EXPECT_EQ(b.headerStops(), 0);
    b.click(button, {11, 11});
    EXPECT_EQ(b.headerStops(), 1);
    b.click(button, {11, 1});
    EXPECT_EQ(b.headerStops(), 2);
}

TEST(StopRecordingButton, isACapsule28HighWithTheGlyph7BeforeItsText) {
    StopButtons b;
    QQuickItem* button = b.item(u"labelledStop"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_DOUBLE_EQ(button->height(), 28);
    auto* glyph = button->findChild<QQuickItem*>(u"livePanelStopGlyph"_s);
    auto* label = button->findChild<QQuickItem*>(u"stopRecordingButtonLabel"_s);
    ASSERT_TRUE(glyph && label);
    EXPECT_DOUBLE_EQ(glyph->width(), 13);
    // The glyph starts 4 before the usual inset of 14, so at 10. With its width of 13 and the gap
    // of 7, the label starts at 30.
    EXPECT_DOUBLE_EQ(glyph->mapToItem(button, QPointF(0, 0)).x(), 14 - 4);
    EXPECT_DOUBLE_EQ(label->mapToItem(button, QPointF(0, 0)).x(), 14 - 4 + 13 + 7);
    EXPECT_EQ(label->property("text").toString(), u"Stop Recording"_s);
    EXPECT_FALSE(label->property("truncated").toBool());
    // On the right the label keeps the full inset of 14. The comparison allows 1 point either way,
    // as the width of a text depends on the font and need not be whole.
    EXPECT_NEAR(label->mapToItem(button, QPointF(label->width(), 0)).x() + 14, button->width(), 1);
}

TEST(StopRecordingButton, stopsOncePerPressOnTheCapsuleWhoseCornersTakeNoPress) {
    StopButtons b;
    QQuickItem* button = b.item(u"labelledStop"_s);
    ASSERT_NE(button, nullptr);
    // The rounded end has its centre at (14, 14) and a radius of 14. (1, 1) is about 18.4 away and
    // misses, while (6, 14) below is 8 away and hits, although it lies left of the glyph, on bare
    // capsule.
    b.click(button, {1, 1});
    EXPECT_EQ(b.labelledStops(), 0);
    // Through the hover wash: it takes no presses.
    b.moveTo(button, {button->width() / 2, 14});
    b.click(button, {button->width() / 2, 14});
    EXPECT_EQ(b.labelledStops(), 1);
    b.click(button, {6, 14});
    EXPECT_EQ(b.labelledStops(), 2);
}

TEST(StopRecordingButton, keepsALongTextOnOneLine) {
    StopButtons b;
    // This button is too narrow for its text. The label is cut short instead of wrapping, so the
    // capsule keeps its height of 28.
    auto* label = b.item(u"narrowStop"_s)->findChild<QQuickItem*>(u"stopRecordingButtonLabel"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->property("lineCount").toInt(), 1);
    EXPECT_TRUE(label->property("truncated").toBool());
    EXPECT_DOUBLE_EQ(b.item(u"narrowStop"_s)->height(), 28);
}

TEST(StopRecordingButton, washesTheCapsuleRedWhileThePointerIsOverIt) {
    StopButtons b;
    QQuickItem* button = b.item(u"labelledStop"_s);
    QQuickItem* wash = b.wash();
    ASSERT_TRUE(button && wash);
    EXPECT_FALSE(button->property("isHovered").toBool());
    EXPECT_DOUBLE_EQ(wash->opacity(), 0);
    b.moveTo(button, {button->width() / 2, 14});
    EXPECT_TRUE(button->property("isHovered").toBool());
    EXPECT_NEAR(wash->opacity(), 0.1, 1e-6);
    EXPECT_EQ(wash->width(), button->width());
    EXPECT_EQ(wash->height(), button->height());
    // The pointer is moved onto the section, outside the button, since the hover ends when a move
    // event takes it elsewhere.
    b.moveTo(b.item(u"section"_s), {200, 5});
    EXPECT_FALSE(button->property("isHovered").toBool());
    EXPECT_DOUBLE_EQ(wash->opacity(), 0);
}

TEST(StopRecordingButton, fadesTheWashOutWithMotion) {
    StopButtons b(/*reduceMotion=*/false);
    QQuickItem* button = b.item(u"labelledStop"_s);
    QQuickItem* wash = b.wash();
    ASSERT_TRUE(button && wash);
    b.moveTo(button, {button->width() / 2, 14});
    // The fade in has to be complete before the pointer leaves; otherwise the fade out would start
    // from some lower opacity, possibly 0.
    ASSERT_TRUE(spinUntil([&] { return qFuzzyCompare(wash->opacity(), 0.1); }));
    b.moveTo(b.item(u"section"_s), {200, 5});
    EXPECT_FALSE(button->property("isHovered").toBool());
    // isHovered drops at once while the wash is still visible after the settle in moveTo(), which
    // tells a fade from a jump. The final wait compares with 0 exactly, because qFuzzyCompare is
    // of no use against zero.
    EXPECT_GT(wash->opacity(), 0);
    EXPECT_TRUE(spinUntil([&] { return wash->opacity() == 0; }));
}

TEST(StopRecordingButtons, tabReachesBothAndSpaceAndReturnPressThem) {
    StopButtons b;
    QQuickWindow* window = b.view.get();
    // The window must hold the focus before key presses are sent, or active focus and tabbing
    // would not behave as they do for a user. Tabbing then starts from the item named "before", so
    // the first Tab leads to the header button.
    window->requestActivate();
    ASSERT_TRUE(spinUntil([window] { return QGuiApplication::focusWindow() == window; }));
    b.item(u"before"_s)->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(focusedStopName(window), u"headerStop"_s);
    // Space and Return each have to press the focused button once, so the counter reaches 2. The
    // focus must also stay on the button after a press for the second key to arrive.
    QTest::keyClick(window, Qt::Key_Space);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(b.headerStops(), 2);
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(focusedStopName(window), u"labelledStop"_s);
    QTest::keyClick(window, Qt::Key_Space);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(b.labelledStops(), 2);
}

// Both read as "Stop Recording", once: the glyph and the label are no
// elements of their own.
TEST(StopRecordingButtons, areReadByTheirTextAloneAndTellItOnHover) {
    StopButtons b;
    for (const QString& name : {u"headerStop"_s, u"labelledStop"_s}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* button = b.item(name);
        ASSERT_NE(button, nullptr);
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->role(), QAccessible::Button);
        EXPECT_EQ(spoken->text(QAccessible::Name), u"Stop Recording"_s);
        // Child elements may exist, but each must have an empty name; a named label would make the
        // reader say "Stop Recording" twice.
        for (int child = 0; child < spoken->childCount(); ++child)
            EXPECT_TRUE(spoken->child(child)->text(QAccessible::Name).isEmpty());
        auto* glyph = button->findChild<QQuickItem*>(u"livePanelStopGlyph"_s);
        ASSERT_NE(glyph, nullptr);
        EXPECT_TRUE(QQmlProperty(glyph, u"Accessible.ignored"_s, qmlContext(glyph)).read().toBool());
        EXPECT_EQ(toolTipText(button), u"Stop Recording"_s);
    }
}
