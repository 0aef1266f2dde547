/*
 * Checks how QtSystemTrayStatusItem turns an image, a tool tip and a list of StatusMenuEntry
 * values into a QSystemTrayIcon and a QMenu. A test describes the state through the setters and
 * then reads the Qt objects behind trayIcon() and menu(). The light or dark scheme comes from a
 * FakeDesktopAppearance, which is declared before the item so that it outlives it. Because setMenu
 * replaces the rows, the actions are read again after each rebuild.
 */
#include "platform/statusitem/QtSystemTrayStatusItem.h"

#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeStatusItem.h"
#include "support/PrintTo.h"
#include "support/HangBound.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Asks the icon for a rendering and reads its middle pixel, at (9, 9) for a size of 18. The middle
// is taken from the image and not from size, so it stays right if the icon answers with other
// dimensions.
QColor centreColour(const QSystemTrayIcon& tray, int size) {
    const QImage image = tray.icon().pixmap(size, size).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Leaves every field but the title at its default, so a test sets only what it is about.
StatusMenuEntry row(const QString& title) {
    StatusMenuEntry entry;
    entry.title = title;
    return entry;
}

} // namespace

// The offscreen platform has no tray, as a desktop without one: the item is
// unavailable but keeps its image, tool tip and menu.
TEST(QtSystemTrayStatusItem, withoutATrayIsUnavailableAndStillKeepsItsMenu) {
    FakeDesktopAppearance appearance;
    QtSystemTrayStatusItem item(appearance);
    EXPECT_FALSE(item.isAvailable());
    item.setImage(squareStatusItemImage(u"murmurscribe.waveform"_s));
    item.setToolTip(u"Murmurscribe"_s);
    item.setMenu({row(u"Open Murmurscribe"_s)});
    // The image, tool tip and menu are all set by now, and none of these setters may show the icon
    // while there is no tray.
    EXPECT_FALSE(item.trayIcon().isVisible());
    EXPECT_FALSE(item.trayIcon().icon().isNull());
    EXPECT_EQ(item.trayIcon().toolTip(), u"Murmurscribe"_s);
    ASSERT_EQ(item.menu().actions().size(), 1);
    EXPECT_EQ(item.menu().actions().front()->text(), u"Open Murmurscribe"_s);
}

TEST(QtSystemTrayStatusItem, drawsTheImageLightOnADarkSchemeAndDarkOnALightOne) {
    FakeDesktopAppearance appearance(true);
    QtSystemTrayStatusItem item(appearance);
    item.setImage(squareStatusItemImage(u"murmurscribe.waveform"_s));
    for (const int size : {StatusItemImage::kSmallSize, StatusItemImage::kLargeSize}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(item.trayIcon().icon().pixmap(size, size).size(), QSize(size, size));
        EXPECT_EQ(centreColour(item.trayIcon(), size), QtSystemTrayStatusItem::imageColour(true));
        // The corners stay transparent: one colour on transparency.
        EXPECT_EQ(item.trayIcon().icon().pixmap(size, size).toImage().pixelColor(0, 0).alpha(), 0);
    }
    // setImage is not called again: the item has to redraw its icon by itself when the scheme
    // changes.
    appearance.setDark(false);
    EXPECT_EQ(centreColour(item.trayIcon(), StatusItemImage::kLargeSize), QtSystemTrayStatusItem::imageColour(false));
    // The checks above take their expected colours from imageColour itself, so they would also
    // hold if it ignored the scheme; this one rules that out.
    EXPECT_NE(QtSystemTrayStatusItem::imageColour(false), QtSystemTrayStatusItem::imageColour(true));
}

TEST(QtSystemTrayStatusItem, buildsTitlesKeysStatesAndSubmenusAsDescribed) {
    FakeDesktopAppearance appearance;
    QtSystemTrayStatusItem item(appearance);
    StatusMenuEntry record = row(u"Start Recording"_s);
    record.keySequence = QKeySequence(Qt::ControlModifier | Qt::Key_0);
    StatusMenuEntry version = row(u"Version 1.0 (7)"_s);
    version.enabled = false;
    StatusMenuEntry chosen = row(u"R&D_Headset"_s);
    chosen.checked = true;
    StatusMenuEntry microphones = row(u"Select Microphone"_s);
    // Filling submenu is what makes a row open one. Separators count as entries, which gives three
    // actions inside and four in the menu itself.
    microphones.submenu = {row(u"Automatic"_s), StatusMenuEntry::separator(), chosen};
    item.setMenu({record, StatusMenuEntry::separator(), microphones, version});

    const QList<QAction*> actions = item.menu().actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), u"Start Recording"_s);
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_0));
    // Depending on the platform, Qt hides shortcuts in context menus, so the action has to ask for
    // its own to be shown.
    EXPECT_TRUE(actions[0]->isShortcutVisibleInContextMenu());
    // A row whose checked was never set must not be checkable at all, rather than appear as an
    // unchecked one.
    EXPECT_FALSE(actions[0]->isCheckable());
    EXPECT_TRUE(actions[1]->isSeparator());
    ASSERT_NE(actions[2]->menu(), nullptr);
    EXPECT_EQ(actions[2]->text(), u"Select Microphone"_s);
    EXPECT_FALSE(actions[3]->isEnabled());

    const QList<QAction*> inside = actions[2]->menu()->actions();
    ASSERT_EQ(inside.size(), 3);
    EXPECT_FALSE(inside[0]->isChecked());
    EXPECT_TRUE(inside[1]->isSeparator());
    EXPECT_TRUE(inside[2]->isChecked());
    // An ampersand in a device name is a character, not a mnemonic mark;
    // an underscore marks nothing in a menu of our own.
    EXPECT_EQ(inside[2]->iconText(), u"R&D_Headset"_s);
}

TEST(QtSystemTrayStatusItem, opensWithTheRowsTheHookSetAndRunsTheChosenOne) {
    FakeDesktopAppearance appearance;
    QtSystemTrayStatusItem item(appearance);
    int opens = 0;
    QStringList chosen;
    // Rebuilds the menu at each opening with the number of that opening in the title, so a row
    // left over from an earlier one would be noticed.
    QObject::connect(&item, &StatusItem::menuAboutToOpen, &item, [&] {
        ++opens;
        StatusMenuEntry entry = row(u"Opened %1"_s.arg(opens));
        // The copy of opens ties the action to the opening that built its row; a reference would
        // give the count at the time of choosing.
        entry.action = [&chosen, opens, &item] {
            chosen << u"row of opening %1"_s.arg(opens);
            // Choosing a row may replace the menu it sits in.
            item.setMenu({row(u"after"_s)});
        };
        item.setMenu({entry});
    });
    for (int round = 1; round <= 2; ++round) {
        // Emitting QMenu's own signal plays the desktop that opens the menu; nothing is put on the
        // screen.
        Q_EMIT item.menu().aboutToShow();
        ASSERT_EQ(item.menu().actions().size(), 1);
        EXPECT_EQ(item.menu().actions().front()->text(), u"Opened %1"_s.arg(round));
    }
    // The menu is replaced while this action is still being triggered. Exactly one entry in chosen
    // shows that the row ran once and that the row of the first opening did not run.
    item.menu().actions().front()->trigger();
    EXPECT_EQ(chosen, QStringList {u"row of opening 2"_s});
    ASSERT_EQ(item.menu().actions().size(), 1);
    EXPECT_EQ(item.menu().actions().front()->text(), u"after"_s);
}

// A key equivalent is drawn beside its row, never bound: pressing it in the
// application's own window runs nothing.
TEST(QtSystemTrayStatusItem, aKeyEquivalentIsNoShortcutOfTheApplication) {
    FakeDesktopAppearance appearance;
    QtSystemTrayStatusItem item(appearance);
    int runs = 0;
    StatusMenuEntry quit = row(u"Quit Murmurscribe"_s);
    quit.keySequence = QKeySequence(Qt::ControlModifier | Qt::Key_Q);
    quit.action = [&runs] { ++runs; };
    item.setMenu({quit});

    QWidget window;
    // A shortcut the window does have, so the key press is known to reach
    // Qt's shortcuts at all.
    int windowRuns = 0;
    QAction windowAction(&window);
    windowAction.setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_W));
    window.addAction(&windowAction);
    QObject::connect(&windowAction, &QAction::triggered, &window, [&windowRuns] { ++windowRuns; });
    window.show();
    window.activateWindow();
    // Qt matches shortcuts against the active window, so the key presses below mean something only
    // once this one is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHangBoundMs));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(windowRuns, 1);
    EXPECT_EQ(runs, 0);
    // The row itself still runs it.
    item.menu().actions().front()->trigger();
    EXPECT_EQ(runs, 1);
}
