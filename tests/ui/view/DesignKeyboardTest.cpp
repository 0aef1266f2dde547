// The design kit's controls from the keyboard and under reduce motion.
#include "GalleryHarness.h"

#include "support/PrintTo.h"
#include "support/SpinUntil.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Activation is asynchronous: the request only asks for focus, so this spins until the window is
// the focus window and returns false if the wait gives up. The tests assert on the result before
// sending keys, because focus moves and shortcuts depend on an active window.
bool activate(QQuickWindow* window) {
    window->requestActivate();
    return spinUntil([window] { return QGuiApplication::focusWindow() == window; });
}

// The name of the control that has keyboard focus: the nearest named item up
// from the focused one (a field's focus sits on its own text input).
QString focusedName(QQuickWindow* window) {
    for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return item->objectName();
    }
    // Empty when nothing has focus, or when neither the focused item nor an ancestor of it is
    // named. The Tab test records such a stop as an empty name.
    return {};
}

} // namespace

TEST(DesignKeyboard, tabReachesEveryEnabledButtonAndFieldInOrder) {
    GalleryHarness gallery;
    ASSERT_TRUE(activate(gallery.view.get()));
    QStringList visited;
    // Sixty is only a bound, so the loop ends even if focus never comes back to where it began.
    for (int step = 0; step < 60; ++step) {
        QTest::keyClick(gallery.view.get(), Qt::Key_Tab);
        const QString name = focusedName(gallery.view.get());
        // Checked before the append, so `visited` holds one round and its first name is not
        // repeated at the end.
        if (!visited.isEmpty() && name == visited.first())
            break;
        visited.append(name);
    }
    const QStringList expected{
        u"primaryLarge"_s,   u"primaryRegular"_s, u"primaryCompact"_s,     u"primaryFilling"_s,
        u"primaryNarrow"_s,  u"secondaryGround"_s, u"secondaryCard"_s,     u"secondaryDestructive"_s,
        u"secondaryLarge"_s, u"textSecondary"_s,   u"textInk"_s,           u"textUnderlined"_s,
        u"pressButton"_s,    u"field"_s,           u"fieldMonospaced"_s,   u"scrubber"_s,
        u"noticeAction"_s,   u"noticeDismiss"_s,   u"toastOpenAction"_s,   u"backToCurrent.up"_s,
        u"backToCurrent.down"_s,
    };
    // Every control in order; disabled ones and the chips are skipped.
    qsizetype from = 0;
    // `expected` has to appear as a subsequence of `visited`. Each search starts just past the
    // previous match, so after a match at index 1 the next runs from 2, and a control reached too
    // early counts as missing. Unlisted stops in between are tolerated.
    for (const QString& name : expected) {
        const qsizetype at = visited.indexOf(name, from);
        EXPECT_GE(at, from) << name.toStdString() << " in " << visited.join(u' ').toStdString();
        // A missing name leaves `from` where it was, so one absent control does not make the ones
        // after it fail as well.
        if (at >= 0)
            from = at + 1;
    }
    for (const QString& skipped : {u"primaryDisabled"_s, u"secondaryDisabled"_s, u"textDisabled"_s,
                                   u"fieldDisabled"_s, u"chipRegular"_s, u"scrubberEmpty"_s, u"transcript"_s})
        EXPECT_FALSE(visited.contains(skipped)) << skipped.toStdString();
}

TEST(DesignKeyboard, spaceAndReturnPressTheFocusedButton) {
    GalleryHarness gallery;
    ASSERT_TRUE(activate(gallery.view.get()));
    for (const QString& name : {u"primaryLarge"_s, u"secondaryGround"_s, u"textInk"_s, u"pressButton"_s}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* button = gallery.item(name);
        ASSERT_TRUE(button);
        // The signal is named by string because QQuickItem itself has no clicked(); it is looked
        // up on the real control at run time. A new spy for each button starts its count at zero.
        QSignalSpy clicks(button, SIGNAL(clicked()));
        button->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(gallery.view.get(), Qt::Key_Space);
        QTest::keyClick(gallery.view.get(), Qt::Key_Return);
        QTest::keyClick(gallery.view.get(), Qt::Key_Enter);
        // One click for each of the three keys sent.
        EXPECT_EQ(clicks.count(), 3);
    }
}

TEST(DesignKeyboard, arrowsMoveTheScrubberByItsStepAndNeverSeekPastTheEnd) {
    GalleryHarness gallery;
    ASSERT_TRUE(activate(gallery.view.get()));
    QQuickItem* scrubber = gallery.item(u"scrubber"_s);
    ASSERT_TRUE(scrubber);
    EXPECT_DOUBLE_EQ(scrubber->property("stepSize").toDouble(), 15);
    EXPECT_DOUBLE_EQ(scrubber->property("to").toDouble(), 300);
    scrubber->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(gallery.view.get(), Qt::Key_Right);
    // One step of 15 to the right lands on 45, so the scrubber started at 30. The two steps left
    // then take it through 30 to 15.
    EXPECT_DOUBLE_EQ(scrubber->property("lastSeek").toDouble(), 45);
    QTest::keyClick(gallery.view.get(), Qt::Key_Left);
    QTest::keyClick(gallery.view.get(), Qt::Key_Left);
    EXPECT_DOUBLE_EQ(scrubber->property("lastSeek").toDouble(), 15);
    EXPECT_DOUBLE_EQ(scrubber->property("value").toDouble(), 15);
    // From 15, 19 presses reach 300. The other 11 would go on to 465 if the end did not hold them.
    for (int press = 0; press < 30; ++press)
        QTest::keyClick(gallery.view.get(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(scrubber->property("lastSeek").toDouble(), 300);
    // What the screen reader reads of it follows the position.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(scrubber);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), u"Playback position"_s);
    EXPECT_EQ(spoken->text(QAccessible::Description), u"5 minutes, 0 seconds of 5 minutes, 0 seconds"_s);

    QQuickItem* empty = gallery.item(u"scrubberEmpty"_s);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->isEnabled());
    // The disabled scrubber still has an upper end of 1, not 0.
    EXPECT_DOUBLE_EQ(empty->property("to").toDouble(), 1);
}

TEST(DesignKeyboard, underReduceMotionAPressedButtonDimsWithoutShrinking) {
    for (const bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion);
        GalleryHarness gallery;
        // Set before the press, since the press is what starts the change being checked. Each pass
        // has its own gallery, so no state carries over.
        gallery.display.setReduceMotion(reduceMotion);
        QQuickItem* press = gallery.item(u"pressButton"_s);
        QQuickItem* label = gallery.item(u"pressLabel"_s);
        ASSERT_TRUE(press && label);
        // Mouse events take window coordinates, so the button's centre is mapped out of its own.
        // It is worked out before the press, while the button has its full size, and reused for
        // the release.
        const QPoint centre = press->mapToScene(QPointF(press->width() / 2, press->height() / 2)).toPoint();
        QTest::mousePress(gallery.view.get(), Qt::LeftButton, {}, centre);
        if (reduceMotion) {
            // No animation: the dimming is there at once.
            EXPECT_DOUBLE_EQ(label->opacity(), 0.85);
            EXPECT_DOUBLE_EQ(label->scale(), 1.0);
        } else {
            // Both values are tested in one condition, so the wait ends only when scale and
            // opacity have arrived together. Exact comparison works because a finished animation
            // sets its end value.
            EXPECT_TRUE(spinUntil([&] { return label->scale() == 0.9 && label->opacity() == 0.85; }));
        }
        QTest::mouseRelease(gallery.view.get(), Qt::LeftButton, {}, centre);
        // Spins under either setting, so a release that takes effect at once passes too.
        EXPECT_TRUE(spinUntil([&] { return label->scale() == 1.0 && label->opacity() == 1.0; }));
    }
}

TEST(DesignKeyboard, noControlTakesTheApplicationsShortcuts) {
    // The gallery under the window shortcuts the application's windows hold.
    GalleryHarness gallery(QStringLiteral(MURMUR_SOURCE_DIR "/tests/ui/view/gallery/GalleryWithShortcuts.qml"));
    ASSERT_TRUE(activate(gallery.view.get()));
    // Looked up as plain QObjects, because a shortcut is not a visual item.
    QObject* quit = gallery.root()->findChild<QObject*>(u"quitShortcut"_s);
    QObject* settings = gallery.root()->findChild<QObject*>(u"settingsShortcut"_s);
    ASSERT_TRUE(quit && settings);
    const QStringList controls{u"primaryLarge"_s, u"secondaryCard"_s, u"textInk"_s, u"pressButton"_s,
                               u"field"_s,        u"noticeAction"_s,  u"noticeDismiss"_s, u"toastOpenAction"_s};
    // A running total over all the controls: the third control, for example, expects 3 activations
    // of each shortcut. A control that swallows a key therefore also makes the checks after it
    // fail.
    int expected = 0;
    for (const QString& name : controls) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* control = gallery.item(name);
        ASSERT_TRUE(control);
        control->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(gallery.view.get(), Qt::Key_Q, Qt::ControlModifier);
        QTest::keyClick(gallery.view.get(), Qt::Key_Comma, Qt::ControlModifier);
        ++expected;
        EXPECT_EQ(quit->property("activations").toInt(), expected);
        EXPECT_EQ(settings->property("activations").toInt(), expected);
    }
}
