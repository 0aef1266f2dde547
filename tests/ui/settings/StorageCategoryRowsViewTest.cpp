/*
 * Loads the storage rows' QML into a real window and drives it with key presses and mouse events,
 * then compares focus, accessible names, menu state and colours with what a user should meet. Each
 * test builds its own StorageCategoryRowsWindow, which binds a view model over the settings
 * fixture to the QML. Input enters through the window; results come back from QML items found by
 * object name, or from the fixture, whose workspace records the folders it was asked to open.
 */
#include "SettingsPageFixture.h"
#include "SettingsViewHarness.h"
#include "library/record/Message.h"
#include "state/VirevidState.h"
#include "support/SpinUntil.h"
#include "ui/settings/StorageCategoriesViewModel.h"

#include <QAccessible>
#include <QColor>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The category rows, legacy row and Recycle Bin entry in an active window
// over the settings fixture.
struct StorageCategoryRowsWindow : SettingsViewHarness {
    StorageCategoryRowsWindow() {
        display.setReduceMotion(true);
        // The QML gets a bare pointer while `section` keeps ownership, so the view model has to
        // outlive the view.
        loadUi(u"settings/StorageCategoryRows.qml"_s, {{u"viewModel"_s, QVariant::fromValue(section.get())}},
               QSize(560, 520));
        view->requestActivate();
        // Activation is asynchronous, and the focus checks need an active window, so wait for it.
        // A constructor cannot use ASSERT_TRUE, hence EXPECT_TRUE.
        EXPECT_TRUE(spinUntil([this] { return QGuiApplication::focusWindow() == view.get(); }));
    }
    // `view` belongs to the base class, so by default it would be destroyed after `section` and
    // `fixture`, leaving live QML bound to a deleted view model. Resetting it here reverses that,
    // and does nothing if a test has already reset it.
    ~StorageCategoryRowsWindow() { view.reset(); }

    // The rows share one object name for their buttons, so the search starts inside the named row.
    // Null when the row or its button is absent.
    QQuickItem* folderButtonOf(const QString& row) const {
        QQuickItem* found = item(row);
        return found ? found->findChild<QQuickItem*>(u"storageFolderButton"_s) : nullptr;
    }
    // Picks the ring by its parent, as several items carry the same name. A control without a ring
    // counts as showing none.
    bool ringShows(QQuickItem* control) const {
        for (QQuickItem* ring : items(u"focusRing"_s)) {
            if (ring->parentItem() == control)
                return ring->isVisible();
        }
        return false;
    }

    // Must stay declared before `section`, whose initializer calls fixture.services().
    SettingsPageFixture fixture;
    std::unique_ptr<StorageCategoriesViewModel> section =
        std::make_unique<StorageCategoriesViewModel>(fixture.services());
};

// In reading order, with the legacy row last: the Tab test pairs these by index with its titles
// and treats indexes 0 to 3 as category rows.
const QString kStorageRowNames[] = {u"storageCategoryRecordings"_s, u"storageCategoryMeetings"_s,
                                    u"storageCategoryImportedAudio"_s, u"storageCategoryVideoAudio"_s,
                                    u"storageLegacyRow"_s};

} // namespace

// Tab walks the folder buttons in reading order, each with its ring and
// named for what it does, then the Recycle Bin entry, which asks for the
// bin. The four category rows count on screen while the view shows them.
TEST(StorageCategoryRowsView, tabReachesEachFolderButtonInReadingOrder) {
    auto w = std::make_unique<StorageCategoryRowsWindow>();
    EXPECT_EQ(w->fixture.storageSizes.visibleRows(), 4);
    const QStringList titles{u"Recordings"_s, u"Meetings"_s, u"Imported Audio"_s, u"Video Extracted Audio"_s,
                             u"Legacy Files"_s};
    // Below any on-screen position, so the first button passes even at y = 0.
    qreal lastY = -1;
    for (qsizetype at = 0; at < qsizetype(std::size(kStorageRowNames)); ++at) {
        SCOPED_TRACE(kStorageRowNames[at].toStdString());
        QQuickItem* button = w->folderButtonOf(kStorageRowNames[at]);
        ASSERT_TRUE(button);
        w->press(Qt::Key_Tab);
        EXPECT_EQ(w->view->activeFocusItem(), button);
        EXPECT_TRUE(w->ringShows(button));
        // Scene coordinates, because a button's own y is relative to its parent and would not
        // compare across rows.
        const qreal y = button->mapToScene({}).y();
        EXPECT_GT(y, lastY);
        lastY = y;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), u"Open in File Manager"_s);
        // The name is the same on every button, so only the description tells a screen reader user
        // which row it belongs to.
        EXPECT_EQ(accessible->text(QAccessible::Description), titles.at(at));
        QQuickItem* title = w->item(kStorageRowNames[at])->findChild<QQuickItem*>(
            at < 4 ? u"storageCategoryTitle"_s : u"storageLegacyTitle"_s);
        ASSERT_TRUE(title);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(title)->text(QAccessible::Name), titles.at(at));
    }
    QQuickItem* bin = w->item(u"storageRecycleBinRow"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(bin)->text(QAccessible::Name), u"Recycle Bin"_s);
    // The signal is looked up by name at run time, and the spy is attached before the key press so
    // the emission is counted.
    QSignalSpy requested(w->root(), SIGNAL(recycleBinRequested()));
    w->press(Qt::Key_Tab);
    EXPECT_EQ(w->view->activeFocusItem(), bin);
    EXPECT_TRUE(w->ringShows(bin));
    w->press(Qt::Key_Space);
    EXPECT_EQ(requested.count(), 1);

    SettingsPageFixture& fixture = w->fixture;
    // Only the view goes; `w` still owns the fixture, so the count can be read afterwards and must
    // fall from 4 to 0.
    w->view.reset();
    EXPECT_EQ(fixture.storageSizes.visibleRows(), 0) << "rows gone from the screen still count";
}

// The menu key and Shift+F10 open a row's menu with its first entry taking
// the keys; Delete All is offered as the notes are when it opens; Escape
// gives the keys back to the folder button.
TEST(StorageCategoryRowsView, theKeyboardOpensARowsMenu) {
    StorageCategoryRowsWindow w;
    // Gives recorded notes a folder, which the Return key is later expected to open.
    w.fixture.harness.library.storageDirectories = {{MessageSourceType::recorded, w.fixture.folder.file(u"Recorded"_s)}};
    QQuickItem* button = w.folderButtonOf(u"storageCategoryRecordings"_s);
    QObject* menu = w.item(u"storageCategoryRecordings"_s)->findChild<QObject*>(u"storageCategoryMenu"_s);
    ASSERT_TRUE(button && menu);
    QObject* deleteAll = menu->findChild<QObject*>(u"storageDeleteAllItem"_s);
    ASSERT_TRUE(deleteAll);

    w.press(Qt::Key_Tab);
    ASSERT_EQ(w.view->activeFocusItem(), button);
    w.press(Qt::Key_Menu);
    EXPECT_TRUE(menu->property("opened").toBool());
    EXPECT_FALSE(deleteAll->property("enabled").toBool()) << "offered without notes";
    w.press(Qt::Key_Escape);
    EXPECT_FALSE(menu->property("visible").toBool());
    EXPECT_EQ(w.view->activeFocusItem(), button);

    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1'767'261'600.0,
                                          MessageSourceType::recorded, std::nullopt);
    // The caches are refreshed after the list is set and before the menu reopens, since Delete All
    // is judged at opening.
    w.fixture.state->setMessages({note});
    w.fixture.state->refreshMessageIndexCaches();
    w.press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(menu->property("opened").toBool());
    EXPECT_TRUE(deleteAll->property("enabled").toBool());
    // The first entry has the keys: Return shows the folder.
    w.press(Qt::Key_Return);
    EXPECT_FALSE(menu->property("visible").toBool());
    // Exactly one entry, so opening the menu and leaving it with Escape opened no folder.
    EXPECT_EQ(w.fixture.harness.workspace.openedFolders, QStringList{w.fixture.folder.file(u"Recorded"_s)});

    QObject* legacyMenu = w.item(u"storageLegacyRow"_s)->findChild<QObject*>(u"storageLegacyMenu"_s);
    ASSERT_TRUE(legacyMenu);
    w.folderButtonOf(u"storageLegacyRow"_s)->forceActiveFocus(Qt::TabFocusReason);
    w.press(Qt::Key_Menu);
    EXPECT_TRUE(legacyMenu->property("opened").toBool());
    w.press(Qt::Key_Return);
    // The list already holds the Recorded folder, so only its last entry is compared.
    EXPECT_EQ(w.fixture.harness.workspace.openedFolders.constLast(), *w.fixture.documentsFolder);
}

// A right click anywhere on a row opens its menu; the pointer over a folder
// button brightens its symbol from the tertiary to the primary text colour.
TEST(StorageCategoryRowsView, thePointerOpensTheMenuAndBrightensTheFolderButton) {
    StorageCategoryRowsWindow w;
    QQuickItem* row = w.item(u"storageCategoryMeetings"_s);
    QObject* menu = row->findChild<QObject*>(u"storageCategoryMenu"_s);
    ASSERT_TRUE(menu);
    QTest::mouseClick(w.view.get(), Qt::RightButton, {}, row->mapToScene(QPointF(60, row->height() / 2)).toPoint());
    w.settle();
    EXPECT_TRUE(menu->property("opened").toBool());
    w.press(Qt::Key_Escape);
    EXPECT_FALSE(menu->property("visible").toBool());
    QQuickItem* button = w.folderButtonOf(u"storageCategoryMeetings"_s);
    QTest::mouseClick(w.view.get(), Qt::RightButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    w.settle();
    EXPECT_TRUE(menu->property("opened").toBool()) << "the folder button kept the right click";
    // The right click must reach the row's menu without also acting as a press of the button.
    EXPECT_TRUE(w.fixture.harness.workspace.openedFolders.isEmpty());
    w.press(Qt::Key_Escape);

    const auto symbolColor = [button] { return button->property("symbolColor").value<QColor>(); };
    const QPoint outside = row->mapToScene(QPointF(60, row->height() / 2)).toPoint();
    // The last click left the pointer over the button, so it moves away first; otherwise the
    // resting colour would be read while hovered.
    QTest::mouseMove(w.view.get(), outside);
    w.settle();
    const QColor resting = symbolColor();
    QTest::mouseMove(w.view.get(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    w.settle();
    const QColor hovered = symbolColor();
    EXPECT_NE(hovered, resting);
    // Compared with the title's live colour rather than a fixed value, so the check holds under
    // whichever theme is loaded.
    EXPECT_EQ(hovered, w.item(u"storageCategoryTitle"_s)->property("color").value<QColor>());
    QTest::mouseMove(w.view.get(), outside);
    w.settle();
    EXPECT_EQ(symbolColor(), resting);
}
