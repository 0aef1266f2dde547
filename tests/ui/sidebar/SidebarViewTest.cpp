#include "SidebarFixture.h"
#include "SidebarWindowHarness.h"
#include "library/record/Message.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The sidebar alone in a window of the main window's column width, over the
// state with a few notes, with the version link of a release.
struct SidebarView : SidebarWindowHarness, SidebarFixture {
    explicit SidebarView(bool reduceMotion = true) {
        display.setReduceMotion(reduceMotion);
        notes.addNote(MessageSourceType::recorded, u"said"_s);
        notes.addNote(MessageSourceType::meeting, u"met"_s);
        makeSidebar({.shortVersion = u"1.4.0"_s,
                     .buildNumber = u"212"_s,
                     .changelogAddress = u"https://example.org/changelog"_s});
        loadUi(u"sidebar/SidebarView.qml"_s, {{u"viewModel"_s, QVariant::fromValue(sidebar.get())}},
               QSize(220, 640));
    }
    ~SidebarView() { view.reset(); }

    QQuickItem* row(const QString& name) const {
        const QList<QQuickItem*> found = items(name);
        EXPECT_FALSE(found.isEmpty()) << name.toStdString();
        return found.isEmpty() ? nullptr : found.front();
    }
    QQuickItem* pageRow(NavigationItem item) const { return row(u"sidebarPage%1"_s.arg(static_cast<int>(item))); }
    QQuickItem* filter(MessageFilterOption option) const {
        return row(u"sidebarFilter%1"_s.arg(static_cast<int>(option)));
    }
    QQuickItem* highlight() const { return row(u"sidebarHighlight"_s); }
    QObject* menu() const { return root()->findChild<QObject*>(u"sidebarFilterMenu"_s); }
    bool menuOpen() const { return menu()->property("opened").toBool(); }

    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_TRUE(item);
        clickAt(item, QPointF(30, item->height() / 2), button);
    }
    // Where the highlight is bound to be, and where the row is, in the
    // navigation's coordinates.
    qreal highlightTarget() const { return highlight()->property("targetY").toReal(); }
    qreal rowTop(QQuickItem* item) const { return item->mapToItem(highlight()->parentItem(), QPointF()).y(); }
    bool readAsSelected(QQuickItem* item) const {
        return QAccessible::queryAccessibleInterface(item)->state().selected;
    }
};

} // namespace

// A click selects the row and the highlight takes its place (at once under
// reduce motion); leaving Home folds the history filters at once.
TEST(SidebarViewTest, aClickOnARowSelectsItAndTheHighlightJumpsToItUnderReduceMotion) {
    SidebarView v;
    QQuickItem* filters = v.row(u"expandableFilterView"_s);
    ASSERT_TRUE(filters);
    EXPECT_GT(filters->height(), 0);
    EXPECT_TRUE(v.highlight()->isVisible());
    EXPECT_EQ(v.highlight()->y(), v.rowTop(v.pageRow(NavigationItem::home)));

    for (const NavigationItem item : {NavigationItem::vocabulary, NavigationItem::settings, NavigationItem::home}) {
        SCOPED_TRACE(navigationItemRawValue(item).toStdString());
        v.click(v.pageRow(item));
        EXPECT_EQ(v.page, item);
        QQuickItem* row = v.pageRow(item);
        EXPECT_EQ(v.highlightTarget(), v.rowTop(row));
        EXPECT_EQ(v.highlight()->y(), v.rowTop(row));
        EXPECT_EQ(v.highlight()->height(), row->height());
        if (item == NavigationItem::home) {
            // The list unfolds with its spring, also under reduce motion.
            EXPECT_TRUE(spinUntil([&] { return filters->property("openness").toReal() == 1; }));
            EXPECT_GT(filters->height(), 0);
        } else {
            EXPECT_EQ(filters->height(), 0);
        }
    }
    // The AI page, beta as it is, takes its click as the others do.
    v.click(v.pageRow(NavigationItem::ai));
    EXPECT_EQ(v.page, NavigationItem::ai);
    EXPECT_TRUE(v.pageRow(NavigationItem::ai)->isEnabled());
}

// Without reduce motion the highlight is bound for the new row and slides
// there; the folding list does not wait for it.
TEST(SidebarViewTest, withMotionTheHighlightIsBoundForTheNewRow) {
    SidebarView v(/*reduceMotion=*/false);
    v.click(v.pageRow(NavigationItem::vocabulary));
    EXPECT_EQ(v.highlightTarget(), v.rowTop(v.pageRow(NavigationItem::vocabulary)));
    EXPECT_EQ(v.row(u"expandableFilterView"_s)->height(), 0);
    EXPECT_TRUE(spinUntil([&] { return v.highlight()->y() == v.highlightTarget(); }));
}

// Home under a category: no highlight and Home not drawn as selected, but
// its filters are open and the screen reader reads Home as the page shown.
// A click on Home brings all notes back, and the highlight with them.
TEST(SidebarViewTest, homeUnderACategoryHasNoHighlightYetIsReadAsSelectedAndAClickBringsBackAllNotes) {
    SidebarView v;
    v.click(v.filter(MessageFilterOption::recorded));
    EXPECT_EQ(v.state->selectedFilter(), MessageFilterOption::recorded);
    QQuickItem* home = v.pageRow(NavigationItem::home);
    EXPECT_FALSE(v.highlight()->isVisible());
    EXPECT_FALSE(home->property("isSelected").toBool());
    EXPECT_TRUE(home->property("hasExpandedChildren").toBool());
    EXPECT_TRUE(v.readAsSelected(home));
    EXPECT_FALSE(v.readAsSelected(v.pageRow(NavigationItem::settings)));
    EXPECT_TRUE(v.filter(MessageFilterOption::recorded)->property("isSelected").toBool());
    EXPECT_TRUE(v.readAsSelected(v.filter(MessageFilterOption::recorded)));

    v.click(home);
    EXPECT_EQ(v.state->selectedFilter(), MessageFilterOption::all);
    EXPECT_TRUE(v.highlight()->isVisible());
    EXPECT_TRUE(home->property("isSelected").toBool());
    EXPECT_FALSE(v.filter(MessageFilterOption::recorded)->property("isSelected").toBool());
}

// Tab walks the column top to bottom, the filters under Home before the
// next destination, skipping the pages not built yet; each stop shows its
// focus ring and nothing else does.
TEST(SidebarViewTest, tabWalksTheColumnTopToBottomWithTheFocusRingOnEachStop) {
    SidebarView v;
    ASSERT_TRUE(v.activate());
    const QStringList expected{u"sidebarPage0"_s,   u"sidebarFilter1"_s, u"sidebarFilter2"_s,
                               u"sidebarFilter3"_s, u"sidebarFilter4"_s, u"sidebarPage1"_s,
                               u"sidebarPage2"_s,   u"sidebarPage3"_s,   u"sidebarPage4"_s,
                               u"sidebarVersionLink"_s};
    v.pageRow(NavigationItem::home)->forceActiveFocus(Qt::TabFocusReason);
    v.settle();
    QStringList stops;
    for (int step = 0; step < expected.size(); ++step) {
        QQuickItem* focused = v.view->activeFocusItem();
        ASSERT_TRUE(focused);
        stops.append(focused->objectName());
        QList<QQuickItem*> rings;
        for (QQuickItem* ring : v.items(u"focusRing"_s)) {
            if (ring->isVisible())
                rings.append(ring);
        }
        EXPECT_EQ(rings.size(), 1) << focused->objectName().toStdString();
        EXPECT_TRUE(!rings.isEmpty() && rings.front()->parentItem() == focused) << focused->objectName().toStdString();
        v.press(Qt::Key_Tab);
    }
    EXPECT_EQ(stops, expected);
    // Away from Home the folded filters take no Tab.
    v.pageRow(NavigationItem::settings)->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Return);
    v.pageRow(NavigationItem::home)->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Tab);
    EXPECT_EQ(v.view->activeFocusItem()->objectName(), u"sidebarPage1"_s);
}

TEST(SidebarViewTest, spaceAndReturnChooseTheFocusedRow) {
    SidebarView v;
    ASSERT_TRUE(v.activate());
    const struct {
        QString row;
        Qt::Key key;
        NavigationItem page;
        MessageFilterOption filter;
    } steps[] = {
        {u"sidebarFilter4"_s, Qt::Key_Space, NavigationItem::home, MessageFilterOption::meeting},
        {u"sidebarPage4"_s, Qt::Key_Return, NavigationItem::settings, MessageFilterOption::meeting},
        {u"sidebarPage0"_s, Qt::Key_Space, NavigationItem::home, MessageFilterOption::all},
        {u"sidebarFilter2"_s, Qt::Key_Return, NavigationItem::home, MessageFilterOption::recorded},
        {u"sidebarPage1"_s, Qt::Key_Enter, NavigationItem::vocabulary, MessageFilterOption::recorded},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.row.toStdString());
        v.row(step.row)->forceActiveFocus(Qt::TabFocusReason);
        v.press(step.key);
        EXPECT_EQ(v.page, step.page);
        EXPECT_EQ(v.state->selectedFilter(), step.filter);
    }
}

// The right click, Shift+F10 and the Menu key open a category's menu;
// Escape closes it and gives the row the keyboard back.
TEST(SidebarViewTest, aCategorysMenuOpensByPointerOrKeyboardAndEscapeClosesIt) {
    SidebarView v;
    ASSERT_TRUE(v.activate());
    QQuickItem* recorded = v.filter(MessageFilterOption::recorded);
    v.click(recorded, Qt::RightButton);
    ASSERT_TRUE(spinUntil([&] { return v.menuOpen(); }));
    EXPECT_EQ(v.menu()->property("filter").toInt(), static_cast<int>(MessageFilterOption::recorded));
    EXPECT_FALSE(v.row(u"meetingSidebarStartMenuItem"_s)->isVisible());
    EXPECT_EQ(v.row(u"sidebarRevealFolderItem"_s)->property("text").toString(), u"Show in File Manager"_s);
    EXPECT_EQ(v.row(u"sidebarDeleteAllItem"_s)->property("text").toString(), u"Delete All..."_s);
    v.press(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !v.menuOpen(); }));

    for (const auto& [key, modifiers] : {std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                         std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()}}) {
        SCOPED_TRACE(key);
        QQuickItem* meeting = v.filter(MessageFilterOption::meeting);
        meeting->forceActiveFocus(Qt::TabFocusReason);
        v.press(key, modifiers);
        ASSERT_TRUE(spinUntil([&] { return v.menuOpen(); }));
        EXPECT_EQ(v.menu()->property("filter").toInt(), static_cast<int>(MessageFilterOption::meeting));
        v.press(Qt::Key_Escape);
        ASSERT_TRUE(spinUntil([&] { return !v.menuOpen(); }));
        EXPECT_EQ(v.view->activeFocusItem(), meeting);
    }
}

// "Delete All..." from the keyboard asks first; "Delete" moves the chosen
// category's notes and brings the history back to all of them.
TEST(SidebarViewTest, deleteAllFromTheMenuAsksThenMovesTheCategorysNotes) {
    SidebarView v;
    ASSERT_TRUE(v.activate());
    const std::shared_ptr<Message> recordedNote = v.state->messages().front();
    ASSERT_EQ(recordedNote->sourceType(), MessageSourceType::recorded);
    QQuickItem* recorded = v.filter(MessageFilterOption::recorded);
    v.click(recorded);
    recorded->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Menu);
    ASSERT_TRUE(spinUntil([&] { return v.menuOpen(); }));
    // The first entry has the keys; the last one is the delete.
    v.press(Qt::Key_Down);
    v.press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !v.menuOpen(); }));
    ASSERT_EQ(v.dialogs.count(), 1);
    EXPECT_EQ(v.dialogs.last().title, u"Delete All Messages?"_s);
    EXPECT_FALSE(recordedNote->isDeleted());
    v.dialogs.press(0);
    v.settle();
    EXPECT_TRUE(recordedNote->isDeleted());
    EXPECT_EQ(v.state->selectedFilter(), MessageFilterOption::all);
    EXPECT_FALSE(v.filter(MessageFilterOption::recorded)->property("showsCount").toBool());
}

// What the rows say and show: names, the beta badge on AI only, the chevron
// on Home only, a count from one note on, the header's symbol without an
// icon file, and the version link that opens the changelog.
TEST(SidebarViewTest, rowsNameThemselvesAndShowTheirBadgeChevronAndCountsAndTheLinkOpensTheChangelog) {
    SidebarView v;
    const QStringList names{u"Home"_s, u"Vocabulary"_s, u"Shortcuts"_s, u"AI"_s, u"Settings"_s};
    for (const NavigationItem item : allNavigationItems()) {
        SCOPED_TRACE(navigationItemRawValue(item).toStdString());
        QQuickItem* row = v.pageRow(item);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name),
                  names[static_cast<int>(item)]);
        bool badge = false;
        for (QQuickItem* found : v.items(u"betaBadge"_s))
            badge = badge || (found->isVisible() && row->isAncestorOf(found));
        EXPECT_EQ(badge, item == NavigationItem::ai);
        bool chevron = false;
        for (QQuickItem* found : v.items(u"sidebarRowChevron"_s))
            chevron = chevron || (found->isVisible() && row->isAncestorOf(found));
        EXPECT_EQ(chevron, item == NavigationItem::home);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(v.filter(MessageFilterOption::recorded))->text(QAccessible::Name),
              u"Recorded, 1"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(v.filter(MessageFilterOption::imported))->text(QAccessible::Name),
              u"Imported"_s);
    bool count = false;
    for (QQuickItem* found : v.items(u"filterRowCount"_s))
        count = count || (found->isVisible() && v.filter(MessageFilterOption::imported)->isAncestorOf(found));
    EXPECT_FALSE(count);
    EXPECT_TRUE(v.shows(u"sidebarAppSymbol"_s));
    EXPECT_FALSE(v.shows(u"sidebarAppIcon"_s));

    QQuickItem* link = v.row(u"sidebarVersionLink"_s);
    EXPECT_EQ(link->property("text").toString(), u"v1.4.0 (212)"_s);
    v.click(link);
    EXPECT_EQ(v.openedPages, QList<QUrl>{QUrl(u"https://example.org/changelog"_s)});
    // The keyboard opens it as the pointer does.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        v.openedPages.clear();
        link->forceActiveFocus(Qt::TabFocusReason);
        v.press(key);
        EXPECT_EQ(v.openedPages, QList<QUrl>{QUrl(u"https://example.org/changelog"_s)});
    }
}

// Home under a category is drawn open (primary colours, semibold, the
// chevron down) though not selected; the hover tint shows on rows that are
// not selected only; the AI row's badge is the compact one.
TEST(SidebarViewTest, homeUnderACategoryIsDrawnOpenAndOnlyAnUnselectedRowTakesTheHoverTint) {
    SidebarView v;
    v.click(v.filter(MessageFilterOption::meeting));
    QQuickItem* home = v.pageRow(NavigationItem::home);
    EXPECT_FALSE(home->property("isSelected").toBool());
    EXPECT_TRUE(home->property("emphasized").toBool());
    QQuickItem* chevron = nullptr;
    for (QQuickItem* found : v.items(u"sidebarRowChevron"_s))
        chevron = home->isAncestorOf(found) ? found : chevron;
    ASSERT_TRUE(chevron);
    EXPECT_TRUE(spinUntil([&] { return chevron->rotation() == 90; }));

    v.click(v.pageRow(NavigationItem::settings));
    EXPECT_TRUE(spinUntil([&] { return chevron->rotation() == 0; }));
    EXPECT_FALSE(home->property("emphasized").toBool());
    for (const auto& [item, tinted] : {std::pair{NavigationItem::settings, false},
                                       std::pair{NavigationItem::vocabulary, true}}) {
        SCOPED_TRACE(navigationItemRawValue(item).toStdString());
        QQuickItem* row = v.pageRow(item);
        QTest::mouseMove(v.view.get(), row->mapToScene(QPointF(40, row->height() / 2)).toPoint());
        v.settle();
        EXPECT_TRUE(row->property("hovered").toBool());
        EXPECT_EQ(row->property("showsHoverFill").toBool(), tinted);
    }

    QQuickItem* badge = nullptr;
    for (QQuickItem* found : v.items(u"betaBadge"_s))
        badge = v.pageRow(NavigationItem::ai)->isAncestorOf(found) ? found : badge;
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->height(), 16);
    EXPECT_EQ(badge->property("text").toString(), u"Beta"_s);
}
