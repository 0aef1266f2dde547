/*
 * Supplies the window chrome with translated titles, shortcut texts and guarded calls to the
 * commands it was given. Some menu texts are built from the window titles, and the shortcuts are
 * kept as portable text from which the displayed text is derived. An empty command makes its call
 * do nothing.
 */
#include "ui/shell/ShellViewModel.h"

#include "ui/design/ThemeManager.h"

#include <QCoreApplication>
#include <QKeySequence>

using namespace Qt::Literals::StringLiterals;

ShellViewModel::ShellViewModel(ThemeManager& theme, Commands commands, QObject* parent)
    : QObject(parent), m_theme(theme), m_commands(std::move(commands)) {}

QString ShellViewModel::mainWindowTitle() {
    return QCoreApplication::translate("Shell", "Murmurscribe");
}

// The line starting with a colon is read by lupdate as a note to translators, so it has to stay
// next to the translate call.
QString ShellViewModel::settingsWindowTitle() {
    //: Settings window title
    return QCoreApplication::translate("Shell", "Settings");
}

QString ShellViewModel::quitMenuTitle() {
    //: Menu item to quit the application
    return QCoreApplication::translate("Shell", "Quit Murmurscribe");
}

QString ShellViewModel::settingsMenuTitle() {
    return settingsWindowTitle() + QStringLiteral("…");
}

QString ShellViewModel::checkForUpdatesMenuTitle() {
    //: Menu item to check for app updates
    return QCoreApplication::translate("Shell", "Check for Updates…");
}

// A single & marks the next letter as the mnemonic, so one in the title itself is doubled: "A&B"
// becomes "&A&&B".
QString ShellViewModel::applicationMenuTitle() {
    return u"&"_s + mainWindowTitle().replace(u'&', u"&&"_s);
}

QString ShellViewModel::quitShortcut() {
    return u"Ctrl+Q"_s;
}

QString ShellViewModel::settingsShortcut() {
    return u"Ctrl+,"_s;
}

// Derived from quitShortcut(), so the text in the menu can't drift from the key sequence it stands
// for.
QString ShellViewModel::quitShortcutText() {
    return QKeySequence::fromString(quitShortcut(), QKeySequence::PortableText).toString(QKeySequence::NativeText);
}

QString ShellViewModel::settingsShortcutText() {
    return QKeySequence::fromString(settingsShortcut(), QKeySequence::PortableText).toString(QKeySequence::NativeText);
}

void ShellViewModel::setCanCheckForUpdates(bool can) {
    if (can == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = can;
    Q_EMIT canCheckForUpdatesChanged();
}

void ShellViewModel::quit() {
    if (m_commands.quit)
        m_commands.quit();
}

void ShellViewModel::openSettings() {
    if (m_commands.openSettings)
        m_commands.openSettings();
}

void ShellViewModel::checkForUpdates() {
    // The flag is tested here too, and it starts false, so a call before
    // setCanCheckForUpdates(true) does nothing.
    if (m_canCheckForUpdates && m_commands.checkForUpdates)
        m_commands.checkForUpdates();
}

void ShellViewModel::showApplicationMenu() {
    Q_EMIT applicationMenuRequested();
}
