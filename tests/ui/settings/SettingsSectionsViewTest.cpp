#include "ui/settings/BehaviorSettingsViewModel.h"
#include "ui/settings/GeneralSettingsViewModel.h"
#include "ui/settings/RecordingSettingsViewModel.h"
#include "ui/settings/TranscriptionSettingsViewModel.h"

#include "SettingsPageFixture.h"
#include "SettingsViewHarness.h"
#include "state/VirevidStateSettings.h"
#include "ui/qml/design/WindowAppearance.h"
#include "ui/sidebar/StyledDropdownViewModel.h"

#include <QAccessible>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// The rows whose control takes the keyboard, in reading order.
const QStringList kSectionRows{
    u"themeRow"_s,           u"launchAtLoginRow"_s,    u"hideTaskbarIconRow"_s, u"checkForUpdatesRow"_s,
    u"automaticUpdateChecksRow"_s, u"microphonePickerRow"_s, u"languagePickerRow"_s, u"modeRow"_s,
    u"removeFillerWordsRow"_s, u"autoCopyRow"_s,         u"soundEffectsRow"_s,    u"autoStopRow"_s,
};

// The four sections over the real state, in a window whose theme is the
// one the General section picks, with an updater that can check.
struct SettingsSectionsView : SettingsViewHarness {
    explicit SettingsSectionsView(const QString& backend = u"virevid"_s) {
        display.setReduceMotion(true);
        page.themeOverride = &theme;
        page.updaterOverride = &checkingUpdater.viewModel;
        checkingUpdater.updater.start();
        page.state->setActiveBackend(backend);
        general = std::make_unique<GeneralSettingsViewModel>(page.services());
        transcription = std::make_unique<TranscriptionSettingsViewModel>(page.services());
        behavior = std::make_unique<BehaviorSettingsViewModel>(page.services());
        recording = std::make_unique<RecordingSettingsViewModel>(page.services());
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/SettingsSectionsHost.qml")),
             {{u"general"_s, QVariant::fromValue(general.get())},
              {u"transcription"_s, QVariant::fromValue(transcription.get())},
              {u"behavior"_s, QVariant::fromValue(behavior.get())},
              {u"recording"_s, QVariant::fromValue(recording.get())}});
        general->syncLaunchAtLogin();
        page.harness.clock.advance(std::chrono::milliseconds(0));
    }
    ~SettingsSectionsView() { view.reset(); }

    // The control of a row, found by its accessible name's owner.
    QQuickItem* control(const QString& row, const QString& name) const {
        return item(row)->findChild<QQuickItem*>(name);
    }

    SettingsPageFixture page;
    SettingsUpdaterRig checkingUpdater{page.harness.settings, page.harness.clock, page.folder.file(u"checks"_s), true};
    std::unique_ptr<GeneralSettingsViewModel> general;
    std::unique_ptr<TranscriptionSettingsViewModel> transcription;
    std::unique_ptr<BehaviorSettingsViewModel> behavior;
    std::unique_ptr<RecordingSettingsViewModel> recording;
};

} // namespace

// Tab walks every control of the four sections in reading order, each with
// its focus ring, and comes round to the first again.
TEST(SettingsSectionsView, tabWalksEveryControlInReadingOrderWithItsRing) {
    SettingsSectionsView v;
    ASSERT_TRUE(v.activate());
    QStringList walked;
    for (int stop = 0; stop < kSectionRows.size() + 1; ++stop) {
        v.press(Qt::Key_Tab);
        walked.append(v.focusedAmong(kSectionRows));
        EXPECT_TRUE(v.focusRingShows()) << walked.last().toStdString();
    }
    EXPECT_EQ(walked, kSectionRows + QStringList{kSectionRows.first()});
}

// The screen reader names each control by its row's title.
TEST(SettingsSectionsView, eachControlIsNamedByItsTitle) {
    SettingsSectionsView v;
    struct Case { QString row; QString control; QString name; };
    const Case cases[] = {
        {u"themeRow"_s, u"styledDropdown"_s, u"Theme"_s},
        {u"launchAtLoginRow"_s, u"settingsToggleSwitch"_s, u"Launch at login"_s},
        {u"hideTaskbarIconRow"_s, u"settingsToggleSwitch"_s, u"Hide from taskbar"_s},
        {u"checkForUpdatesRow"_s, {}, u"Check for Updates"_s},
        {u"automaticUpdateChecksRow"_s, u"settingsToggleSwitch"_s, u"Automatically check for updates"_s},
        {u"modeRow"_s, u"styledDropdown"_s, u"Mode"_s},
        {u"removeFillerWordsRow"_s, u"settingsToggleSwitch"_s, u"Remove Filler Words"_s},
        {u"autoCopyRow"_s, u"settingsToggleSwitch"_s, u"Auto copy to clipboard"_s},
        {u"soundEffectsRow"_s, u"settingsToggleSwitch"_s, u"Sound effects"_s},
        {u"autoStopRow"_s, u"settingsPicker"_s, u"Auto-Stop"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        QQuickItem* control = c.control.isEmpty() ? v.item(c.row) : v.control(c.row, c.control);
        ASSERT_TRUE(control);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name);
    }
}

// Space flips a switch, and the flip lands in the setting and its mirror;
// the automatic-check switch writes the updater's own setting.
TEST(SettingsSectionsView, spaceFlipsASwitchIntoItsSetting) {
    SettingsSectionsView v;
    ASSERT_TRUE(v.activate());
    v.control(u"autoCopyRow"_s, u"settingsToggleSwitch"_s)->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Space);
    EXPECT_FALSE(v.behavior->autoCopyToClipboard());
    EXPECT_FALSE(VirevidStateSettings::autoCopyToClipboard.read(v.page.harness.settings));
    EXPECT_FALSE(v.page.state->autoCopyToClipboard());
    EXPECT_FALSE(v.control(u"autoCopyRow"_s, u"settingsToggleSwitch"_s)->property("checked").toBool());

    const bool checksBefore = v.checkingUpdater.viewModel.automaticallyChecksForUpdates();
    v.control(u"automaticUpdateChecksRow"_s, u"settingsToggleSwitch"_s)->forceActiveFocus(Qt::TabFocusReason);
    v.press(Qt::Key_Space);
    EXPECT_EQ(v.checkingUpdater.viewModel.automaticallyChecksForUpdates(), !checksBefore);
}

// The theme picker opens from the keyboard; "Dark" picked there turns the
// window dark at once and is stored.
TEST(SettingsSectionsView, darkPickedByKeyTurnsTheWindowDark) {
    SettingsSectionsView v;
    ASSERT_TRUE(v.activate());
    ASSERT_FALSE(WindowAppearance::of(v.view.get())->isDark());
    v.press(Qt::Key_Tab);
    ASSERT_EQ(v.focusedAmong(kSectionRows), u"themeRow"_s);
    v.press(Qt::Key_Space);
    ASSERT_TRUE(v.general->theme()->dropdown()->isExpanded());
    v.press(Qt::Key_Down);
    v.press(Qt::Key_Down);
    v.press(Qt::Key_Return);
    EXPECT_FALSE(v.general->theme()->dropdown()->isExpanded());
    EXPECT_EQ(v.theme.currentTheme(), AppTheme::dark);
    EXPECT_EQ(v.themeSettings.value(u"appTheme"_s).toString(), u"Dark"_s);
    EXPECT_TRUE(WindowAppearance::of(v.view.get())->isDark());
}

// The mode row and its divider are there for Virevid only, and take no
// space for another engine; the card closes up at once.
TEST(SettingsSectionsView, theModeRowAndItsDividerTakeNoSpaceForAnotherEngine) {
    SettingsSectionsView v;
    QQuickItem* language = v.item(u"languagePickerRow"_s);
    QQuickItem* filler = v.item(u"removeFillerWordsRow"_s);
    QQuickItem* mode = v.item(u"modeRow"_s);
    ASSERT_TRUE(mode->isVisible());
    const qreal withMode = filler->y() - (language->y() + language->height());
    EXPECT_DOUBLE_EQ(withMode, 1 + mode->height() + 1);

    v.page.state->setActiveBackend(u"senseVoice"_s);
    v.settle();
    EXPECT_FALSE(v.shows(u"modeRow"_s));
    EXPECT_FALSE(v.item(u"modeDivider"_s)->isVisible());
    EXPECT_DOUBLE_EQ(filler->y() - (language->y() + language->height()), 1);
}

// Check for Updates is drawn dimmed and ignores clicks while the updater
// cannot check.
TEST(SettingsSectionsView, checkForUpdatesIsDisabledWhileTheUpdaterCannotCheck) {
    SettingsSectionsView v;
    EXPECT_TRUE(v.item(u"checkForUpdatesRow"_s)->isEnabled());

    // An update server, but an updater not started.
    QuickViewHarness h;
    SettingsPageFixture page;
    SettingsUpdaterRig idle{page.harness.settings, page.harness.clock, page.folder.file(u"idle"_s), true};
    page.updaterOverride = &idle.viewModel;
    GeneralSettingsViewModel general(page.services());
    h.loadUi(u"settings/GeneralSettingsSection.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&general)}},
             QSize(640, 600));
    QQuickItem* row = h.item(u"checkForUpdatesRow"_s);
    ASSERT_FALSE(idle.viewModel.canCheckForUpdates());
    ASSERT_TRUE(row->isVisible());
    EXPECT_FALSE(row->isEnabled());
    EXPECT_LT(row->opacity(), 1);
    QTest::mouseClick(h.view.get(), Qt::LeftButton, {},
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    h.settle();
    EXPECT_EQ(idle.userChecksShown, 0);
    EXPECT_TRUE(idle.transport.requested.isEmpty());
    h.view.reset();
}

// A build that names no update server never checks: it shows neither the
// check nor a switch that would claim automatic checks.
TEST(SettingsSectionsView, aBuildWithoutAnUpdateServerShowsNoUpdateRows) {
    QuickViewHarness h;
    SettingsPageFixture page;
    ASSERT_FALSE(page.updater.viewModel.hasUpdateServer());
    GeneralSettingsViewModel general(page.services());
    h.loadUi(u"settings/GeneralSettingsSection.qml"_s, {{u"viewModel"_s, QVariant::fromValue(&general)}},
             QSize(640, 600));
    for (const QString& name : {u"checkForUpdatesRow"_s, u"automaticUpdateChecksRow"_s}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* row = h.item(name);
        ASSERT_TRUE(row);
        EXPECT_FALSE(row->isVisible());
    }
    EXPECT_TRUE(h.item(u"hideTaskbarIconRow"_s)->isVisible());
    h.view.reset();
}

// The Auto-Stop line shows the chosen duration's label and goes away with
// Unlimited.
TEST(SettingsSectionsView, theAutoStopLineFollowsThePicker) {
    SettingsSectionsView v;
    QQuickItem* line = v.item(u"autoStopRow"_s)->findChild<QQuickItem*>(u"settingsRowDescription"_s);
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->isVisible());
    QQuickItem* picker = v.control(u"autoStopRow"_s, u"settingsPicker"_s);
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 3));
    v.settle();
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->property("text").toString().contains(u"after 2 hours."_s));
    EXPECT_EQ(picker->property("currentText").toString(), u"2 hours"_s);
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 0));
    v.settle();
    EXPECT_FALSE(line->isVisible());
}
