// Both windows for real, on the offscreen platform.
#include "app/WindowGeometry.h"
#include "app/WindowScenes.h"

#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "platform/windows/QtQuickWindowSystem.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "ui/design/ThemeManager.h"
#include "ui/mainwindow/WindowContentHarness.h"
#include "ui/settings/SettingsContentViewModel.h"
#include "ui/shell/ShellViewModel.h"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <functional>

// Opens the main and settings windows through WindowScenes and QtQuickWindowSystem, then drives
// them with synthetic keys, mouse clicks and invoked QML actions. Input travels from a window's
// QML to ShellViewModel, whose commands are lambdas here that mostly bump counters, so a test
// reads a counter or a window's visibility to see the outcome. Content is set on the scenes before
// the main window opens, and a window must hold the focus before a shortcut is sent to it. At the
// end the window system goes first, while scenes, view model and content still exist.
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

// Both windows over the real window system; the shell's commands count, and
// the settings command opens the settings window as the application's does.
struct LiveShell {
    LiveShell() {
        scenes.setContent(content.content());
        scenes.openMainWindow();
    }
    // Without this, reverse member order would destroy scenes before windows. The reset takes the
    // windows down while everything declared around them is still alive.
    ~LiveShell() { windows.reset(); }

    QQuickWindow* main() const { return windows->window(WindowScenes::kMainWindowID); }
    QQuickWindow* settingsWindow() const { return windows->window(WindowScenes::kSettingsWindowID); }
    // Looks the menu up afresh by object name. The main window must be open, since the result of
    // main() is dereferenced unchecked.
    QObject* applicationMenu() const { return main()->findChild<QObject*>(u"applicationMenu"_s); }
    bool menuOpen() const { return applicationMenu()->property("visible").toBool(); }

    WindowContentHarness content;
    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    // Built from the two fakes above, so they have to be declared before it; shell in turn needs
    // theme.
    ThemeManager theme{settings, desktop};
    int quits = 0;
    int settingsCommands = 0;
    int updateChecks = 0;
    // The lambdas capture this and run only when a command is issued. The settings one uses
    // scenes, which is declared further down, so no command may run while the members are still
    // being constructed.
    ShellViewModel shell{theme,
                         {[this] { ++quits; },
                          [this] {
                              ++settingsCommands;
                              scenes.settingsMenuCommand();
                          },
                          [this] { ++updateChecks; }}};
    // Held by pointer so that the destructor can end it early; scenes takes a reference to it and
    // therefore comes after.
    std::unique_ptr<QtQuickWindowSystem> windows = std::make_unique<QtQuickWindowSystem>();
    WindowScenes scenes{*windows, shell, false};
};

// Window shortcuts answer only in the focus window.
bool activateWindow(QQuickWindow* window) {
    // Activation is a request that the platform grants later through the event loop, so the focus
    // window is polled instead of being read straight away. The result has to be checked: keys
    // sent without focus would make a shortcut test fail for the wrong reason.
    window->requestActivate();
    return spinUntil([window] { return QGuiApplication::focusWindow() == window; });
}

} // namespace

TEST(ShellWindows, opensTheMainAndTheSettingsWindow) {
    WindowContentHarness content;
    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    ThemeManager theme(settings, desktop);
    int quits = 0;
    int settingsCommands = 0;
    // The third command, the update check, is left empty; this test needs only the other two.
    ShellViewModel shell(theme, {[&] { ++quits; }, [&] { ++settingsCommands; }, {}});
    auto windows = std::make_unique<QtQuickWindowSystem>();
    WindowScenes scenes(*windows, shell, false);
    scenes.setContent(content.content());

    scenes.openMainWindow();
    QQuickWindow* main = windows->window(WindowScenes::kMainWindowID);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->title(), u"Murmurscribe"_s);
    // The expected size is computed from the same screen geometry the window system reports, so
    // the check holds on any screen size. The settings window below is held to a fixed 1080 by 675
    // instead.
    EXPECT_EQ(main->size(), WindowGeometry::mainWindowDefaultSize(windows->primaryScreenAvailableGeometry()));
    // The window shows its content: the home page's header names the product.
    auto* heading = main->findChild<QQuickItem*>(u"headerProductName"_s);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->property("text").toString(), u"Murmurscribe"_s);

    // Called on the scenes directly, past the view model, so settingsCommands does not count this
    // opening.
    scenes.settingsMenuCommand();
    QQuickWindow* settingsWindow = windows->window(WindowScenes::kSettingsWindowID);
    ASSERT_NE(settingsWindow, nullptr);
    EXPECT_TRUE(settingsWindow->isVisible());
    EXPECT_EQ(settingsWindow->size(), QSize(1080, 675));
    EXPECT_EQ(settingsWindow->title(), u"Settings"_s);

    // The view model reaches the page: its commands run from QML.
    auto* quitItem = main->findChild<QObject*>(u"quitMenuItem"_s);
    ASSERT_NE(quitItem, nullptr);
    // The action is reached as a plain QObject and triggered by name, because its type lives in
    // QML and has no C++ header here. This tests the binding from menu item to command without
    // needing focus or an open menu.
    auto* quitAction = quitItem->property("action").value<QObject*>();
    ASSERT_NE(quitAction, nullptr);
    QMetaObject::invokeMethod(quitAction, "trigger");
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1);

    // Ends the windows before scenes, shell and content, which would otherwise be destroyed in
    // reverse order of declaration with scenes first.
    windows.reset();
}

TEST(ShellWindows, menuItemsShowTheirShortcuts) {
    LiveShell s;
    // Returns a marker text instead of failing when a lookup finds nothing, so a failed comparison
    // shows which step missed. The updates item relies on this: "<no label>" proves that the item
    // exists and merely has no shortcut, whereas a missing item would give "<no item>".
    const auto shortcutShown = [&](const QString& item) -> QString {
        auto* menuItem = s.main()->findChild<QQuickItem*>(item);
        if (!menuItem)
            return u"<no item>"_s;
        auto* label = menuItem->findChild<QQuickItem*>(u"shortcutLabel"_s);
        if (!label)
            return u"<no label>"_s;
        return label->property("text").toString();
    };
    EXPECT_EQ(shortcutShown(u"quitMenuItem"_s), u"Ctrl+Q"_s);
    EXPECT_EQ(shortcutShown(u"settingsMenuItem"_s), u"Ctrl+,"_s);
    EXPECT_EQ(shortcutShown(u"checkForUpdatesMenuItem"_s), u"<no label>"_s);
    // The texts beside them stay the system's texts.
    EXPECT_EQ(s.main()->findChild<QQuickItem*>(u"quitMenuItem"_s)->property("text").toString(),
              u"Quit Murmurscribe"_s);
    EXPECT_EQ(s.main()->findChild<QQuickItem*>(u"settingsMenuItem"_s)->property("text").toString(), u"Settings…"_s);
}

// A build without an update server has no check command and no entry for
// it; the application menu then starts with Settings.
TEST(ShellWindows, theUpdatesEntryIsThereOnlyWithACheckCommand) {
    // Each pass builds everything anew, because the commands are handed to the view model at
    // construction.
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered);
        WindowContentHarness content;
        FakeSettingsStore settings;
        FakeDesktopAppearance desktop;
        ThemeManager theme(settings, desktop);
        int checks = 0;
        // Quit and settings do nothing here; the empty third command stands for a build that
        // cannot check, and is filled only in the first pass.
        ShellViewModel::Commands commands{[] {}, [] {}, {}};
        if (offered)
            commands.checkForUpdates = [&] { ++checks; };
        ShellViewModel shell(theme, std::move(commands));
        auto windows = std::make_unique<QtQuickWindowSystem>();
        WindowScenes scenes(*windows, shell, false);
        scenes.setContent(content.content());
        scenes.openMainWindow();
        QQuickWindow* main = windows->window(WindowScenes::kMainWindowID);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(shell.offersUpdates(), offered);

        auto* menu = main->findChild<QObject*>(u"applicationMenu"_s);
        ASSERT_NE(menu, nullptr);
        QQuickItem* first = nullptr;
        // itemAt is invoked by name and writes its result into first, which stays null if the call
        // fails or the menu is empty. The assertion after it covers both.
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->objectName(), offered ? u"checkForUpdatesMenuItem"_s : u"settingsMenuItem"_s);
        // The menu lets a removed item go on a later turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(main->findChild<QQuickItem*>(u"checkForUpdatesMenuItem"_s) != nullptr, offered);

        // The flag is on in both passes, so they differ only in the command: one check where it
        // was given, none where it was not.
        shell.setCanCheckForUpdates(true);
        shell.checkForUpdates();
        EXPECT_EQ(checks, offered ? 1 : 0);
        windows.reset();
    }
}

// With both windows open, each window's shortcut fires once: two
// application-wide bindings on one sequence would make Qt activate neither.
TEST(ShellWindows, eachWindowAnswersQuitAndSettingsOnceBothExist) {
    LiveShell s;
    ASSERT_TRUE(activateWindow(s.main()));
    // Sent to the main window while it is the only one opened; LiveShell's settings command then
    // both counts and opens the second window.
    QTest::keyClick(s.main(), Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_EQ(s.settingsCommands, 1);
    ASSERT_NE(s.settingsWindow(), nullptr);
    ASSERT_TRUE(s.settingsWindow()->isVisible());

    // Each window gets both keys, so after the loop quits has gone from 0 to 2 and
    // settingsCommands from 1 to 3. A sequence claimed twice would leave a count unchanged, and
    // one answered twice would raise it by 2.
    for (QQuickWindow* window : {s.settingsWindow(), s.main()}) {
        SCOPED_TRACE(window->objectName().toStdString());
        ASSERT_TRUE(activateWindow(window));
        const int quitsBefore = s.quits;
        const int settingsBefore = s.settingsCommands;
        // Quit can go first because LiveShell's quit only counts: the window is still there for
        // the second key.
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(s.quits, quitsBefore + 1);
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_EQ(s.settingsCommands, settingsBefore + 1);
    }
}

// The window's shortcuts answer whatever page shows and wherever the
// keyboard is, also in the search field.
TEST(ShellWindows, theMainWindowsShortcutsAnswerOnEveryPageAndInTheSearchField) {
    LiveShell s;
    ASSERT_TRUE(activateWindow(s.main()));
    MainWindowViewModel& window = *s.content.mainWindow;
    const auto expectShortcutsAnswer = [&](const char* where) {
        SCOPED_TRACE(where);
        // Lets a page change take effect before the keys are sent.
        QCoreApplication::processEvents();
        const int quitsBefore = s.quits;
        const int settingsBefore = s.settingsCommands;
        QTest::keyClick(s.main(), Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(s.quits, quitsBefore + 1);
        QTest::keyClick(s.main(), Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_EQ(s.settingsCommands, settingsBefore + 1);
        // The settings command has just shown the other window, so the focus is brought back for
        // the next round.
        ASSERT_TRUE(activateWindow(s.main()));
    };
    for (int page : {MainWindowViewModel::Home, MainWindowViewModel::Vocabulary, MainWindowViewModel::Settings}) {
        window.setSelectedPage(page);
        // valueToKey turns the number into the enumerator's name, such as "Vocabulary", for the
        // failure trace.
        expectShortcutsAnswer(QMetaEnum::fromType<MainWindowViewModel::Page>().valueToKey(page));
    }
    window.setSelectedPage(MainWindowViewModel::Home);
    // The pages left behind go, so that only the new home page's field is found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.openSearch();
    auto* field = s.main()->findChild<QQuickItem*>(u"searchField"_s);
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    // Without this check the last round could pass with the keyboard elsewhere, merely repeating
    // the home page's case.
    ASSERT_TRUE(field->hasActiveFocus());
    expectShortcutsAnswer("search field");
}

// The storage section's Recycle Bin entry shows the bin in place of the
// whole page; the bin's back button builds the page again.
TEST(ShellWindows, theRecycleBinEntryShowsTheBinInPlaceAndBackReturns) {
    LiveShell s;
    s.scenes.settingsMenuCommand();
    QQuickWindow* window = s.settingsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, kHangBoundMs));
    // Clicks an item's centre: for one 40 by 20 the local point (20, 10) is mapped to window
    // coordinates. True means only that the item was found and clicked, so callers wait for the
    // effect themselves.
    const auto click = [window](const QString& name) {
        auto* item = window->findChild<QQuickItem*>(name);
        if (!item)
            return false;
        QTest::mouseClick(window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        return true;
    };
    // A page swapped out is hidden at once and destroyed a turn later.
    const auto shown = [window](const QString& name) {
        const QList<QQuickItem*> items = window->findChildren<QQuickItem*>(name);
        return std::any_of(items.cbegin(), items.cend(), [](const QQuickItem* item) { return item->isVisible(); });
    };
    auto* content = window->findChild<QQuickItem*>(u"settingsContentView"_s);
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(shown(u"settingsScroll"_s));
    EXPECT_FALSE(shown(u"recycleBinPage"_s));

    auto* page = content->property("viewModel").value<SettingsContentViewModel*>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isStandalone());
    // Switched through the view model rather than by a click; the way back below uses the real
    // button.
    page->setShowRecycleBin(true);
    ASSERT_TRUE(spinUntil([&] { return shown(u"recycleBinPage"_s); }));
    EXPECT_FALSE(shown(u"settingsScroll"_s));

    ASSERT_TRUE(click(u"recycleBinBackButton"_s));
    ASSERT_TRUE(spinUntil([&] { return shown(u"settingsScroll"_s); }));
    EXPECT_FALSE(shown(u"recycleBinPage"_s));
    EXPECT_TRUE(window->isVisible());
}

TEST(ShellWindows, settingsHidesOnEscapeAndCtrlWAndComesBack) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+W", Qt::Key_W, Qt::ControlModifier}};
    LiveShell s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the second pass this brings back the window that Escape hid.
        s.scenes.settingsMenuCommand();
        QQuickWindow* settingsWindow = s.settingsWindow();
        ASSERT_NE(settingsWindow, nullptr);
        ASSERT_TRUE(settingsWindow->isVisible());
        ASSERT_TRUE(activateWindow(settingsWindow));
        QTest::keyClick(settingsWindow, c.key, c.modifiers);
        EXPECT_FALSE(settingsWindow->isVisible());
        // The same pointer shows that the window was hidden and kept, not destroyed and rebuilt.
        EXPECT_EQ(s.settingsWindow(), settingsWindow);
        EXPECT_TRUE(s.main()->isVisible());
    }
    // Escape is the settings window's: the main window stays.
    ASSERT_TRUE(activateWindow(s.main()));
    QTest::keyClick(s.main(), Qt::Key_Escape);
    EXPECT_TRUE(s.main()->isVisible());
    EXPECT_EQ(s.quits, 0);
}

TEST(ShellWindows, menuOpensFromTheKeyboard) {
    using Keys = std::function<void(QQuickWindow&)>;
    struct Case {
        const char* name;
        // A function rather than a key code, since Alt alone takes a separate press and release.
        Keys keys;
        bool opens;
    };
    const Case cases[] = {
        {"F10", [](QQuickWindow& w) { QTest::keyClick(&w, Qt::Key_F10); }, true},
        {"Alt alone",
         [](QQuickWindow& w) {
             QTest::keyPress(&w, Qt::Key_Alt, Qt::AltModifier);
             QTest::keyRelease(&w, Qt::Key_Alt);
         },
         true},
        {"its mnemonic", [](QQuickWindow& w) { QTest::keyClick(&w, Qt::Key_M, Qt::AltModifier); }, true},
        {"Alt with another key", [](QQuickWindow& w) { QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier); }, false},
    };
    LiveShell s;
    ASSERT_NE(s.applicationMenu(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(activateWindow(s.main()));
        ASSERT_FALSE(s.menuOpen());
        c.keys(*s.main());
        EXPECT_EQ(s.menuOpen(), c.opens);
        if (s.menuOpen()) {
            // A menu left open would fail the next case's check that it starts closed.
            QTest::keyClick(s.main(), Qt::Key_Escape);
            EXPECT_FALSE(s.menuOpen());
        }
    }
}

// An open menu blocks the window's own shortcuts, not those of its items.
TEST(ShellWindows, quitAndSettingsAnswerWhileTheMenuIsOpen) {
    LiveShell s;
    ASSERT_TRUE(activateWindow(s.main()));
    QTest::keyClick(s.main(), Qt::Key_F10);
    ASSERT_TRUE(s.menuOpen());
    QTest::keyClick(s.main(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(s.quits, 1);

    ASSERT_TRUE(activateWindow(s.main()));
    // Ctrl+Q may or may not have closed the menu; F10 is pressed only if it did, so that the
    // second shortcut also meets an open menu.
    if (!s.menuOpen())
        QTest::keyClick(s.main(), Qt::Key_F10);
    ASSERT_TRUE(s.menuOpen());
    QTest::keyClick(s.main(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(s.settingsCommands, 1);
}
