#include "ui/settings/GeneralSettingsViewModel.h"

#include "SettingsPageFixture.h"
#include "platform/loginitem/XdgAutostartLoginItem.h"
#include "state/VirevidStateSettings.h"
#include "support/LogCapture.h"
#include "ui/sidebar/StyledDropdownViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

using Status = LoginItemService::Status;

struct GeneralSettings : SettingsPageFixture {
    FakeLoginItemService& loginItem() { return harness.loginItem; }
    // The page's appearance job, then the next turn of the event loop.
    void appear() {
        model->syncLaunchAtLogin();
        nextTurn();
    }
    void nextTurn() { harness.clock.advance(std::chrono::milliseconds(0)); }
    bool desired() { return VirevidStateSettings::launchAtLoginDesired.read(harness.settings); }

    std::unique_ptr<GeneralSettingsViewModel> model = std::make_unique<GeneralSettingsViewModel>(services());
};

} // namespace

// The appearance shows what the system reports, never registers, and moves
// the switch only as the page's own change: nothing hears it as the user's.
TEST(GeneralSettingsViewModel, theAppearanceShowsOnlyAnEnabledItemAsOnAndRegistersNothing) {
    struct Case { Status status; bool desiredBefore; bool shownOn; };
    const Case cases[] = {
        {Status::enabled, true, true},
        {Status::requiresApproval, true, false},
        {Status::notRegistered, false, false},
        {Status::notFound, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        GeneralSettings f;
        VirevidStateSettings::launchAtLoginDesired.write(f.harness.settings, c.desiredBefore);
        f.loginItem().currentStatus = c.status;
        QSignalSpy moved(f.model.get(), &GeneralSettingsViewModel::launchAtLoginChanged);
        f.model->syncLaunchAtLogin();
        EXPECT_EQ(f.model->launchAtLogin(), c.shownOn);
        EXPECT_EQ(moved.count(), c.shownOn ? 1 : 0);
        // A moved switch stays the page's own until the next turn.
        EXPECT_EQ(f.model->isSyncingLaunchAtLogin(), c.shownOn);
        EXPECT_EQ(f.model->didInitializeLaunchAtLogin(), !c.shownOn);
        f.nextTurn();
        EXPECT_FALSE(f.model->isSyncingLaunchAtLogin());
        EXPECT_TRUE(f.model->didInitializeLaunchAtLogin());
        EXPECT_EQ(f.loginItem().registerCalls, 0);
        EXPECT_EQ(f.loginItem().unregisterCalls, 0);
        EXPECT_EQ(f.desired(), c.desiredBefore);
    }
}

// A flip before the first reading has finished, or while the page moves the
// switch, is no wish of the user's; the reading then shows the system again.
TEST(GeneralSettingsViewModel, flipsBeforeTheFirstReadingEndsAreIgnored) {
    GeneralSettings f;
    f.model->setLaunchAtLogin(true);
    EXPECT_EQ(f.loginItem().registerCalls, 0);
    f.appear();
    EXPECT_FALSE(f.model->launchAtLogin());

    GeneralSettings syncing;
    syncing.loginItem().currentStatus = Status::enabled;
    syncing.model->syncLaunchAtLogin();
    syncing.model->setLaunchAtLogin(false);
    EXPECT_EQ(syncing.loginItem().unregisterCalls, 0);
    EXPECT_EQ(syncing.loginItem().registerCalls, 0);
}

// After the first reading a flip registers or unregisters, and the switch
// then shows the status read again: a refused or held-back change shows off.
TEST(GeneralSettingsViewModel, aFlipChangesTheItemAndTheSwitchShowsTheStatusReadAfterIt) {
    struct Case {
        const char* name;
        Status before;
        bool flipTo;
        bool fails;
        Status afterRegister;
        bool shownOn;
        bool desiredAfter;
        const char* logPrefix;
    };
    const Case cases[] = {
        {"enable", Status::notRegistered, true, false, Status::enabled, true, true, "[LoginItem] Enabled, status: enabled"},
        {"disable", Status::enabled, false, false, Status::enabled, false, false, "[LoginItem] Disabled, status: notRegistered"},
        {"held back", Status::notRegistered, true, false, Status::requiresApproval, false, true,
         "[LoginItem] Enabled, status: requiresApproval"},
        {"refused enable", Status::notRegistered, true, true, Status::enabled, false, false, "[LoginItem] Failed to enable: "},
        {"refused disable", Status::enabled, false, true, Status::enabled, true, true, "[LoginItem] Failed to disable: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneralSettings f;
        VirevidStateSettings::launchAtLoginDesired.write(f.harness.settings, !c.flipTo);
        f.loginItem().currentStatus = c.before;
        f.loginItem().statusAfterRegister = c.afterRegister;
        f.loginItem().failRegister = c.fails;
        f.loginItem().failUnregister = c.fails;
        f.appear();
        LogCapture log;
        f.model->setLaunchAtLogin(c.flipTo);
        f.nextTurn();
        EXPECT_EQ(f.loginItem().registerCalls + f.loginItem().unregisterCalls, 1);
        EXPECT_EQ(c.flipTo ? f.loginItem().registerCalls.load() : f.loginItem().unregisterCalls.load(), 1);
        EXPECT_EQ(f.model->launchAtLogin(), c.shownOn);
        EXPECT_EQ(f.desired(), c.desiredAfter);
        EXPECT_EQ(log.countStartingWith(QString::fromUtf8(c.logPrefix)), 1);
        EXPECT_EQ(log.countStartingWith(u"[LoginItem] "_s), 1);
        EXPECT_FALSE(f.model->isSyncingLaunchAtLogin());
        // Putting the switch right was the page's own move: nothing more was asked.
        EXPECT_EQ(f.loginItem().registerCalls + f.loginItem().unregisterCalls, 1);
    }
}

// The flags live in the section's model, which the page keeps: a second
// appearance (back from the Recycle Bin) passes through reading only when
// the system changed meanwhile.
TEST(GeneralSettingsViewModel, aLaterAppearanceReadsTheSystemAgain) {
    GeneralSettings f;
    f.appear();
    f.loginItem().currentStatus = Status::enabled;
    f.model->syncLaunchAtLogin();
    EXPECT_TRUE(f.model->launchAtLogin());
    EXPECT_TRUE(f.model->isSyncingLaunchAtLogin());
    EXPECT_TRUE(f.model->didInitializeLaunchAtLogin());
    f.nextTurn();
    f.appear();
    EXPECT_FALSE(f.model->isSyncingLaunchAtLogin());
    EXPECT_EQ(f.loginItem().registerCalls + f.loginItem().unregisterCalls, 0);
}

// The switch over the program's own autostart entry in a private config
// folder: written on, removed off; where the folder cannot be made (a file
// stands in its place) the switch shows off again.
TEST(GeneralSettingsViewModel, theSwitchWritesAndRemovesTheAutostartEntry) {
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(blocked);
        TempDir config;
        const QString folder = config.file(u"autostart"_s);
        if (blocked) {
            QFile file(folder);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        XdgAutostartLoginItem item(QCoreApplication::applicationFilePath(), folder);
        SettingsPageFixture f;
        f.harness.loginItemOverride = &item;
        f.state = f.harness.makeState();
        GeneralSettingsViewModel model(f.services());
        model.syncLaunchAtLogin();
        f.harness.clock.advance(std::chrono::milliseconds(0));
        ASSERT_FALSE(model.launchAtLogin());

        LogCapture log;
        model.setLaunchAtLogin(true);
        f.harness.clock.advance(std::chrono::milliseconds(0));
        EXPECT_EQ(QFile::exists(item.entryPath()), !blocked);
        EXPECT_EQ(model.launchAtLogin(), !blocked);
        EXPECT_EQ(item.status() == Status::enabled, !blocked);
        EXPECT_EQ(log.countStartingWith(u"[LoginItem] Failed to enable: "_s), blocked ? 1 : 0);
        if (blocked)
            continue;
        model.setLaunchAtLogin(false);
        f.harness.clock.advance(std::chrono::milliseconds(0));
        EXPECT_FALSE(QFile::exists(item.entryPath()));
        EXPECT_FALSE(model.launchAtLogin());
    }
}

// A theme picked is published and stored at once; a theme set elsewhere
// moves the picker.
TEST(GeneralSettingsViewModel, theThemePickerSelectsAndFollowsTheTheme) {
    GeneralSettings f;
    StyledDropdownViewModel* picker = f.model->theme()->dropdown();
    EXPECT_EQ(picker->selection(), u"System"_s);
    const int darkRow = 2;
    picker->pick(darkRow);
    EXPECT_EQ(f.theme.currentTheme(), AppTheme::dark);
    EXPECT_EQ(f.harness.settings.value(u"appTheme"_s).toString(), u"Dark"_s);
    f.theme.selectTheme(AppTheme::light);
    EXPECT_EQ(picker->selection(), u"Light"_s);
}

// Hiding the taskbar entry stores the key and takes the windows off the
// taskbar, and back.
TEST(GeneralSettingsViewModel, theTaskbarSwitchStoresTheKeyAndSkipsTheTaskbar) {
    GeneralSettings f;
    LogCapture log;
    f.model->setHideTaskbarIcon(true);
    EXPECT_TRUE(VirevidStateSettings::hideDockIcon.read(f.harness.settings));
    EXPECT_TRUE(f.harness.windows.skipTaskbar);
    f.model->setHideTaskbarIcon(false);
    EXPECT_FALSE(VirevidStateSettings::hideDockIcon.read(f.harness.settings));
    EXPECT_EQ(f.harness.windows.skipTaskbarCalls, (QList<bool>{true, false}));
    EXPECT_EQ(log.lines(), (QStringList{u"Dock icon hidden"_s, u"Dock icon visible"_s}));

    VirevidStateSettings::hideDockIcon.write(f.harness.settings, true);
    EXPECT_TRUE(GeneralSettingsViewModel(f.services()).hideTaskbarIcon());
}
