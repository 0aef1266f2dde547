#pragma once

#include "platform/appearance/DesktopAppearance.h"

#include <QDBusConnection>

#include <optional>

class QDBusVariant;

// The appearance from xdg-desktop-portal's Settings interface
// ("org.freedesktop.appearance" "color-scheme": 0 no preference, 1 dark,
// 2 light), read once and then followed through SettingChanged. Without a
// portal, or without a preference, the application palette's lightness
// decides (desktops give a dark window colour to their dark look).
class PortalDesktopAppearance final : public DesktopAppearance {
    Q_OBJECT
public:
    enum class ColorScheme { noPreference = 0, preferDark = 1, preferLight = 2 };

    explicit PortalDesktopAppearance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    bool prefersDark() const override;
    // The portal's last answer; none before it answered or without a portal.
    std::optional<ColorScheme> colorScheme() const { return m_scheme; }
    // True once the first read has answered or failed.
    bool hasSettled() const { return m_settled; }

private Q_SLOTS:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void readScheme();
    void applyScheme(std::optional<ColorScheme> scheme);
    void notifyIfChanged();

    QDBusConnection m_bus;
    std::optional<ColorScheme> m_scheme;
    bool m_settled = false;
    bool m_lastPrefersDark = false;
};
