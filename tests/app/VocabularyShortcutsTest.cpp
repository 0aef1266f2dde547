// The application's shortcuts with the keyboard anywhere on the vocabulary
// page: its fields and buttons take typing and presses, never Ctrl+Q or
// Ctrl+, .
#include "app/WindowScenes.h"

#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "platform/windows/QtQuickWindowSystem.h"
#include "support/QuickItemSearch.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "text/VocabularySettings.h"
#include "text/VocabularySettingsDocument.h"
#include "ui/design/ThemeManager.h"
#include "ui/mainwindow/WindowContentHarness.h"
#include "ui/shell/ShellViewModel.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace vocabulary_shortcuts_tests {
namespace {

// The main window over the real window system, as the application opens
// it, counting the shell's quit and settings commands.
struct LiveMainWindow {
    LiveMainWindow() {
        // The settings are written before setContent and openMainWindow, so the page already finds
        // the two words and the one rule when it is first built. The checks at the end of the test
        // compare against these same values.
        content.announcer.setRunning(false);
        content.harness.settings.setValue(u"activeASRBackend"_s, u"virevid"_s);
        VocabularySettings::customVocabulary.write(content.harness.settings, u"alpha\nbeta"_s);
        saveDraftReplacementRules({{QUuid::createUuid(), u"teh"_s, u"the"_s}}, content.harness.settings);
        scenes.setContent(content.content());
        scenes.openMainWindow();
    }
    // Members are destroyed in reverse order, which would take scenes down before the window
    // system it refers to. Resetting windows here closes the live window while scenes, shell and
    // content still exist.
    ~LiveMainWindow() { windows.reset(); }

    QQuickWindow* main() const { return windows->window(WindowScenes::kMainWindowID); }
    QQuickItem* item(const QString& name) const { return visibleItemNamed(main()->contentItem(), name); }

    WindowContentHarness content;
    // This store serves only the theme. The page reads the one in content.harness, so vocabulary
    // written here would not reach it.
    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    ThemeManager theme{settings, desktop};
    int quits = 0;
    int settingsCommands = 0;
    // The callbacks capture this and write to the two counters, which is why the counters are
    // declared, and so set to 0, ahead of the shell.
    ShellViewModel shell{theme, {[this] { ++quits; }, [this] { ++settingsCommands; }, {}}};
    std::unique_ptr<QtQuickWindowSystem> windows = std::make_unique<QtQuickWindowSystem>();
    WindowScenes scenes{*windows, shell, false};
};

} // namespace

TEST(VocabularyShortcuts, quitAndSettingsAnswerWhereverTheKeyboardIsOnThePage) {
    LiveMainWindow w;
    ASSERT_TRUE(w.main());
    w.content.mainWindow->setSelectedPage(MainWindowViewModel::Vocabulary);
    ASSERT_TRUE(spinUntil([&] { return w.item(u"ruleFind"_s) && w.item(u"vocabularySearchField"_s); }));
    w.main()->requestActivate();
    // An item gets active focus only in a window that has the keyboard, so the focus assertions in
    // the loop depend on this wait.
    ASSERT_TRUE(spinUntil([&] { return QGuiApplication::focusWindow() == w.main(); }));

    int expected = 0;
    for (const QString& name : {u"vocabularyAddWordField"_s, u"vocabularySearchField"_s, u"vocabularyImportButton"_s,
                                u"vocabularyNewFindField"_s, u"ruleFind"_s, u"ruleDelete"_s,
                                u"vocabularyPreviewEditor"_s}) {
        SCOPED_TRACE(name.toStdString());
        QQuickItem* control = w.item(name);
        ASSERT_TRUE(control);
        control->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasActiveFocus());
        // For a control without a text property both reads give an empty string, so one comparison
        // serves fields and buttons alike.
        const QString textBefore = control->property("text").toString();
        QTest::keyClick(w.main(), Qt::Key_Q, Qt::ControlModifier);
        QTest::keyClick(w.main(), Qt::Key_Comma, Qt::ControlModifier);
        ++expected;
        // The counters run on across the controls: after the third one both must be exactly 3. A
        // shortcut that is swallowed or fires twice therefore fails at the control where it
        // happens.
        EXPECT_EQ(w.quits, expected);
        EXPECT_EQ(w.settingsCommands, expected);
        EXPECT_EQ(control->property("text").toString(), textBefore);
    }
    // Nothing on the page acted on them.
    EXPECT_EQ(w.content.dialogs.filePanelCount(), 0);
    EXPECT_EQ(VocabularySettings::customVocabulary.read(w.content.harness.settings), u"alpha\nbeta"_s);
    // Still one rule, although ruleDelete had the keyboard for one round.
    EXPECT_EQ(loadDraftReplacementRules(w.content.harness.settings).size(), 1);
}

} // namespace vocabulary_shortcuts_tests
