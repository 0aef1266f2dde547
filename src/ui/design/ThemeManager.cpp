/*
 * Keeps the chosen theme and the dark or light look that follows from it, and signals when either
 * changes. A new choice and an appearance change on the desktop both end in republishDark, which
 * works the look out again and signals only a real difference. The raw texts are what is stored
 * and must stay unlocalised; the display texts are for reading only. The settings and the desktop
 * are held by reference and must outlive the manager.
 */
#include "ui/design/ThemeManager.h"

#include "core/LocalizedText.h"
#include "platform/appearance/DesktopAppearance.h"
#include "platform/settings/SettingKey.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const SettingKey<QString> kAppTheme{u"appTheme"_s, u"System"_s};

constexpr LocalizedText kSystemTheme{"AppTheme", "System", "System theme option"};
constexpr LocalizedText kLightTheme{"AppTheme", "Light", "Light theme option"};
constexpr LocalizedText kDarkTheme{"AppTheme", "Dark", "Dark theme option"};

} // namespace

QString appThemeRawText(AppTheme theme) {
    switch (theme) {
    case AppTheme::system: return u"System"_s;
    case AppTheme::light: return u"Light"_s;
    case AppTheme::dark: return u"Dark"_s;
    }
    return u"System"_s;
}

std::optional<AppTheme> appThemeFromRaw(const QString& raw) {
    for (AppTheme theme : {AppTheme::system, AppTheme::light, AppTheme::dark}) {
        if (raw == appThemeRawText(theme))
            return theme;
    }
    return std::nullopt;
}

QString appThemeDisplayText(AppTheme theme) {
    switch (theme) {
    case AppTheme::system: return kSystemTheme.text();
    case AppTheme::light: return kLightTheme.text();
    case AppTheme::dark: return kDarkTheme.text();
    }
    return kSystemTheme.text();
}

AppTheme storedAppTheme(const SettingsStore& settings) {
    return appThemeFromRaw(kAppTheme.read(settings)).value_or(AppTheme::system);
}

bool appThemeIsDark(AppTheme theme, const DesktopAppearance& desktop) {
    switch (theme) {
    case AppTheme::light: return false;
    case AppTheme::dark: return true;
    case AppTheme::system: break;
    }
    return desktop.prefersDark();
}

ThemeManager::ThemeManager(SettingsStore& settings, const DesktopAppearance& desktop, QObject* parent)
    : QObject(parent), m_settings(settings), m_desktop(desktop) {
    const std::optional<AppTheme> stored = appThemeFromRaw(kAppTheme.read(settings));
    if (stored) {
        m_theme = *stored;
    } else {
        m_theme = AppTheme::system;
        kAppTheme.write(m_settings, appThemeRawText(AppTheme::system));
    }
    // Set directly, without a signal, since nothing can be connected to this object yet; later
    // changes are measured against this value.
    m_prefersDark = appThemeIsDark(m_theme, m_desktop);
    connect(&desktop, &DesktopAppearance::appearanceChanged, this, [this] {
        // Sent even under a fixed light or dark theme, where republishDark then finds no
        // difference and stays silent.
        Q_EMIT desktopAppearanceChanged();
        republishDark();
    });
}

void ThemeManager::setCurrentTheme(AppTheme theme) {
    if (theme == m_theme)
        return;
    m_theme = theme;
    // m_theme is already the new one here, but a slot that reads prefersDark still gets the old
    // look until republishDark has run.
    Q_EMIT currentThemeChanged();
    republishDark();
}

void ThemeManager::selectTheme(AppTheme theme) {
    setCurrentTheme(theme);
    // Written even when setCurrentTheme returned early, so a theme that was published earlier
    // without being stored is saved once it is picked.
    kAppTheme.write(m_settings, appThemeRawText(theme));
}

bool ThemeManager::prefersDark() const {
    return m_prefersDark;
}

void ThemeManager::republishDark() {
    const bool dark = appThemeIsDark(m_theme, m_desktop);
    if (dark == m_prefersDark)
        return;
    m_prefersDark = dark;
    Q_EMIT prefersDarkChanged();
}
