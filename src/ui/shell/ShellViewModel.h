#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ThemeManager;

// What the two windows' chrome needs: titles, the theme and the application
// menu's commands. The commands are handed in by the application shell.
class ShellViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_PROPERTY(QString mainWindowTitle READ mainWindowTitle CONSTANT)
    Q_PROPERTY(QString settingsWindowTitle READ settingsWindowTitle CONSTANT)
    Q_PROPERTY(QString quitMenuTitle READ quitMenuTitle CONSTANT)
    Q_PROPERTY(QString settingsMenuTitle READ settingsMenuTitle CONSTANT)
    Q_PROPERTY(QString checkForUpdatesMenuTitle READ checkForUpdatesMenuTitle CONSTANT)
    Q_PROPERTY(QString applicationMenuTitle READ applicationMenuTitle CONSTANT)
    Q_PROPERTY(QString quitShortcut READ quitShortcut CONSTANT)
    Q_PROPERTY(QString settingsShortcut READ settingsShortcut CONSTANT)
    Q_PROPERTY(QString quitShortcutText READ quitShortcutText CONSTANT)
    Q_PROPERTY(QString settingsShortcutText READ settingsShortcutText CONSTANT)
    Q_PROPERTY(bool offersUpdates READ offersUpdates CONSTANT)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(ThemeManager* theme READ theme CONSTANT)
public:
    struct Commands {
        std::function<void()> quit;
        std::function<void()> openSettings;
        // None in a build without an update server: no entry offers it.
        std::function<void()> checkForUpdates;
    };

    ShellViewModel(ThemeManager& theme, Commands commands, QObject* parent = nullptr);

    static QString mainWindowTitle();
    static QString settingsWindowTitle();
    static QString quitMenuTitle();
    static QString settingsMenuTitle();
    static QString checkForUpdatesMenuTitle();
    // The main window's title with its mnemonic (Alt+M), as the menu bar
    // takes it; the bar shows the title itself.
    static QString applicationMenuTitle();
    // Ctrl takes Command's place. Portable key sequence texts, the same in
    // both windows, and the texts the menu shows for them.
    static QString quitShortcut();
    static QString settingsShortcut();
    static QString quitShortcutText();
    static QString settingsShortcutText();

    bool offersUpdates() const { return static_cast<bool>(m_commands.checkForUpdates); }
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    void setCanCheckForUpdates(bool can);
    ThemeManager* theme() const { return &m_theme; }

    Q_INVOKABLE void quit();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void checkForUpdates();
    // The menu key was tapped in the main window: its first menu opens.
    void showApplicationMenu();

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void applicationMenuRequested();

private:
    ThemeManager& m_theme;
    Commands m_commands;
    bool m_canCheckForUpdates = false;
};
