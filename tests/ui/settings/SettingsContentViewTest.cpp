#include "SettingsPageFixture.h"
#include "fakes/ui/FakeRecycleBinActions.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "ui/mainwindow/RecycleBinViewModel.h"
#include "ui/settings/SettingsContentViewModel.h"
#include "ui/view/QuickViewHarness.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The page in a window on the offscreen platform, inside a host that counts
// the Escape presses the page lets through. Motion is reduced, so a scroll
// lands at once.
struct SettingsPageWindow : QuickViewHarness {
    explicit SettingsPageWindow(bool standalone, QSize size = {900, 700},
                                std::optional<QString> requestBefore = std::nullopt) {
        display.setReduceMotion(true);
        fixture.state->setPendingSettingsScrollTarget(requestBefore);
        page = std::make_unique<SettingsContentViewModel>(fixture.services(), recycleBin, standalone);
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/EscapeHost.qml")),
             {{u"viewModel"_s, QVariant::fromValue(page.get())}}, size);
        view->requestActivate();
        EXPECT_TRUE(spinUntil([this] { return QGuiApplication::focusWindow() == view.get(); }));
        settle();
    }
    ~SettingsPageWindow() { view.reset(); }

    QQuickItem* scroll() const { return shownItem(u"settingsScroll"_s); }
    QQuickItem* shownItem(const QString& name) const {
        const QList<QQuickItem*> found = items(name);
        const auto it = std::find_if(found.cbegin(), found.cend(), [](QQuickItem* i) { return i->isVisible(); });
        return it == found.cend() ? nullptr : *it;
    }
    double storageTop() const {
        QQuickItem* anchor = shownItem(u"storageAnchor"_s);
        return anchor ? anchor->mapToItem(scroll()->property("contentItem").value<QQuickItem*>(), QPointF()).y() : -1;
    }

    SettingsPageFixture fixture;
    FakeRecycleBinActions recycleBinActions{*fixture.state};
    RecycleBinViewModel recycleBin{*fixture.state, recycleBinActions, fixture.harness.clock, fixture.dialogs};
    std::unique_ptr<SettingsContentViewModel> page;
};

} // namespace

// The sections stand in their fixed order, 28 points in and 24 below the top.
TEST(SettingsContentView, stacksTheSectionsInTheirOrder) {
    SettingsPageWindow w(/*standalone=*/true);
    const QStringList order{u"generalSettingsSection"_s, u"transcriptionSettingsSection"_s,
                            u"behaviorSettingsSection"_s, u"recordingSettingsSection"_s, u"storageAnchor"_s};
    double previous = -1;
    for (const QString& name : order) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* section = w.shownItem(name);
        ASSERT_NE(section, nullptr);
        const QPointF at = section->mapToItem(w.scroll(), QPointF());
        EXPECT_DOUBLE_EQ(at.x(), 28);
        EXPECT_GT(at.y(), previous);
        previous = at.y();
    }
    EXPECT_DOUBLE_EQ(w.shownItem(order.front())->mapToItem(w.scroll(), QPointF()).y(), 24);
}

// Embedded, a request made while the page shows scrolls it at once so that
// the section's top is at the top, as far as the page can scroll, and the
// request is gone afterwards.
TEST(SettingsContentView, scrollsTheEmbeddedPageAtOnceToARequestMadeWhileItShows) {
    SettingsPageWindow w(/*standalone=*/false, {900, 200});
    QQuickItem* scroll = w.scroll();
    ASSERT_NE(scroll, nullptr);
    EXPECT_DOUBLE_EQ(scroll->property("contentY").toDouble(), 0);
    w.fixture.state->setPendingSettingsScrollTarget(u"storage"_s);
    w.settle();
    const double maxY = scroll->property("contentHeight").toDouble() - scroll->height();
    ASSERT_GT(w.storageTop(), scroll->height());
    EXPECT_DOUBLE_EQ(scroll->property("contentY").toDouble(), std::min(w.storageTop(), maxY));
    EXPECT_EQ(w.fixture.state->pendingSettingsScrollTarget(), std::nullopt);
}

// A request left before the page came on screen waits a tenth of a second
// embedded, and stays unserved standalone.
TEST(SettingsContentView, servesARequestLeftBeforeAppearanceOnlyWhenEmbedded) {
    for (const bool standalone : {false, true}) {
        SCOPED_TRACE(standalone ? "standalone" : "embedded");
        SettingsPageWindow w(standalone, {900, 200}, u"storage"_s);
        QQuickItem* scroll = w.scroll();
        ASSERT_NE(scroll, nullptr);
        EXPECT_DOUBLE_EQ(scroll->property("contentY").toDouble(), 0);
        w.fixture.harness.clock.advance(SettingsContentViewModel::kAppearanceScrollDelay);
        w.settle();
        EXPECT_EQ(scroll->property("contentY").toDouble() > 0, !standalone);
        EXPECT_EQ(w.fixture.state->pendingSettingsScrollTarget().has_value(), standalone);
    }
}

// The Recycle Bin replaces the whole page; its back button builds the page
// again from its top, which appears again and takes the keyboard.
TEST(SettingsContentView, theRecycleBinReplacesThePageAndBackRebuildsItFromTheTop) {
    SettingsPageWindow w(/*standalone=*/false, {900, 400});
    w.scroll()->setProperty("contentY", 150);
    w.page->setShowRecycleBin(true);
    w.settle();
    EXPECT_EQ(w.scroll(), nullptr);
    EXPECT_EQ(w.shownItem(u"generalSettingsSection"_s), nullptr);
    QQuickItem* back = w.shownItem(u"recycleBinBackButton"_s);
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(w.view.get(), Qt::LeftButton, {},
                      back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
    w.settle();
    EXPECT_FALSE(w.page->showRecycleBin());
    ASSERT_NE(w.scroll(), nullptr);
    EXPECT_DOUBLE_EQ(w.scroll()->property("contentY").toDouble(), 0);
    QQuickItem* content = w.shownItem(u"settingsContentView"_s);
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->hasActiveFocus());
}

// Escape on the embedded page goes on to the main window, which leaves the
// page; standalone it goes no further (the window's own shortcut closes the
// window). With the Recycle Bin shown it first goes back to the page, as the
// bin's back button does.
TEST(SettingsContentView, escapeGoesOnFromTheEmbeddedPageAndLeavesTheBinFirst) {
    for (const bool standalone : {false, true}) {
        SCOPED_TRACE(standalone ? "standalone" : "embedded");
        SettingsPageWindow w(standalone);
        ASSERT_TRUE(w.shownItem(u"settingsContentView"_s)->hasActiveFocus());
        QTest::keyClick(w.view.get(), Qt::Key_Escape);
        w.settle();
        EXPECT_EQ(w.root()->property("escapesBehind").toInt(), standalone ? 0 : 1);

        w.page->setShowRecycleBin(true);
        w.settle();
        w.shownItem(u"settingsContentView"_s)->forceActiveFocus();
        QTest::keyClick(w.view.get(), Qt::Key_Escape);
        w.settle();
        EXPECT_FALSE(w.page->showRecycleBin());
        EXPECT_EQ(w.root()->property("escapesBehind").toInt(), standalone ? 0 : 1);
    }
}

// The acknowledgements row opens the sheet from the keyboard; Escape and
// Return each close it, and the page knows it is closed.
TEST(SettingsContentView, theAcknowledgementsRowOpensASheetThatEscapeAndReturnClose) {
    SettingsPageWindow w(/*standalone=*/false);
    for (const Qt::Key closing : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(closing == Qt::Key_Escape ? "Escape" : "Return");
        QQuickItem* row = w.shownItem(u"acknowledgementsAction"_s);
        ASSERT_NE(row, nullptr);
        row->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(w.view.get(), Qt::Key_Space);
        w.settle();
        EXPECT_TRUE(w.page->showAcknowledgements());
        EXPECT_NE(w.shownItem(u"acknowledgementsView"_s), nullptr);
        QTest::keyClick(w.view.get(), closing);
        w.settle();
        EXPECT_FALSE(w.page->showAcknowledgements());
        EXPECT_EQ(w.shownItem(u"acknowledgementsView"_s), nullptr);
    }
}

// The storage section's Recycle Bin entry, from the keyboard, shows the bin
// in place of the page.
TEST(SettingsContentView, theRecycleBinEntryShowsTheBin) {
    SettingsPageWindow w(/*standalone=*/false);
    QQuickItem* entry = w.shownItem(u"storageRecycleBinRow"_s);
    ASSERT_NE(entry, nullptr);
    entry->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(w.view.get(), Qt::Key_Space);
    w.settle();
    EXPECT_TRUE(w.page->showRecycleBin());
    EXPECT_NE(w.shownItem(u"recycleBinPage"_s), nullptr);
    EXPECT_EQ(w.scroll(), nullptr);
}

// The keyboard coming back to a control out of sight when a menu or another
// window closes leaves the page where the user put it; Tab to it scrolls.
TEST(SettingsContentView, onlyAMoveOfTheUsersBringsTheFocusedControlIntoSight) {
    SettingsPageWindow w(/*standalone=*/false, {900, 300});
    QQuickItem* scroll = w.scroll();
    ASSERT_NE(scroll, nullptr);
    // The highest and the lowest switch on the page.
    QQuickItem* first = nullptr;
    QQuickItem* last = nullptr;
    for (QQuickItem* candidate : w.items(u"settingsToggleSwitch"_s)) {
        if (!candidate->isVisible())
            continue;
        const qreal y = candidate->mapToScene(QPointF()).y();
        if (!first || y < first->mapToScene(QPointF()).y())
            first = candidate;
        if (!last || y > last->mapToScene(QPointF()).y())
            last = candidate;
    }
    ASSERT_TRUE(first && last);
    ASSERT_GT(last->mapToItem(scroll, QPointF()).y(), scroll->height());
    for (const Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
        SCOPED_TRACE(int(reason));
        first->forceActiveFocus(Qt::TabFocusReason);
        scroll->setProperty("contentY", 0);
        w.settle();
        last->forceActiveFocus(reason);
        w.settle();
        EXPECT_DOUBLE_EQ(scroll->property("contentY").toDouble(), 0);
    }
    first->forceActiveFocus(Qt::TabFocusReason);
    scroll->setProperty("contentY", 0);
    last->forceActiveFocus(Qt::TabFocusReason);
    w.settle();
    EXPECT_GT(scroll->property("contentY").toDouble(), 0);
}
