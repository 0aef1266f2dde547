#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class DesktopAppearance;
class SettingsStore;

// The user's choice of look: follow the desktop, light or dark. Stored as
// its raw text ("System", "Light", "Dark") under "appTheme".
enum class AppTheme { system, light, dark };

QString appThemeRawText(AppTheme theme);
// Only the exact raw texts name a theme.
std::optional<AppTheme> appThemeFromRaw(const QString& raw);
// The localised name the theme picker shows.
QString appThemeDisplayText(AppTheme theme);

// The stored choice, for windows that take it when they are shown rather
// than following it: anything but "Light" and "Dark" (also nothing) reads as
// the system theme. Never writes.
AppTheme storedAppTheme(const SettingsStore& settings);
// Whether a theme draws dark: the system theme asks the desktop.
bool appThemeIsDark(AppTheme theme, const DesktopAppearance& desktop);

// The theme of the main and the settings window, one per process. With the
// system theme both follow the desktop live.
class ThemeManager final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_PROPERTY(QString currentTheme READ currentThemeRawText NOTIFY currentThemeChanged)
    Q_PROPERTY(bool prefersDark READ prefersDark NOTIFY prefersDarkChanged)
public:
    // Reads "appTheme"; a stored value that names no theme is rewritten to
    // "System" once, here.
    ThemeManager(SettingsStore& settings, const DesktopAppearance& desktop, QObject* parent = nullptr);

    AppTheme currentTheme() const { return m_theme; }
    QString currentThemeRawText() const { return appThemeRawText(m_theme); }
    // Publishes the theme to the windows without storing it.
    void setCurrentTheme(AppTheme theme);
    // What the theme picker does: publishes, then stores the raw text.
    void selectTheme(AppTheme theme);
    bool prefersDark() const;

Q_SIGNALS:
    void currentThemeChanged();
    // The look the windows draw changed: a new theme, or the desktop's
    // appearance changed under the system theme.
    void prefersDarkChanged();
    // The desktop's own appearance changed, whatever the theme.
    void desktopAppearanceChanged();

private:
    void republishDark();

    SettingsStore& m_settings;
    const DesktopAppearance& m_desktop;
    AppTheme m_theme = AppTheme::system;
    bool m_prefersDark = false;
};
