// The storage section drawn offscreen over the real state and scripted
// library actions.
#include "SettingsPageFixture.h"
#include "SettingsViewHarness.h"
#include "support/PrintTo.h"
#include "ui/settings/StorageCategoriesViewModel.h"
#include "ui/settings/StorageSectionViewModel.h"

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Joins the page's fakes and state with the offscreen QML harness. Both are base classes, so the
// services exist before the view models are made from them and outlast those models.
struct StorageSectionView : SettingsPageFixture, SettingsViewHarness {
    StorageSectionView() {
        display.setReduceMotion(true);
        storage.home = u"/home/alice"_s;
        storage.baseDirectory = u"/home/alice/Documents/Murmurscribe"_s;
    }
    // The view belongs to a base class, and bases are destroyed after this struct's own members.
    // Without the reset the QML scene would still be up while the view models it was given are
    // destroyed.
    ~StorageSectionView() { view.reset(); }

    // Kept apart from the constructor so that a test can set the storage fake and the state before
    // the view models are built. Anything the first drawing must reflect has to be arranged before
    // this call.
    void show() {
        section = std::make_unique<StorageSectionViewModel>(services());
        categories = std::make_unique<StorageCategoriesViewModel>(services());
        // The QML side gets plain pointers; the unique_ptr members keep ownership, so both models
        // must stay alive as long as the view is loaded.
        loadUi(u"settings/StorageSectionView.qml"_s,
               {{u"viewModel"_s, QVariant::fromValue(section.get())},
                {u"categories"_s, QVariant::fromValue(categories.get())}},
               QSize(640, 1200));
    }
    // The focused control by its name and the storage part that holds it.
    static QString stopName(QQuickItem* item) {
        if (!item)
            return u"<none>"_s;
        // The walk starts at the parent because a control's own name may begin with "storage" too.
        // The open button thus gives "storageOpenFolderButton@storageLocationRow", and the two
        // buttons that share the name storageChangeButton differ by what follows the @.
        QQuickItem* holder = item->parentItem();
        while (holder && !holder->objectName().startsWith(u"storage"_s))
            holder = holder->parentItem();
        return item->objectName() + u'@' + (holder ? holder->objectName() : u"?"_s);
    }
    bool insideCategoryRows(QQuickItem* item) const {
        for (; item; item = item->parentItem())
            if (item->objectName() == u"storageCategoryRows"_s)
                return true;
        return false;
    }
    // Looks for a ring whose direct parent is the control, so a ring visible on some other control
    // does not count.
    bool ringShowsOn(QQuickItem* control) const {
        for (QQuickItem* ring : items(u"focusRing"_s))
            if (ring->parentItem() == control && ring->isVisible())
                return true;
        return false;
    }
    // A notice counts as shown only with a height above zero, since an item collapsed to nothing
    // can still report itself visible. A missing, hidden or flat notice gives null, and callers
    // check for that before reading its text.
    QQuickItem* notice(const QString& name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible() && found->height() > 0 ? found : nullptr;
    }
    // The notice must not be null. A text that is missing or hidden gives an empty string, so a
    // hidden title fails a comparison just as a wrong one does.
    static QString noticeText(QQuickItem* notice, const char* part) {
        auto* text = notice->findChild<QQuickItem*>(QString::fromUtf8(part));
        return text && text->isVisible() ? text->property("text").toString() : QString();
    }

    std::unique_ptr<StorageSectionViewModel> section;
    std::unique_ptr<StorageCategoriesViewModel> categories;
};

} // namespace

// Tab walks the section's own controls in reading order, each with its
// ring; the category rows between them are their own view's.
TEST(StorageSectionView, tabReachesEveryControlInReadingOrderWithItsRing) {
    StorageSectionView v;
    // The reload brings in the location notice with its own Change button, and the two switches
    // below bring in the period picker and the size limit row. Without them fewer than nine
    // controls would be there to reach.
    v.storage.requiresReload = true;
    v.state->setAutoDeleteEnabled(true);
    v.state->setDeleteOversizedFilesEnabled(true);
    v.show();
    ASSERT_TRUE(v.activate());

    QStringList stops;
    // Presses that land in the category rows add no stop, so the limit on presses is well above
    // the nine stops. It also ends the loop if focus never gets through them.
    for (int press = 0; press < 40 && stops.size() < 9; ++press) {
        v.press(Qt::Key_Tab);
        QQuickItem* focused = v.view->activeFocusItem();
        if (v.insideCategoryRows(focused))
            continue;
        const QString name = StorageSectionView::stopName(focused);
        // Meeting the first stop again means Tab has gone full circle, so the walk ends and the
        // comparison below shows the shorter list.
        if (!stops.isEmpty() && stops.front() == name)
            break;
        EXPECT_TRUE(v.ringShowsOn(focused)) << name.toStdString();
        stops << name;
    }
    EXPECT_EQ(stops, (QStringList{
                         u"storageOpenFolderButton@storageLocationRow"_s,
                         u"storageChangeButton@storageLocationChange"_s,
                         u"storageChangeButton@storageNoticeChange"_s,
                         u"storageCleanTemporaryFilesRow@storageLibraryCard"_s,
                         u"settingsToggleSwitch@storageAutoDeleteRow"_s,
                         u"settingsPicker@storagePeriodRow"_s,
                         u"settingsToggleSwitch@storageOversizedRow"_s,
                         u"storageSizeLimitPicker@storageMaximumFileSizeRow"_s,
                         u"storageApplyButton@storageMaximumFileSizeRow"_s,
                     }));
}

// The screen reader hears each control by its title; a Change button that
// cannot be used says why.
TEST(StorageSectionView, theControlsAreNamedByTheirTitles) {
    StorageSectionView v;
    v.state->setDeleteOversizedFilesEnabled(true);
    // Recording is what makes the Change button unusable here, with the busy text as its reason.
    v.state->setRecording(true);
    v.show();
    struct Case {
        QString control;
        QString name;
    };
    const Case cases[] = {
        {u"storageOpenFolderButton"_s, u"Open in File Manager"_s},
        {u"storageChangeButton"_s, u"Change…"_s},
        {u"storageCleanTemporaryFilesRow"_s, u"Clean Temporary Files"_s},
        {u"storageSizeLimitPicker"_s, u"Maximum file size"_s},
        {u"storageApplyButton"_s, u"Apply"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control.toStdString());
        // Qt gives null for an object without an accessible interface, so the pointer is asserted
        // before its name is read.
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(v.item(c.control));
        ASSERT_TRUE(control);
        EXPECT_EQ(control->text(QAccessible::Name), c.name);
    }
    QQuickItem* change = v.item(u"storageChangeButton"_s);
    EXPECT_FALSE(change->isEnabled());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(change)->text(QAccessible::Description),
              StorageSectionTexts::kChangeBusy.text());
    v.state->setRecording(false);
    v.settle();
    // This is the button object fetched while recording was on, so it has to become usable in
    // place, without the view being loaded again.
    EXPECT_TRUE(change->isEnabled());
}

// Each notice shows for its condition alone, all three in their order; the
// location notice offers Change only where choosing again can help.
TEST(StorageSectionView, theNoticesShowInTheirOrder) {
    // An empty locationTitle means that no location notice is expected at all.
    struct Case {
        const char* name;
        std::function<void(FakeStorageSettingsActions&)> arrange;
        QString locationTitle;
        bool offersChange;
        bool legacy;
        bool container;
    };
    const Case cases[] = {
        {"none", [](FakeStorageSettingsActions&) {}, QString(), false, false, false},
        {"reconnect", [](FakeStorageSettingsActions& a) { a.baseDirectory.reset(); }, u"Reconnect the storage folder"_s,
         true, false, false},
        {"access denied",
         [](FakeStorageSettingsActions& a) {
             a.baseDirectory.reset();
             // A missing base directory alone asks to reconnect; the permission flag on top of it
             // changes the title and takes Change away.
             a.blockedByPermission = true;
         },
         u"Access to the library folder was denied"_s, false, false, false},
        {"legacy alone", [](FakeStorageSettingsActions& a) { a.legacyUnreadable = true; }, QString(), false, true,
         false},
        {"container alone", [](FakeStorageSettingsActions& a) { a.insideContainer = true; }, QString(), false, false,
         true},
        {"all three",
         [](FakeStorageSettingsActions& a) {
             // Here the base directory is still set, so the reconnect title is reached through the
             // reload flag, a second way to the same notice.
             a.requiresReload = true;
             a.legacyUnreadable = true;
             a.insideContainer = true;
         },
         u"Reconnect the storage folder"_s, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps the flags of one from reaching the next; arrange runs
        // before show so that the first drawing already has them.
        StorageSectionView v;
        c.arrange(v.storage);
        v.show();
        QQuickItem* location = v.notice(u"storageLocationNotice"_s);
        QQuickItem* legacy = v.notice(u"storageLegacyNotesNotice"_s);
        QQuickItem* container = v.notice(u"storageContainerWarning"_s);
        EXPECT_EQ(location ? StorageSectionView::noticeText(location, "storageNoticeTitle") : QString(),
                  c.locationTitle);
        EXPECT_EQ(v.item(u"storageNoticeChange"_s)->isVisible(), c.offersChange);
        EXPECT_EQ(legacy != nullptr, c.legacy);
        EXPECT_EQ(container != nullptr, c.container);
        // The expectations above do not stop the test when they fail, so the pointer is checked
        // again before its description is read.
        if (location && c.locationTitle == u"Access to the library folder was denied"_s) {
            EXPECT_EQ(StorageSectionView::noticeText(location, "storageNoticeDescription"),
                      StorageSectionTexts::kAccessDeniedInstruction.text());
        }
        if (legacy) {
            EXPECT_EQ(StorageSectionView::noticeText(legacy, "storageNoticeDescription"),
                      StorageSectionTexts::kLegacyNotesUnreadable.text());
        }
        QList<QQuickItem*> shown;
        for (QQuickItem* notice : {location, legacy, container})
            if (notice)
                shown << notice;
        // Compares neighbours among the shown notices, so with all three it checks legacy below
        // location and container below legacy; with none or one the loop does nothing. y is
        // relative to the parent item, so the order holds only while the notices are siblings.
        for (qsizetype at = 1; at < shown.size(); ++at)
            EXPECT_GT(shown[at]->y(), shown[at - 1]->y());
        if (!shown.isEmpty()) {
            EXPECT_GT(shown.front()->y(), v.item(u"storageLocationRow"_s)->y());
        }
    }
}

// Space flips the switch of automatic deletion, and the retention picker
// comes into the card with it.
TEST(StorageSectionView, spaceOnTheAutoDeleteSwitchRevealsThePeriodPicker) {
    StorageSectionView v;
    v.show();
    ASSERT_TRUE(v.activate());
    EXPECT_FALSE(v.shows(u"storagePeriodRow"_s));
    // Searched inside its row because the oversized files row has a switch of the same object
    // name.
    QQuickItem* toggle = v.item(u"storageAutoDeleteRow"_s)->findChild<QQuickItem*>(u"settingsToggleSwitch"_s);
    ASSERT_TRUE(toggle);
    toggle->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Space);
    EXPECT_TRUE(v.state->isAutoDeleteEnabled());
    EXPECT_TRUE(v.shows(u"storagePeriodRow"_s));
    // No period was chosen in this test, so this is the default one.
    EXPECT_EQ(v.item(u"storagePeriodRow"_s)->findChild<QQuickItem*>(u"settingsPicker"_s)->property("currentText"),
              u"One Year"_s);
}

// The size picker opens from the keyboard, and a limit chosen there becomes
// the draft that Apply stores.
TEST(StorageSectionView, theSizePickerOpensByKeyAndSetsTheDraft) {
    StorageSectionView v;
    v.state->setDeleteOversizedFilesEnabled(true);
    v.show();
    ASSERT_TRUE(v.activate());
    QQuickItem* picker = v.item(u"storageSizeLimitPicker"_s);
    ASSERT_TRUE(picker);
    // The starting limit; the single Down below is counted from this entry.
    EXPECT_EQ(picker->property("currentText").toString(), u"50 MB"_s);
    picker->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Space);
    auto* popup = picker->property("popup").value<QObject*>();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->property("visible").toBool());

    // Down moves one entry on from 50 MB and Return takes it, which makes the draft "100".
    v.press(Qt::Key_Down);
    v.press(Qt::Key_Return);
    // The draft is text held by the section's view model; the number in the state is checked only
    // after Apply has been pressed.
    EXPECT_EQ(v.section->maximumFileSizeDraft(), u"100"_s);
    EXPECT_EQ(picker->property("currentText").toString(), u"100 MB"_s);
    v.item(u"storageApplyButton"_s)->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Space);
    EXPECT_EQ(v.state->maxAudioFileSizeMB(), 100);
    EXPECT_TRUE(v.shows(u"storageApplySuccessMark"_s));
}
