#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AccessibilityDisplaySettings;
class DesignPalette;
class DesktopAppearance;
class QQuickWindow;
class SettingsStore;
class ThemeManager;

// The appearance one window draws in: light or dark, and the display
// preferences. Each window has its own, so a window that keeps its look while
// it is on screen is not re-coloured when the main window follows a change.
// GUI thread; owned by its window.
class WindowAppearance final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("ui/qml/design/DesignPalette.h")
    QML_UNCREATABLE("installed on a window by the application")
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    Q_PROPERTY(bool increasedContrast READ increasedContrast NOTIFY changed)
    Q_PROPERTY(bool reduceTransparency READ reduceTransparency NOTIFY changed)
    Q_PROPERTY(DesignPalette* colors READ colors NOTIFY changed)
public:
    // The main and the settings window: the theme manager's look, followed
    // live (also the desktop's changes under the system theme).
    static WindowAppearance* installFollowingTheme(QQuickWindow& window, const ThemeManager& theme,
                                                   const AccessibilityDisplaySettings& display);
    // Floating windows: the stored theme's look taken each time the window is
    // shown, and kept until it is shown again.
    static WindowAppearance* installTakenWhenShown(QQuickWindow& window, const SettingsStore& settings,
                                                   const DesktopAppearance& desktop,
                                                   const AccessibilityDisplaySettings& display);
    // A window that always draws dark whatever the theme (the full-screen
    // video).
    static WindowAppearance* installDark(QQuickWindow& window, const AccessibilityDisplaySettings& display);
    // The appearance installed on a window; null when none is.
    static WindowAppearance* of(const QQuickWindow* window);

    bool isDark() const { return m_dark; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool increasedContrast() const { return m_increasedContrast; }
    bool reduceTransparency() const { return m_reduceTransparency; }
    DesignPalette* colors() const;

Q_SIGNALS:
    void changed();

private:
    WindowAppearance(QQuickWindow& window, const AccessibilityDisplaySettings& display);
    void finishInstall(QQuickWindow& window);
    void setDark(bool dark);
    void readDisplaySettings();

    const AccessibilityDisplaySettings& m_display;
    bool m_dark = false;
    bool m_reduceMotion = false;
    bool m_increasedContrast = false;
    bool m_reduceTransparency = false;
};

// Tells views created before their window's appearance was installed that it
// now is. Internal to the design module.
class WindowAppearanceInstalls final : public QObject {
    Q_OBJECT
public:
    static WindowAppearanceInstalls& shared();
Q_SIGNALS:
    void installed(QQuickWindow* window);
};

// Makes a floating window's content the only thing visible: frameless, with
// a transparent background, so rounded surfaces and their shadows reach the
// window's edges. Call before the window is first shown.
void makeWindowLayerTransparent(QQuickWindow& window);
