#include "fakes/core/FakeClock.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "ui/sidebar/FooterFakes.h"
#include "ui/sidebar/SidebarFeedbackViewModel.h"
#include "ui/qml/design/QuickButtonAccessiblePress.h"
#include "ui/qml/design/QuickItemAccessible.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

struct SettingsRowHarness : QuickViewHarness {
    SettingsRowHarness() { display.setReduceMotion(true); }
    void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_TRUE(target);
        QTest::mouseClick(view.get(), button, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        settle();
    }
    void press(Qt::Key key) {
        QTest::keyClick(view.get(), key);
        settle();
    }
    bool activate() {
        view->requestActivate();
        return QTest::qWaitForWindowActive(view.get(), kHangBoundMs);
    }
    bool ringShows(QQuickItem* control) const {
        for (QQuickItem* ring : items(u"focusRing"_s)) {
            if (ring->parentItem() == control)
                return ring->isVisible();
        }
        return false;
    }
};

// The e-mail row over a clipboard that held a text and diagnostics the test
// lets confirm or not.
struct SettingsEmailRowView : SettingsRowHarness {
    SettingsEmailRowView() {
        pasteboard.setString(u"earlier"_s);
        loadUi(u"settings/SettingsEmailRow.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&model)}}, QSize(420, 200));
    }
    ~SettingsEmailRowView() { view.reset(); }
    bool confirmationShows() const { return item(u"settingsEmailConfirmation"_s)->isVisible(); }
    QString copiedLabel() const { return item(u"settingsEmailCopiedLabel"_s)->property("text").toString(); }
    void chooseFromMenu(const QString& entry) {
        click(root(), Qt::RightButton);
        click(root()->findChild<QQuickItem*>(entry));
    }

    FakePasteboard pasteboard;
    FakeSupportDiagnostics diagnostics;
    FakeClock clock;
    SidebarFeedbackViewModel model{{pasteboard, diagnostics, clock, u"help@murmurscribe.example"_s,
                                    SidebarFeedbackViewModel::kSettingsDeviceInfoEntryPoint.toString()}};
};

} // namespace

// Without a description the toggle and picker rows are their first line
// only: no empty second line adds height.
TEST(SettingsRowsTest, aRowWithoutDescriptionIsItsFirstLineOnly) {
    for (const QString& file : {u"settings/SettingsToggleRow.qml"_s, u"settings/SettingsPickerRow.qml"_s}) {
        SCOPED_TRACE(file.toStdString());
        SettingsRowHarness withText;
        withText.loadUi(file, {{u"title"_s, u"Launch at login"_s}, {u"description"_s, u"Starts with the desktop"_s}},
                        QSize(420, 120));
        SettingsRowHarness without;
        without.loadUi(file, {{u"title"_s, u"Launch at login"_s}}, QSize(420, 120));
        EXPECT_TRUE(withText.item(u"settingsRowDescription"_s)->isVisible());
        EXPECT_FALSE(without.item(u"settingsRowDescription"_s)->isVisible());
        const qreal firstLine = without.item(u"settingsRowTitle"_s)->parentItem()->height();
        EXPECT_DOUBLE_EQ(without.root()->implicitHeight(), firstLine + 28);
        EXPECT_GT(withText.root()->implicitHeight(), without.root()->implicitHeight() + 8);
    }
}

// The screen reader names the switch and the picker by the row's title,
// though neither shows a label of its own.
TEST(SettingsRowsTest, theControlsAreNamedByTheTitle) {
    struct Case { QString file; QString control; };
    const Case cases[] = {{u"settings/SettingsToggleRow.qml"_s, u"settingsToggleSwitch"_s},
                          {u"settings/SettingsPickerRow.qml"_s, u"settingsPicker"_s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        SettingsRowHarness v;
        v.loadUi(c.file, {{u"title"_s, u"Appearance"_s}}, QSize(420, 80));
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(v.item(c.control));
        ASSERT_TRUE(control);
        EXPECT_EQ(control->text(QAccessible::Name), u"Appearance"_s);
        const QAccessibleInterface* title = QAccessible::queryAccessibleInterface(v.item(u"settingsRowTitle"_s));
        EXPECT_TRUE(!title || title->state().invisible || title->text(QAccessible::Name).isEmpty());
    }
}

// Space flips the switch, which only reports the wish: the row shows the
// bound value until its owner writes it.
TEST(SettingsRowsTest, spaceOnTheSwitchReportsTheFlipAndShowsTheBoundValue) {
    SettingsRowHarness v;
    v.loadUi(u"settings/SettingsToggleRow.qml"_s, {{u"title"_s, u"Sounds"_s}, {u"isOn"_s, false}}, QSize(420, 80));
    QSignalSpy toggled(v.root(), SIGNAL(toggled(bool)));
    ASSERT_TRUE(v.activate());
    v.press(Qt::Key_Tab);
    QQuickItem* toggle = v.item(u"settingsToggleSwitch"_s);
    ASSERT_TRUE(toggle->hasActiveFocus());
    EXPECT_TRUE(v.ringShows(toggle));
    v.press(Qt::Key_Space);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_FALSE(toggle->property("checked").toBool());
    v.setRootProperty("isOn", true);
    EXPECT_TRUE(toggle->property("checked").toBool());
}

// Tab reaches the control of every row, and its focus ring shows.
TEST(SettingsRowsTest, tabReachesEachRowsControlWithItsRing) {
    struct Case { QString file; QString control; };
    const Case cases[] = {{u"settings/SettingsToggleRow.qml"_s, u"settingsToggleSwitch"_s},
                          {u"settings/SettingsPickerRow.qml"_s, u"settingsPicker"_s},
                          {u"settings/SettingsActionRow.qml"_s, {}},
                          {u"settings/SettingsExternalLinkRow.qml"_s, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        SettingsRowHarness v;
        v.loadUi(c.file, {{u"title"_s, u"Row"_s}}, QSize(420, 80));
        QQuickItem* control = c.control.isEmpty() ? v.root() : v.item(c.control);
        ASSERT_TRUE(v.activate());
        EXPECT_FALSE(v.ringShows(control));
        v.press(Qt::Key_Tab);
        EXPECT_TRUE(control->hasActiveFocus());
        EXPECT_TRUE(v.ringShows(control));
    }
    SettingsEmailRowView email;
    ASSERT_TRUE(email.activate());
    email.press(Qt::Key_Tab);
    EXPECT_TRUE(email.ringShows(email.root()));
    email.press(Qt::Key_Space);
    EXPECT_EQ(email.pasteboard.string(), u"help@murmurscribe.example"_s);
}

// Choosing an option reports its value; the picker follows `selection`.
TEST(SettingsRowsTest, thePickerReportsTheChosenValueAndFollowsTheSelection) {
    SettingsRowHarness v;
    const QVariantList options{QVariantMap{{u"text"_s, u"System"_s}, {u"value"_s, u"System"_s}},
                               QVariantMap{{u"text"_s, u"Dark"_s}, {u"value"_s, u"Dark"_s}}};
    v.loadUi(u"settings/SettingsPickerRow.qml"_s,
             {{u"title"_s, u"Theme"_s}, {u"options"_s, options}, {u"selection"_s, u"Dark"_s}}, QSize(420, 80));
    QQuickItem* picker = v.item(u"settingsPicker"_s);
    EXPECT_EQ(picker->property("currentText").toString(), u"Dark"_s);
    EXPECT_DOUBLE_EQ(picker->width(), 160);
    QSignalSpy selected(v.root(), SIGNAL(selected(QVariant)));
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 0));
    v.settle();
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toString(), u"System"_s);
    EXPECT_EQ(picker->property("currentText").toString(), u"Dark"_s);
    v.setRootProperty("selection", u"System"_s);
    EXPECT_EQ(picker->property("currentText").toString(), u"System"_s);
}

// The action row runs its action once per click, from the whole padded row
// or from the keyboard, and Tab shows its ring.
TEST(SettingsRowsTest, theActionRowRunsOncePerClickAndFromTheKeyboard) {
    SettingsRowHarness v;
    v.loadUi(u"settings/SettingsActionRow.qml"_s, {{u"iconName"_s, u"trash"_s}, {u"title"_s, u"Recycle Bin"_s}},
             QSize(420, 60));
    QSignalSpy clicked(v.root(), SIGNAL(clicked()));
    ASSERT_TRUE(v.activate());
    v.press(Qt::Key_Tab);
    EXPECT_TRUE(v.ringShows(v.root()));
    v.press(Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseClick(v.view.get(), Qt::LeftButton, {}, QPoint(6, 4));
    v.settle();
    EXPECT_EQ(clicked.count(), 2);
}

// A symbol icon sits at 15 points in the 28-point column; a custom icon is
// looked up among the application's images instead, the symbol hidden.
TEST(SettingsRowsTest, theLinkRowReadsItsIconAsSymbolOrImage) {
    for (const bool custom : {false, true}) {
        SCOPED_TRACE(custom);
        SettingsRowHarness v;
        v.loadUi(u"settings/SettingsExternalLinkRow.qml"_s,
                 {{u"iconName"_s, u"envelope"_s}, {u"isCustomIcon"_s, custom}, {u"title"_s, u"Website"_s},
                  {u"subtitle"_s, u"murmurscribe.example"_s}, {u"url"_s, QUrl(u"https://murmurscribe.example"_s)}},
                 QSize(420, 70));
        QQuickItem* symbol = v.item(u"settingsRowIcon"_s);
        EXPECT_EQ(symbol->isVisible(), !custom);
        EXPECT_EQ(v.item(u"settingsLinkImage"_s)->isVisible(), custom);
        if (!custom) {
            EXPECT_EQ(symbol->property("name").toString(), u"envelope"_s);
            EXPECT_EQ(symbol->property("font").value<QFont>().pixelSize(), 15);
            EXPECT_DOUBLE_EQ(symbol->parentItem()->width(), 28);
        }
    }
}

// A second copy 1.5 s after the first changes the text at once, but the
// confirmation ends 2 s after the first; the second hide finds it hidden.
TEST(SettingsRowsTest, theEarliestPendingHideEndsTheConfirmation) {
    SettingsEmailRowView v;
    EXPECT_FALSE(v.confirmationShows());
    EXPECT_TRUE(v.item(u"settingsEmailAddress"_s)->isVisible());
    v.click(v.root());
    EXPECT_EQ(v.pasteboard.string(), u"help@murmurscribe.example"_s);
    EXPECT_TRUE(v.confirmationShows());
    EXPECT_FALSE(v.item(u"settingsEmailAddress"_s)->isVisible());
    EXPECT_EQ(v.copiedLabel(), u"Email copied"_s);

    v.clock.advance(1.5);
    v.chooseFromMenu(u"feedbackCopyDeviceInfoItem"_s);
    EXPECT_EQ(v.pasteboard.string(), u"context support_entry=settings-feedback"_s);
    EXPECT_EQ(v.copiedLabel(), u"Copied"_s);
    EXPECT_TRUE(v.confirmationShows());

    v.clock.advance(0.5);
    v.settle();
    EXPECT_FALSE(v.confirmationShows());
    EXPECT_TRUE(v.item(u"settingsEmailAddress"_s)->isVisible());
    v.clock.advance(1.5);
    v.settle();
    EXPECT_FALSE(v.confirmationShows());
}

// Cancelling the diagnostics alert keeps the clipboard and shows nothing;
// confirming copies the report under the copy's own entry point.
TEST(SettingsRowsTest, theDiagnosticsCopyHappensOnlyWhenConfirmed) {
    SettingsEmailRowView v;
    v.diagnostics.confirms = false;
    v.chooseFromMenu(u"feedbackCopyDiagnosticsItem"_s);
    EXPECT_EQ(v.diagnostics.asked, QStringList{u"Copy"_s});
    EXPECT_EQ(v.pasteboard.string(), u"earlier"_s);
    EXPECT_FALSE(v.confirmationShows());

    v.diagnostics.confirms = true;
    v.chooseFromMenu(u"feedbackCopyDiagnosticsItem"_s);
    EXPECT_EQ(v.pasteboard.string(), u"report support_entry=diagnostics-copy"_s);
    EXPECT_TRUE(v.confirmationShows());
    EXPECT_EQ(v.copiedLabel(), u"Copied"_s);
}

// The screen reader's Toggle and Press on the switch do what Space does:
// the row reports the wish once and keeps showing the bound value until its
// owner writes it. A running screen reader makes Qt build the switch's
// accessible more than once; each build is asked here.
TEST(SettingsRowsTest, theScreenReadersToggleAndPressReportTheFlipOnceAndKeepTheBoundValue) {
    installQuickButtonAccessiblePress();
    SettingsRowHarness v;
    v.loadUi(u"settings/SettingsToggleRow.qml"_s, {{u"title"_s, u"Sounds"_s}, {u"isOn"_s, false}}, QSize(420, 80));
    QSignalSpy toggled(v.root(), SIGNAL(toggled(bool)));
    QQuickItem* toggle = v.item(u"settingsToggleSwitch"_s);
    markQuickItemAccessible(toggle);
    const auto buildAccessible = [&] {
        if (const QAccessible::Id id = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(toggle)))
            QAccessible::deleteAccessibleInterface(id);
        return QAccessible::queryAccessibleInterface(toggle);
    };
    buildAccessible();
    for (const QString& action : {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
        SCOPED_TRACE(action.toStdString());
        const bool wasOn = v.root()->property("isOn").toBool();
        QAccessibleInterface* accessible = buildAccessible();
        ASSERT_TRUE(accessible && accessible->actionInterface());
        toggled.clear();
        accessible->actionInterface()->doAction(action);
        v.settle();
        ASSERT_EQ(toggled.count(), 1);
        EXPECT_EQ(toggled.at(0).at(0).toBool(), !wasOn);
        EXPECT_EQ(toggle->property("checked").toBool(), wasOn);
        // The owner's write shows, so the binding held.
        v.setRootProperty("isOn", !wasOn);
        EXPECT_EQ(toggle->property("checked").toBool(), !wasOn);
    }
}
