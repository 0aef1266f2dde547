#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class SettingsStore;

enum class AppTheme { system, light, dark };

QString appThemeRawText(AppTheme theme);
// "Light" and "Dark" name their themes; anything else follows the system.
AppTheme appThemeFromStored(const std::optional<QString>& stored);

// The user's choice of light, dark or system appearance, read from "appTheme".
// Windows follow currentTheme; with the system theme they follow the desktop.
class ThemeManager final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_PROPERTY(QString currentTheme READ currentThemeRawText NOTIFY currentThemeChanged)
    Q_PROPERTY(bool prefersDark READ prefersDark NOTIFY currentThemeChanged)
public:
    explicit ThemeManager(SettingsStore& settings, QObject* parent = nullptr);

    AppTheme currentTheme() const { return m_theme; }
    QString currentThemeRawText() const { return appThemeRawText(m_theme); }
    void setCurrentTheme(AppTheme theme);
    // Dark for the dark theme, light for the light one, the desktop's
    // preference for the system theme.
    bool prefersDark() const;

Q_SIGNALS:
    void currentThemeChanged();

private:
    SettingsStore& m_settings;
    AppTheme m_theme = AppTheme::system;
};
