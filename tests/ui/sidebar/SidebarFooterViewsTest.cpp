#include "FooterFakes.h"
#include "SidebarFixture.h"
#include "SidebarWindowHarness.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "support/SpinUntil.h"
#include "ui/sidebar/SidebarFeedbackViewModel.h"
#include "ui/sidebar/SidebarUpdateBadgeViewModel.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct FooterHarness : SidebarWindowHarness {
    FooterHarness() { display.setReduceMotion(true); }
    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_TRUE(item);
        clickAt(item, QPointF(item->width() / 2, item->height() / 2), button);
    }
    void hover(QQuickItem* item) {
        QTest::mouseMove(view.get(), item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        settle();
    }
};

// The feedback button alone in a window with room for its menu, over
// diagnostics that can be switched off and a clipboard that had a text.
struct FeedbackView : FooterHarness {
    explicit FeedbackView(bool diagnosticsAvailable = true) {
        diagnostics.available = diagnosticsAvailable;
        pasteboard.setString(u"earlier"_s);
        loadUi(u"sidebar/SidebarFeedbackButton.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&model)}},
               QSize(240, 160));
    }
    ~FeedbackView() { view.reset(); }
    QObject* menu() const { return root()->findChild<QObject*>(u"feedbackMenu"_s); }
    bool menuOpen() const { return menu()->property("opened").toBool(); }
    QQuickItem* entry(const QString& name) const { return root()->findChild<QQuickItem*>(name); }
    bool shows(const char* name) const { return item(QString::fromLatin1(name))->isVisible(); }

    FakePasteboard pasteboard;
    FakeSupportDiagnostics diagnostics;
    FakeClock clock;
    SidebarFeedbackViewModel model{{pasteboard, diagnostics, clock, u"help@murmurscribe.example"_s}};
};

} // namespace

// A click copies the address and shows the check mark with "Email copied"
// in place of "Feedback" until the 2 s are over.
TEST(SidebarFooterViewsTest, aClickCopiesTheEmailAndShowsTheConfirmationInPlace) {
    FeedbackView v;
    EXPECT_TRUE(v.shows("feedbackLabel"));
    EXPECT_FALSE(v.shows("feedbackCopied"));
    v.click(v.root());
    EXPECT_EQ(v.pasteboard.string(), u"help@murmurscribe.example"_s);
    EXPECT_FALSE(v.shows("feedbackLabel"));
    EXPECT_TRUE(v.shows("feedbackCopied"));
    EXPECT_EQ(v.item(u"feedbackCopiedLabel"_s)->property("text").toString(), u"Email copied"_s);
    v.clock.advance(2.0);
    v.settle();
    EXPECT_TRUE(v.shows("feedbackLabel"));
    EXPECT_FALSE(v.shows("feedbackCopied"));
}

// The right click opens the menu; its first entry copies the address too.
TEST(SidebarFooterViewsTest, theRightClickMenuCopiesWhatItsEntriesSay) {
    FeedbackView v;
    v.click(v.root(), Qt::RightButton);
    ASSERT_TRUE(v.menuOpen());
    EXPECT_EQ(v.entry(u"feedbackCopyEmailItem"_s)->property("text").toString(), u"Copy Email Address"_s);
    v.click(v.entry(u"feedbackCopyEmailItem"_s));
    EXPECT_FALSE(v.menuOpen());
    EXPECT_EQ(v.pasteboard.string(), u"help@murmurscribe.example"_s);

    v.click(v.root(), Qt::RightButton);
    ASSERT_TRUE(v.menuOpen());
    v.click(v.entry(u"feedbackCopyDeviceInfoItem"_s));
    EXPECT_EQ(v.pasteboard.string(), u"context support_entry=sidebar-feedback"_s);
}

// Without diagnostics the two copies that need them are disabled, with
// the tooltip saying so, and a click on one copies nothing.
TEST(SidebarFooterViewsTest, withoutDiagnosticsTheirEntriesAreDisabledWithATooltip) {
    FeedbackView v(false);
    v.click(v.root(), Qt::RightButton);
    ASSERT_TRUE(v.menuOpen());
    EXPECT_TRUE(v.entry(u"feedbackCopyEmailItem"_s)->isEnabled());
    for (const QString& name : {u"feedbackCopyDeviceInfoItem"_s, u"feedbackCopyDiagnosticsItem"_s}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* entry = v.entry(name);
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->isEnabled());
        EXPECT_EQ(entry->property("tooltipText").toString(), u"Not available in this version yet"_s);
    }
    v.click(v.entry(u"feedbackCopyDiagnosticsItem"_s));
    EXPECT_EQ(v.pasteboard.string(), u"earlier"_s);
    EXPECT_TRUE(v.diagnostics.asked.isEmpty());
}

// From the keyboard: Tab reaches the button, Space and Return copy,
// Shift+F10 and the menu key open the menu with its first entry current.
TEST(SidebarFooterViewsTest, theKeyboardCopiesAndOpensTheMenu) {
    FeedbackView v;
    ASSERT_TRUE(v.activate());
    v.press(Qt::Key_Tab);
    ASSERT_TRUE(v.root()->hasActiveFocus());
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        v.pasteboard.setString(u"earlier"_s);
        v.press(key);
        EXPECT_EQ(v.pasteboard.string(), u"help@murmurscribe.example"_s) << key;
    }
    struct Opener {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Opener opener : {Opener{Qt::Key_F10, Qt::ShiftModifier}, Opener{Qt::Key_Menu, Qt::NoModifier}}) {
        SCOPED_TRACE(opener.key);
        v.press(opener.key, opener.modifiers);
        ASSERT_TRUE(v.menuOpen());
        EXPECT_EQ(v.menu()->property("currentIndex").toInt(), 0);
        v.press(Qt::Key_Escape);
        EXPECT_FALSE(v.menuOpen());
        EXPECT_TRUE(v.root()->hasActiveFocus());
    }
    v.press(Qt::Key_F10);
    EXPECT_FALSE(v.menuOpen());
}

namespace {

struct BadgeView : FooterHarness {
    BadgeView() {
        loadUi(u"sidebar/SidebarUpdateBadge.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&model)}},
               QSize(300, 300));
    }
    ~BadgeView() { view.reset(); }
    void setPhase(const UpdateBadgeModel::Phase& next) {
        phase.setPhase(next);
        settle();
    }
    double sweep() const {
        QObject* path = root()->findChild<QObject*>(u"updateRingArcPath"_s);
        EXPECT_TRUE(path);
        return path ? path->property("sweepAngle").toDouble() : -1;
    }

    UpdateBadgeModel phase;
    RecordingUpdateBadgeActions actions;
    SidebarUpdateBadgeViewModel model{phase, actions};
};

} // namespace

// Idle draws nothing and takes no room; each other phase shows its one part.
TEST(SidebarFooterViewsTest, theBadgeShowsOnePartPerPhaseAndNothingWhenIdle) {
    BadgeView v;
    EXPECT_FALSE(v.root()->isVisible());
    EXPECT_EQ(v.root()->implicitWidth(), 0);
    EXPECT_EQ(v.root()->implicitHeight(), 0);

    struct Case {
        UpdateBadgeModel::Phase phase;
        const char* part;
        QSizeF size;
    };
    const Case cases[] = {
        {UpdateBadgeModel::Phase::available(u"2.3.1"_s), "updateAvailableButton", {}},
        {UpdateBadgeModel::Phase::downloading(std::nullopt), "updateDownloading", {27, 27}},
        {UpdateBadgeModel::Phase::ready(u"2.3.1"_s), "updateReadyButton", {}},
    };
    const char* parts[] = {"updateAvailableButton", "updateDownloading", "updateReadyButton"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        v.setPhase(c.phase);
        EXPECT_TRUE(v.root()->isVisible());
        EXPECT_GT(v.root()->implicitWidth(), 0);
        for (const char* part : parts) {
            EXPECT_EQ(v.item(QString::fromLatin1(part))->isVisible(), qstrcmp(part, c.part) == 0) << part;
        }
        if (c.size.isValid()) {
            EXPECT_EQ(QSizeF(v.root()->implicitWidth(), v.root()->implicitHeight()), c.size);
        }
    }
    v.setPhase(UpdateBadgeModel::Phase::idle());
    EXPECT_EQ(v.root()->implicitWidth(), 0);
}

// The ring and the shapes module it draws with are made when a download first
// shows, not with the sidebar of every start; the ring goes with the download.
TEST(SidebarFooterViewsTest, makesTheDownloadRingOnlyWhileADownloadShows) {
    BadgeView v;
    const auto ring = [&v] { return v.root()->findChild<QQuickItem*>(u"updateDownloadRing"_s); };
    EXPECT_EQ(ring(), nullptr);
    v.setPhase(UpdateBadgeModel::Phase::available(u"2.3.1"_s));
    EXPECT_EQ(ring(), nullptr);
    v.setPhase(UpdateBadgeModel::Phase::downloading(std::nullopt));
    ASSERT_NE(ring(), nullptr);
    EXPECT_TRUE(ring()->isVisible());
    EXPECT_EQ(QSizeF(ring()->width(), ring()->height()), QSizeF(17, 17));
    v.setPhase(UpdateBadgeModel::Phase::downloading(0.5));
    EXPECT_TRUE(ring()->property("determinate").toBool());
    // Taken out of the scene at once; the object itself goes a turn later.
    v.setPhase(UpdateBadgeModel::Phase::ready(u"2.3.1"_s));
    EXPECT_TRUE(ring() == nullptr || ring()->parentItem() == nullptr);
}

// The ring's arc per progress, and the screen reader's value beside it.
TEST(SidebarFooterViewsTest, theRingDrawsTheArcOfTheProgress) {
    BadgeView v;
    struct Case {
        std::optional<double> progress;
        double sweep;
        QString value;
    };
    const Case cases[] = {
        {std::nullopt, 90, QString()},
        {0.0, 360 * 0.02, QLocale().toString(0) + QLocale().percent()},
        {0.5, 180, QLocale().toString(50) + QLocale().percent()},
        {1.2, 360, QLocale().toString(120) + QLocale().percent()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sweep);
        v.setPhase(UpdateBadgeModel::Phase::downloading(c.progress));
        EXPECT_NEAR(v.sweep(), c.sweep, 1e-9);
        EXPECT_EQ(v.item(u"updateDownloadRing"_s)->property("determinate").toBool(), c.progress.has_value());
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(v.item(u"updateDownloading"_s));
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->text(QAccessible::Name), u"Downloading update…"_s);
        EXPECT_EQ(reader->text(QAccessible::Description), c.value);
    }
}

// Available: the symbol's tooltip names the version and a click starts
// the update; ready: hovering dims the pill and a click asks to install.
TEST(SidebarFooterViewsTest, theBadgeButtonsHandTheirClicksToTheUpdateDriver) {
    BadgeView v;
    v.setPhase(UpdateBadgeModel::Phase::available(u"2.3.1"_s));
    QQuickItem* available = v.item(u"updateAvailableButton"_s);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(available);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->text(QAccessible::Name).contains(u"2.3.1"_s));
    v.click(available);
    EXPECT_EQ(v.actions.starts, 1);

    v.setPhase(UpdateBadgeModel::Phase::ready(u"2.3.1"_s));
    QQuickItem* ready = v.item(u"updateReadyButton"_s);
    QTest::mouseMove(v.view.get(), QPoint(1, 1));
    v.settle();
    EXPECT_DOUBLE_EQ(ready->opacity(), 1.0);
    v.hover(ready);
    EXPECT_DOUBLE_EQ(ready->opacity(), 0.85);
    v.click(ready);
    EXPECT_EQ(v.actions.installs, QStringList{u"2.3.1"_s});
    EXPECT_EQ(v.actions.starts, 1);
}

namespace {

// Both footer parts where the sidebar places them, in a column of the main
// window's width.
struct FooterInSidebar : FooterHarness, SidebarFixture {
    FooterInSidebar() {
        makeSidebar({.shortVersion = u"1.4.0"_s, .buildNumber = u"212"_s});
        loadUi(u"sidebar/SidebarView.qml"_s,
               {{u"viewModel"_s, QVariant::fromValue(sidebar.get())},
                {u"feedbackModel"_s, QVariant::fromValue(&feedback)},
                {u"updateBadgeModel"_s, QVariant::fromValue(&badge)}},
               QSize(220, 640));
    }
    ~FooterInSidebar() { view.reset(); }
    QRectF place(const QString& name) const {
        const QList<QQuickItem*> found = items(name);
        EXPECT_EQ(found.size(), 1) << name.toStdString();
        if (found.isEmpty())
            return {};
        QQuickItem* part = found.front();
        return part->mapRectToScene(QRectF(0, 0, part->width(), part->height()));
    }

    FakePasteboard pasteboard;
    FakeSupportDiagnostics diagnostics;
    FakeClock clock;
    SidebarFeedbackViewModel feedback{{pasteboard, diagnostics, clock, u"help@murmurscribe.example"_s}};
    UpdateBadgeModel phase;
    RecordingUpdateBadgeActions actions;
    SidebarUpdateBadgeViewModel badge{phase, actions};
};

} // namespace

// The feedback button reaches up to the badge, which keeps to the row's end:
// "Email copied", wider than "Feedback", moves neither, and a badge of
// another width leaves the button's label where it was.
TEST(SidebarFooterViewsTest, aCopyOrAPhaseMovesNeitherFooterPart) {
    FooterInSidebar v;
    v.phase.setPhase(UpdateBadgeModel::Phase::available(u"2.3.1"_s));
    v.settle();
    const QRectF button = v.place(u"sidebarFeedbackButton"_s);
    const QRectF badge = v.place(u"sidebarUpdateBadge"_s);
    const QRectF footer = v.place(u"sidebarFooter"_s);
    EXPECT_DOUBLE_EQ(button.left(), footer.left());
    // The layout gives whole pixels; a label's width need not be one.
    EXPECT_NEAR(badge.right(), footer.right(), 1.0);
    EXPECT_NEAR(badge.left() - button.right(), 2.0, 1.0);

    v.click(v.items(u"sidebarFeedbackButton"_s).value(0));
    EXPECT_EQ(v.pasteboard.string(), u"help@murmurscribe.example"_s);
    ASSERT_TRUE(v.shows(u"feedbackCopied"_s));
    EXPECT_EQ(v.place(u"sidebarFeedbackButton"_s), button);
    EXPECT_EQ(v.place(u"sidebarUpdateBadge"_s), badge);
    EXPECT_LE(v.place(u"feedbackCopied"_s).right(), button.right());

    const QRectF label = v.place(u"feedbackLabel"_s);
    v.phase.setPhase(UpdateBadgeModel::Phase::ready(u"2.3.1"_s));
    v.settle();
    EXPECT_EQ(v.place(u"feedbackLabel"_s), label);
    EXPECT_NEAR(v.place(u"sidebarUpdateBadge"_s).right(), footer.right(), 1.0);
}
