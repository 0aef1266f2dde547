/*
 * Drives WindowScenes against a fake window system, which records the windows created, moved and
 * raised instead of showing them. Each test builds its own Scenes, sets up screens and window
 * geometry on the fake, issues a scene or menu command, and reads the records back. The records
 * pile up over a test, so one that cares only about its last command clears them first. Positions
 * are compared as exact pixels, and no page content is supplied.
 */
#include "app/WindowScenes.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeWindowSystem.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "ui/design/ThemeManager.h"
#include "fakes/platform/FakeDesktopAppearance.h"
#include "ui/shell/ShellViewModel.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Scenes {
    // scenes is declared last because it is handed windows and shell, which must be constructed
    // before it and outlive it.
    explicit Scenes(bool testHost = false) : scenes(windows, shell, testHost) {}
    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    ThemeManager theme{settings, desktop};
    ShellViewModel shell{theme, {}};
    FakeWindowSystem windows;
    WindowScenes scenes;
};

} // namespace

TEST(WindowScenes, opensTheMainWindowAtTheScreenRuleSize) {
    Scenes s;
    // Must be set before the scene opens, since the default size comes from it: 880 is 88% of 1000
    // and 630 is 90% of 700.
    s.windows.primaryScreen = QRect(0, 0, 1000, 700);
    int appeared = 0;
    QObject::connect(&s.scenes, &WindowScenes::mainWindowAppeared, [&] { ++appeared; });
    s.scenes.openScene(u"main"_s);
    ASSERT_EQ(s.windows.created, QStringList{WindowScenes::kMainWindowID});
    const WindowSpec& spec = s.windows.openedSpecs.constFirst();
    EXPECT_EQ(spec.defaultSize, QSize(880, 630));
    EXPECT_EQ(spec.title, u"Murmurscribe"_s);
    EXPECT_EQ(spec.source, QUrl(u"qrc:/Murmurscribe/Ui/shell/MainWindow.qml"_s));
    EXPECT_EQ(appeared, 1);

    // Single instance: opening again only brings it forward.
    s.scenes.openScene(u"main"_s);
    EXPECT_EQ(s.windows.created.size(), 1);
}

TEST(WindowScenes, settingsCommandOpensAClosedWindowAtItsDefaultSizeOverTheMainWindow) {
    Scenes s;
    s.scenes.openMainWindow();
    s.windows.setWindowGeometry(WindowScenes::kMainWindowID, QRect(100, 50, 1200, 800));
    s.windows.setWindowScreen(WindowScenes::kMainWindowID, QRect(0, 0, 2400, 1000));
    s.scenes.settingsMenuCommand();
    ASSERT_TRUE(s.windows.hasWindow(WindowScenes::kSettingsWindowID));
    EXPECT_EQ(s.windows.window(WindowScenes::kSettingsWindowID)->geometry.size(), QSize(1080, 675));
    ASSERT_EQ(s.windows.moves.size(), 1);
    // The main window's centre is (100 + 600, 50 + 400) = (700, 450). Taking off half of 1080 by
    // 675 gives (160, 112.5), expected as 112. The result lies well inside the screen, so nothing
    // is clamped.
    EXPECT_EQ(s.windows.moves.constFirst().topLeft, QPoint(160, 112));
}

TEST(WindowScenes, settingsWindowWithoutAMainWindowStaysInTheScreenCentre) {
    Scenes s;
    s.scenes.settingsMenuCommand();
    ASSERT_TRUE(s.windows.hasWindow(WindowScenes::kSettingsWindowID));
    // With no main window to centre over, placement is left to the spec's flag and no move may
    // follow.
    EXPECT_TRUE(s.windows.window(WindowScenes::kSettingsWindowID)->spec.centerOnScreen);
    EXPECT_TRUE(s.windows.moves.isEmpty());
}

TEST(WindowScenes, settingsCommandCentresAnOpenWindowOverTheMainWindowInsideItsScreen) {
    Scenes s;
    s.scenes.openMainWindow();
    s.scenes.settingsMenuCommand();
    // The centre is now 1500 + 400 = 1900 across, so the left edge would be 1900 - 540 = 1360. The
    // screen allows at most 2400 - 1080 = 1320.
    s.windows.setWindowGeometry(WindowScenes::kMainWindowID, QRect(1500, 100, 800, 600));
    s.windows.setWindowScreen(WindowScenes::kMainWindowID, QRect(0, 0, 2400, 1000));
    s.windows.hide(WindowScenes::kSettingsWindowID);
    // The first settings command left its own entries; without clearing, the counts below would
    // mix both commands.
    s.windows.raised.clear();
    s.windows.moves.clear();

    s.scenes.settingsMenuCommand();
    ASSERT_EQ(s.windows.moves.size(), 1);
    // Centred on (1900, 400) the right edge would be at 2440: held inside 2400.
    EXPECT_EQ(s.windows.moves.constFirst().topLeft, QPoint(1320, 63));
    EXPECT_TRUE(s.windows.isVisible(WindowScenes::kSettingsWindowID));
    EXPECT_EQ(s.windows.raised, QStringList{WindowScenes::kSettingsWindowID});
}

TEST(WindowScenes, showsNothingUnderATestHost) {
    Scenes s(/*testHost=*/true);
    LogCapture log;
    s.scenes.openScene(u"main"_s);
    s.scenes.settingsMenuCommand();
    EXPECT_TRUE(s.windows.openedSpecs.isEmpty());
    // The whole list is compared, so an extra line or a changed order fails too.
    EXPECT_EQ(log.lines(),
              (QStringList{u"[AppRuntime] hosting XCTest — skipped main window content + completeInitialization (onAppear)"_s,
                           u"[AppRuntime] hosting XCTest — skipped showing the main window (ordered out, alpha 0)"_s}));
}

TEST(WindowScenes, menuKeyOpensTheMenuOnlyFromTheMainWindow) {
    Scenes s;
    s.scenes.openMainWindow();
    s.scenes.settingsMenuCommand();
    int requests = 0;
    QObject::connect(&s.shell, &ShellViewModel::applicationMenuRequested, [&] { ++requests; });
    s.windows.tapMenuKey(WindowScenes::kSettingsWindowID);
    EXPECT_EQ(requests, 0);
    // This second tap shows that the signal is connected, so the zero above means the settings
    // window's key was ignored.
    s.windows.tapMenuKey(WindowScenes::kMainWindowID);
    EXPECT_EQ(requests, 1);
}
