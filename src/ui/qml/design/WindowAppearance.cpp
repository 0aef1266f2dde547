/*
 * Gives a window its own appearance object, made by one of three install functions that differ in
 * where the dark flag comes from: the theme manager live, the stored theme at each showing, or
 * fixed. Each one constructs the object as a child of the window, sets the first look and then
 * calls finishInstall, which announces it. Later changes of look or display preferences all end in
 * the one changed signal, after which QML reads every property again.
 */
#include "ui/qml/design/WindowAppearance.h"

#include "ui/qml/design/DesignPalette.h"
#include "platform/appearance/AccessibilityDisplaySettings.h"
#include "platform/appearance/DesktopAppearance.h"
#include "ui/design/ThemeManager.h"

#include <QQuickWindow>
#include <QSurfaceFormat>

// Allocated once and never deleted, so views and windows torn down late in the program's exit can
// still reach it.
WindowAppearanceInstalls& WindowAppearanceInstalls::shared() {
    static WindowAppearanceInstalls* const installs = new WindowAppearanceInstalls;
    return *installs;
}

// The display settings are kept by reference and must outlive the window. The handler compares the
// old and new values, so a notification that alters none of the three stays silent and one that
// alters several emits changed once.
WindowAppearance::WindowAppearance(QQuickWindow& window, const AccessibilityDisplaySettings& display)
    : QObject(&window), m_display(display) {
    readDisplaySettings();
    connect(&display, &AccessibilityDisplaySettings::changed, this, [this] {
        const bool motion = m_reduceMotion;
        const bool contrast = m_increasedContrast;
        const bool transparency = m_reduceTransparency;
        readDisplaySettings();
        if (motion != m_reduceMotion || contrast != m_increasedContrast || transparency != m_reduceTransparency)
            Q_EMIT changed();
    });
}

WindowAppearance* WindowAppearance::installFollowingTheme(QQuickWindow& window, const ThemeManager& theme,
                                                          const AccessibilityDisplaySettings& display) {
    auto* appearance = new WindowAppearance(window, display);
    // Written straight to the field, not through setDark: nobody can be connected yet, so there is
    // no change to signal.
    appearance->m_dark = theme.prefersDark();
    connect(&theme, &ThemeManager::prefersDarkChanged, appearance,
            [appearance, &theme] { appearance->setDark(theme.prefersDark()); });
    appearance->finishInstall(window);
    return appearance;
}

WindowAppearance* WindowAppearance::installTakenWhenShown(QQuickWindow& window, const SettingsStore& settings,
                                                          const DesktopAppearance& desktop,
                                                          const AccessibilityDisplaySettings& display) {
    auto* appearance = new WindowAppearance(window, display);
    appearance->m_dark = appThemeIsDark(storedAppTheme(settings), desktop);
    // Only the step to visible reads the theme; hiding leaves the look alone. The settings and the
    // desktop are captured by reference and must live as long as the window can be shown.
    connect(&window, &QWindow::visibleChanged, appearance, [appearance, &settings, &desktop](bool visible) {
        if (visible)
            appearance->setDark(appThemeIsDark(storedAppTheme(settings), desktop));
    });
    appearance->finishInstall(window);
    return appearance;
}

WindowAppearance* WindowAppearance::installDark(QQuickWindow& window, const AccessibilityDisplaySettings& display) {
    auto* appearance = new WindowAppearance(window, display);
    appearance->m_dark = true;
    appearance->finishInstall(window);
    return appearance;
}

// Has to be the last step of an install, because listeners of the shared signal may call of() and
// read the look at once.
void WindowAppearance::finishInstall(QQuickWindow& window) {
    setObjectName(QStringLiteral("windowAppearance"));
    Q_EMIT WindowAppearanceInstalls::shared().installed(&window);
}

// Looks at direct children only, since the constructor parents the appearance to the window
// itself; one belonging to a window nested deeper is not mistaken for this window's own.
WindowAppearance* WindowAppearance::of(const QQuickWindow* window) {
    if (!window)
        return nullptr;
    return window->findChild<WindowAppearance*>(QString(), Qt::FindDirectChildrenOnly);
}

DesignPalette* WindowAppearance::colors() const {
    return DesignPalette::forAppearance(m_dark);
}

void WindowAppearance::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT changed();
}

void WindowAppearance::readDisplaySettings() {
    m_reduceMotion = m_display.reduceMotion();
    m_increasedContrast = m_display.increasedContrast();
    m_reduceTransparency = m_display.reduceTransparency();
}

void makeWindowLayerTransparent(QQuickWindow& window) {
    window.setFlag(Qt::FramelessWindowHint, true);
    // A transparent clear colour shows the desktop only when the surface
    // has an alpha channel, which must be asked for before it is created.
    QSurfaceFormat format = window.format();
    format.setAlphaBufferSize(8);
    window.setFormat(format);
    window.setColor(Qt::transparent);
}
