#include "ui/design/ThemeManager.h"

#include "platform/settings/SettingsStore.h"

#include <QGuiApplication>
#include <QPalette>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kAppThemeKey = u"appTheme"_s;
}

QString appThemeRawText(AppTheme theme) {
    switch (theme) {
    case AppTheme::system: return u"System"_s;
    case AppTheme::light: return u"Light"_s;
    case AppTheme::dark: return u"Dark"_s;
    }
    return u"System"_s;
}

AppTheme appThemeFromStored(const std::optional<QString>& stored) {
    if (stored == u"Light"_s)
        return AppTheme::light;
    if (stored == u"Dark"_s)
        return AppTheme::dark;
    return AppTheme::system;
}

ThemeManager::ThemeManager(SettingsStore& settings, QObject* parent)
    : QObject(parent), m_settings(settings), m_theme(appThemeFromStored(settings.stringValue(kAppThemeKey))) {}

void ThemeManager::setCurrentTheme(AppTheme theme) {
    m_settings.setValue(kAppThemeKey, appThemeRawText(theme));
    if (theme == m_theme)
        return;
    m_theme = theme;
    Q_EMIT currentThemeChanged();
}

bool ThemeManager::prefersDark() const {
    switch (m_theme) {
    case AppTheme::dark: return true;
    case AppTheme::light: return false;
    case AppTheme::system: break;
    }
    // Qt 6.4 has no colour-scheme hint; a dark window colour is what desktops
    // set for their dark appearance.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}
