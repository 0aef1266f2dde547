// Both windows for real, on the offscreen platform.
#include "app/WindowGeometry.h"
#include "app/WindowScenes.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "platform/windows/QtQuickWindowSystem.h"
#include "support/PrintTo.h"
#include "ui/design/ThemeManager.h"
#include "ui/shell/ShellViewModel.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)

using namespace Qt::Literals::StringLiterals;

TEST(ShellWindows, opensTheMainAndTheSettingsWindow) {
    FakeSettingsStore settings;
    ThemeManager theme(settings);
    int quits = 0;
    int settingsCommands = 0;
    ShellViewModel shell(theme, {[&] { ++quits; }, [&] { ++settingsCommands; }, {}});
    auto windows = std::make_unique<QtQuickWindowSystem>();
    WindowScenes scenes(*windows, shell, false);

    scenes.openMainWindow();
    QQuickWindow* main = windows->window(WindowScenes::kMainWindowID);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->title(), u"Murmurscribe"_s);
    EXPECT_EQ(main->size(), WindowGeometry::mainWindowDefaultSize(windows->primaryScreenAvailableGeometry()));
    auto* heading = main->findChild<QQuickItem*>(u"mainWindowHeading"_s);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->property("text").toString(), u"Murmurscribe"_s);

    scenes.settingsMenuCommand();
    QQuickWindow* settingsWindow = windows->window(WindowScenes::kSettingsWindowID);
    ASSERT_NE(settingsWindow, nullptr);
    EXPECT_TRUE(settingsWindow->isVisible());
    EXPECT_EQ(settingsWindow->size(), QSize(1080, 675));
    EXPECT_EQ(settingsWindow->title(), u"Settings"_s);

    // The view model reaches the page: its commands run from QML.
    QMetaObject::invokeMethod(main, [main] {
        auto* item = main->findChild<QObject*>(u"quitMenuItem"_s);
        if (item)
            QMetaObject::invokeMethod(item, "triggered");
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1);

    windows.reset();
}
