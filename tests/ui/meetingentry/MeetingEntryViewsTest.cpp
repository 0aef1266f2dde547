// The capsule, the list button and the sidebar's menu item offscreen, over
// models the tests inject and drive through a scripted context.
#include "fakes/platform/FakeDialogService.h"
#include "fakes/ui/FakeMeetingEntryContext.h"
#include "state/StateHarness.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "ui/sidebar/SidebarViewModel.h"
#include "ui/meetingentry/MeetingEntryModel.h"
#include "ui/meetingentry/MeetingManualStartModel.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Activation is only requested here and arrives later through the event loop, hence the wait for
// the focus window. Keyboard tests assert the result, because without an active window their key
// presses and focus checks mean nothing.
bool activateEntryWindow(QQuickWindow* window) {
    window->requestActivate();
    return spinUntil([window] { return QGuiApplication::focusWindow() == window; });
}

// Focus can sit on an unnamed item inside a control, so this climbs the parents to the nearest one
// with an object name. An unnamed item within the capsule thus reads as meetingEntryCapsule. The
// result is empty when nothing has focus or no ancestor is named.
QString focusedEntryName(QQuickWindow* window) {
    for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return item->objectName();
    }
    return {};
}

// The entries in a host whose first Tab stop comes before them; the models
// are attached, the model is loaded and no meeting is seen.
struct EntryViews : QuickViewHarness {
    // Everything is set before load(), so the scene's first evaluation already sees the final
    // motion setting and attached models.
    explicit EntryViews(bool reduceMotion = true, bool supportsMeetingRecording = true)
        : context(supportsMeetingRecording) {
        display.setReduceMotion(reduceMotion);
        // Set before the models attach, so attach() has to read the present state and not just
        // wait for the next change. The list button is enabled without any further change because
        // of this.
        context.setModelLoaded(true);
        entry.attach();
        manual.attach();
        // The path is joined to the macro at compile time, so MURMUR_TEST_SOURCE_DIR must be a
        // string literal. The scene gets pointers to the two models, which stay members of this
        // struct.
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/EntryHost.qml")),
             {{u"entryModel"_s, QVariant::fromValue(&entry)}, {u"manualModel"_s, QVariant::fromValue(&manual)}});
    }
    // The view belongs to the base, which is destroyed after this struct's own members. Without
    // the reset the scene would outlive the models its bindings point to.
    ~EntryViews() { view.reset(); }

    QQuickItem* slot() const { return item(u"meetingEntrySlot"_s); }
    QQuickItem* capsule() const { return item(u"meetingEntryCapsule"_s); }
    QQuickItem* listButton() const { return item(u"meetingListStartButton"_s); }

    // Comes before the models, which keep using it until they are destroyed.
    FakeMeetingEntryContext context;
    MeetingEntryModel entry{context};
    MeetingManualStartModel manual{context};
};

TEST(MeetingEntrySlot, showsTheCapsuleOnlyWhileTheModelOffersItAndTakesNoRoomOtherwise) {
    EntryViews views;
    QQuickItem* slot = views.slot();
    QQuickItem* capsule = views.capsule();
    ASSERT_TRUE(slot && capsule);
    EXPECT_FALSE(capsule->isVisible());
    EXPECT_DOUBLE_EQ(slot->height(), 0);

    views.context.setDetectionState(MeetingDetectionState::meetingActive(MeetingApp::zoom));
    views.settle();
    // Under reduce motion it is there at once: 8 above, 28 high, 4 below.
    EXPECT_TRUE(capsule->isVisible());
    EXPECT_DOUBLE_EQ(capsule->opacity(), 1);
    EXPECT_DOUBLE_EQ(capsule->height(), 28);
    EXPECT_DOUBLE_EQ(capsule->y(), 8);
    EXPECT_DOUBLE_EQ(slot->height(), 40);
    EXPECT_DOUBLE_EQ(capsule->x() + capsule->width() / 2, slot->width() / 2);

    // The meeting is still detected; a recording elsewhere in the app is enough to withdraw the
    // capsule, and the slot gives back all 40 points.
    views.context.setAppRecording(true);
    views.settle();
    EXPECT_FALSE(capsule->isVisible());
    EXPECT_DOUBLE_EQ(slot->height(), 0);
}

TEST(MeetingEntrySlot, withMotionTheCapsuleFadesInAndOut) {
    EntryViews views(/*reduceMotion=*/false);
    QQuickItem* capsule = views.capsule();
    ASSERT_TRUE(capsule);
    views.context.setDetectionState(MeetingDetectionState::meetingActive(MeetingApp::teams));
    views.settle();
    // The fade is under way, not done, right after the change.
    EXPECT_LT(capsule->opacity(), 1);
    EXPECT_TRUE(spinUntil([&] { return capsule->opacity() == 1; }));
    // The offer ends at once, but the item stays visible while its opacity falls and is hidden
    // only when the fade is done. Visibility therefore cannot tell whether a click would still
    // count.
    views.context.setDetectionState(MeetingDetectionState::monitoring());
    views.settle();
    EXPECT_TRUE(capsule->isVisible());
    // A fading capsule takes no click.
    EXPECT_FALSE(capsule->isEnabled());
    EXPECT_TRUE(spinUntil([&] { return !capsule->isVisible(); }));
}

TEST(MeetingEntrySlot, isReadAsStartMeetingRecordingWithoutItsGlyph) {
    EntryViews views;
    views.context.setDetectionState(MeetingDetectionState::meetingActive(MeetingApp::zoom));
    views.settle();
    for (QQuickItem* button : {views.capsule(), views.listButton()}) {
        ASSERT_TRUE(button);
        SCOPED_TRACE(button->objectName().toStdString());
        // Qt's accessibility cache owns the interface, so the test does not delete it.
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->role(), QAccessible::Button);
        EXPECT_EQ(spoken->text(QAccessible::Name), u"Start Meeting Recording"_s);
        // The screen reader meets no child of its own: the glyph and the
        // label are the button's name only.
        for (int child = 0; child < spoken->childCount(); ++child)
            EXPECT_TRUE(spoken->child(child)->text(QAccessible::Name).isEmpty());
    }
}

TEST(MeetingEntrySlot, tabReachesTheCapsuleAndTheListButtonAndSpaceAndReturnPressThem) {
    EntryViews views;
    views.context.setDetectionState(MeetingDetectionState::meetingActive(MeetingApp::zoom));
    views.settle();
    ASSERT_TRUE(activateEntryWindow(views.view.get()));
    // Starts from the stop before the entries, so that a single Tab has to land on the capsule.
    views.item(u"before"_s)->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(views.view.get(), Qt::Key_Tab);
    EXPECT_EQ(focusedEntryName(views.view.get()), u"meetingEntryCapsule"_s);
    QTest::keyClick(views.view.get(), Qt::Key_Space);
    EXPECT_EQ(views.context.starts, QList<MeetingApp>{MeetingApp::zoom});
    QTest::keyClick(views.view.get(), Qt::Key_Return);
    // The scripted context only notes a start and does not begin to record, so the capsule stays
    // on offer and a second key press gives a second Zoom entry.
    EXPECT_EQ(views.context.starts, (QList<MeetingApp>{MeetingApp::zoom, MeetingApp::zoom}));

    QTest::keyClick(views.view.get(), Qt::Key_Tab);
    EXPECT_EQ(focusedEntryName(views.view.get()), u"meetingListStartButton"_s);
    QTest::keyClick(views.view.get(), Qt::Key_Space);
    QTest::keyClick(views.view.get(), Qt::Key_Return);
    // Two presses on the capsule and two on the list button.
    EXPECT_EQ(views.context.starts.size(), 4);
}

TEST(MeetingEntrySlot, aClickOnTheCapsuleStartsButItsCornersAreNotTheCapsule) {
    EntryViews views;
    views.context.setDetectionState(MeetingDetectionState::meetingActive(MeetingApp::googleMeet));
    views.settle();
    QQuickItem* capsule = views.capsule();
    ASSERT_TRUE(capsule);
    // The point is inside the item's rectangle but outside its shape. With a height of 28 the
    // round end has a radius of 14 around (14, 14); (1, 1) is about 18 away from that centre,
    // while (6, 14) below is only 8 away.
    QTest::mouseClick(views.view.get(), Qt::LeftButton, {}, capsule->mapToScene(QPointF(1, 1)).toPoint());
    EXPECT_TRUE(views.context.starts.isEmpty());
    // Near the round end, still inside the capsule.
    QTest::mouseClick(views.view.get(), Qt::LeftButton, {}, capsule->mapToScene(QPointF(6, 14)).toPoint());
    EXPECT_EQ(views.context.starts, QList<MeetingApp>{MeetingApp::googleMeet});
}

TEST(MeetingListStartButton, isPresentButDisabledWhileAMeetingRecordsOrAStartOrStopRuns) {
    EntryViews views;
    QQuickItem* button = views.listButton();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());

    views.context.setMeetingRecording(true);
    views.settle();
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
    views.context.setMeetingRecording(false);
    // The recording flag is already off here, so the running stop alone has to keep the button
    // disabled.
    views.context.activity.beginStop();
    views.settle();
    EXPECT_FALSE(button->isEnabled());
    // The same click is sent again once the stop has ended and then starts a recording, which
    // shows that the position is right and that only the disabled state held this one back.
    QTest::mouseClick(views.view.get(), Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    EXPECT_TRUE(views.context.starts.isEmpty());
    views.context.activity.endStop();
    views.settle();
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(views.view.get(), Qt::LeftButton, {},
                      button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    // No meeting is seen: an unnamed one.
    EXPECT_EQ(views.context.calls, (QStringList{u"prepareUnnamed(Meeting)"_s, u"start(other)"_s}));
}

TEST(MeetingListStartButton, isAbsentWithoutMeetingRecording) {
    EntryViews views(/*reduceMotion=*/true, /*supportsMeetingRecording=*/false);
    // A loaded model and a known meeting would normally bring up both entries, so their absence
    // comes from the missing support alone.
    views.context.setDetectionState(MeetingDetectionState::meetingActive(MeetingApp::zoom));
    views.settle();
    EXPECT_FALSE(views.listButton()->isVisible());
    EXPECT_FALSE(views.capsule()->isVisible());
}

// The sidebar with its meeting row's context menu, over the app-wide state.
struct SidebarWithMeetingMenu : QuickViewHarness {
    // The scene is handed only the sidebar's view model; the menu reaches the manual start through
    // it.
    explicit SidebarWithMeetingMenu(bool supportsMeetingRecording = true) : context(supportsMeetingRecording) {
        context.setModelLoaded(true);
        manual.attach();
        loadUi(u"sidebar/SidebarView.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&sidebar)}}, QSize(240, 520));
    }
    // As in EntryViews, the view has to go first, because the view model it shows is a member and
    // would be destroyed before the base.
    ~SidebarWithMeetingMenu() { view.reset(); }

    // The rows are the repeater's, outside the root's object children.
    QQuickItem* row(const QString& name) const {
        const QList<QQuickItem*> found = items(name);
        return found.isEmpty() ? nullptr : found.front();
    }
    QQuickItem* meetingRow() const { return row(u"sidebarFilter4"_s); }
    // One menu serves the filter rows: the tests find it under this name whichever row was
    // clicked.
    QObject* menu() const { return root()->findChild<QObject*>(u"sidebarFilterMenu"_s); }
    // A popup's opened property is true only when it is fully open, not while it is still
    // appearing or closing, so tests wait for it in both directions. A menu that is not found
    // counts as closed.
    bool menuOpen() const { return menu() && menu()->property("opened").toBool(); }
    // In the menu's popup layer, outside the root.
    QQuickItem* menuItem() const { return row(u"meetingSidebarStartMenuItem"_s); }

    // The order of the members matters: the state is made from the harness, and the sidebar at the
    // end takes references or pointers to the state, the dialogs and the manual start.
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeMeetingEntryContext context;
    MeetingManualStartModel manual{context};
    NavigationItem page = NavigationItem::home;
    FakeDialogService dialogs;
    SidebarViewModel sidebar{{*state,
                              dialogs,
                              {[this] { return page; }, [this](NavigationItem item) { page = item; }},
                              {},
                              &manual}};
};

TEST(MeetingSidebarStartMenuItem, theMeetingRowsMenuOpensFromTheKeyboardAndSpaceOrReturnStarts) {
    // A new window for each key, since a start closes the menu and the context's calls add up.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        SidebarWithMeetingMenu window;
        ASSERT_TRUE(activateEntryWindow(window.view.get()));
        QQuickItem* row = window.meetingRow();
        ASSERT_TRUE(row);
        row->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window.view.get(), Qt::Key_Menu);
        ASSERT_TRUE(spinUntil([&] { return window.menuOpen(); }));
        QQuickItem* item = window.menuItem();
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isVisible());
        EXPECT_TRUE(item->isEnabled());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name), u"Start Meeting Recording"_s);
        // No arrow key comes first: a menu opened from the keyboard must already have its start
        // item ready to take the key.
        QTest::keyClick(window.view.get(), key);
        // No meeting was detected, so this is the unnamed start, with the name prepared before the
        // recording begins.
        EXPECT_EQ(window.context.calls, (QStringList{u"prepareUnnamed(Meeting)"_s, u"start(other)"_s}));
        EXPECT_TRUE(spinUntil([&] { return !window.menuOpen(); }));
    }
}

TEST(MeetingSidebarStartMenuItem, isDisabledWhileNoStartIsPossibleAndOnlyTheMeetingRowsMenuHasIt) {
    SidebarWithMeetingMenu window;
    // Rules out a start while leaving the entry available, so the meeting row's item must be
    // disabled rather than missing.
    window.context.setAppRecording(true);
    window.settle();
    // Another row's menu has no meeting start.
    QQuickItem* recorded = window.row(u"sidebarFilter2"_s);
    ASSERT_TRUE(recorded);
    QTest::mouseClick(window.view.get(), Qt::RightButton, {},
                      recorded->mapToScene(QPointF(20, recorded->height() / 2)).toPoint());
    ASSERT_TRUE(spinUntil([&] { return window.menuOpen(); }));
    // The item exists for the other rows too and is merely hidden, so a null check would not tell
    // the rows apart.
    ASSERT_TRUE(window.menuItem());
    EXPECT_FALSE(window.menuItem()->isVisible());
    QTest::keyClick(window.view.get(), Qt::Key_Escape);
    // Waits for the first menu to close; otherwise the next wait for an open menu could be met by
    // this one.
    ASSERT_TRUE(spinUntil([&] { return !window.menuOpen(); }));

    QQuickItem* row = window.meetingRow();
    ASSERT_TRUE(row);
    QTest::mouseClick(window.view.get(), Qt::RightButton, {},
                      row->mapToScene(QPointF(20, row->height() / 2)).toPoint());
    ASSERT_TRUE(spinUntil([&] { return window.menuOpen(); }));
    QQuickItem* item = window.menuItem();
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isVisible());
    EXPECT_FALSE(item->isEnabled());
    // Lands inside the disabled item, and the context must not hear of it.
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, item->mapToScene(QPointF(30, 13)).toPoint());
    EXPECT_TRUE(window.context.calls.isEmpty());
}

TEST(MeetingSidebarStartMenuItem, withoutMeetingRecordingTheMeetingRowsMenuHasNoStart) {
    SidebarWithMeetingMenu window(/*supportsMeetingRecording=*/false);
    ASSERT_TRUE(activateEntryWindow(window.view.get()));
    QQuickItem* row = window.meetingRow();
    ASSERT_TRUE(row);
    QTest::mouseClick(window.view.get(), Qt::RightButton, {},
                      row->mapToScene(QPointF(20, row->height() / 2)).toPoint());
    ASSERT_TRUE(spinUntil([&] { return window.menuOpen(); }));
    ASSERT_TRUE(window.menuItem());
    EXPECT_FALSE(window.menuItem()->isVisible());
    // Hiding alone could leave an empty gap in the menu, so the item has to give up its height as
    // well.
    EXPECT_EQ(window.menuItem()->height(), 0);
}

} // namespace
