// Windows that draw with the design kit, each in its own appearance.
#include "ui/qml/design/WindowAppearance.h"

#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "platform/appearance/PortalDesktopAppearance.h"
#include "support/FakeAppearancePortal.h"
#include "support/PrivateDBus.h"
#include "support/SpinUntil.h"
#include "ui/design/DesignColors.h"
#include "ui/design/ThemeManager.h"

#include <QDBusConnection>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The Rectangle mirrors the Design values into its own properties, so a test can find it by
// objectName and read from C++ what the QML bindings currently resolve to. The window's own colour
// is bound as well, which shows that the root object takes the appearance too and not just its
// children.
const QByteArray kProbeWindow = R"(
import QtQuick
import Murmurscribe.Design
Window {
    width: 200; height: 100
    color: Design.colors.appBackground
    Rectangle {
        objectName: "probe"
        width: 10; height: 10
        color: Design.colors.primaryText
        property bool reduceMotion: Design.reduceMotion
        property bool increasedContrast: Design.increasedContrast
        property bool dark: Design.dark
    }
}
)";

// Builds the probe from the inline source and hands it to the caller. On a QML error the
// expectation prints the component's messages and the result is null, so callers assert on it
// before use.
std::unique_ptr<QQuickWindow> createProbeWindow(QQmlEngine& engine) {
    QQmlComponent component(&engine);
    component.setData(kProbeWindow, QUrl(u"qrc:/test/ProbeWindow.qml"_s));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    // Ownership moves only once the cast has succeeded. If the root is not a window, the first
    // pointer keeps the object and deletes it on return.
    if (window)
        object.release();
    return std::unique_ptr<QQuickWindow>(window);
}

// Without a probe this gives an invalid colour, which equals no design token, so a broken lookup
// fails the comparison instead of crashing.
QColor probeColour(const QQuickWindow& window) {
    const auto* probe = window.findChild<QQuickItem*>(u"probe"_s);
    return probe ? probe->property("color").value<QColor>() : QColor();
}

const QColor& primaryText(bool dark) {
    return colorToken(ColorToken::primaryText).resolved(dark);
}

// Declaration order matters: the theme is built from the settings and the desktop, so both must
// exist before it and outlive it. Windows are made after the fixture in each test and so are
// destroyed before its engine.
struct AppearanceFixture {
    FakeSettingsStore settings;
    FakeDesktopAppearance desktop;
    FakeAccessibilityDisplaySettings display;
    ThemeManager theme{settings, desktop};
    QQmlEngine engine;
};

} // namespace

TEST(WindowAppearance, aWindowWithoutAnAppearanceDrawsTheLightLook) {
    AppearanceFixture f;
    // A dark desktop is set on purpose: the light result shows that a window with nothing
    // installed does not look at the desktop.
    f.desktop.setDark(true);
    const std::unique_ptr<QQuickWindow> window = createProbeWindow(f.engine);
    ASSERT_TRUE(window);
    EXPECT_EQ(probeColour(*window), primaryText(false));
    EXPECT_EQ(window->color(), colorToken(ColorToken::appBackground).light);
}

TEST(WindowAppearance, viewsMadeBeforeTheInstallTakeTheAppearanceAndFollowTheTheme) {
    AppearanceFixture f;
    f.theme.setCurrentTheme(AppTheme::dark);
    const std::unique_ptr<QQuickWindow> window = createProbeWindow(f.engine);
    ASSERT_TRUE(window);
    // The bindings were already evaluated with the light look when the window was made, so this
    // passes only if the install makes them evaluate again.
    WindowAppearance* appearance = WindowAppearance::installFollowingTheme(*window, f.theme, f.display);
    EXPECT_EQ(WindowAppearance::of(window.get()), appearance);
    EXPECT_EQ(probeColour(*window), primaryText(true));
    EXPECT_EQ(window->color(), colorToken(ColorToken::appBackground).dark);

    f.theme.selectTheme(AppTheme::light);
    EXPECT_EQ(probeColour(*window), primaryText(false));
    f.theme.selectTheme(AppTheme::system);
    // The desktop counts only while the theme is system; the step before selected it, so this
    // change has to reach the probe.
    f.desktop.setDark(true);
    EXPECT_EQ(probeColour(*window), primaryText(true));
}

TEST(WindowAppearance, aFloatingWindowKeepsItsLookUntilItIsShownAgain) {
    AppearanceFixture f;
    f.settings.seed(u"appTheme"_s, u"System"_s);
    const std::unique_ptr<QQuickWindow> main = createProbeWindow(f.engine);
    const std::unique_ptr<QQuickWindow> floating = createProbeWindow(f.engine);
    ASSERT_TRUE(main && floating);
    WindowAppearance::installFollowingTheme(*main, f.theme, f.display);
    // Unlike the main window, this one takes its look from the settings and the desktop at the
    // moment it is shown, so it is given the store and not the theme manager.
    WindowAppearance::installTakenWhenShown(*floating, f.settings, f.desktop, f.display);
    floating->show();

    f.desktop.setDark(true);
    EXPECT_EQ(probeColour(*main), primaryText(true));
    EXPECT_EQ(probeColour(*floating), primaryText(false));

    floating->hide();
    floating->show();
    EXPECT_EQ(probeColour(*floating), primaryText(true));

    // A theme chosen in the settings reaches it the next time it is shown.
    f.theme.selectTheme(AppTheme::light);
    // The floating window still has the dark look of its last showing, although the stored theme
    // is now light.
    EXPECT_EQ(probeColour(*floating), primaryText(true));
    floating->hide();
    floating->show();
    EXPECT_EQ(probeColour(*floating), primaryText(false));
}

TEST(WindowAppearance, theDisplayPreferencesReachTheViews) {
    AppearanceFixture f;
    const std::unique_ptr<QQuickWindow> window = createProbeWindow(f.engine);
    ASSERT_TRUE(window);
    WindowAppearance::installFollowingTheme(*window, f.theme, f.display);
    const auto* probe = window->findChild<QQuickItem*>(u"probe"_s);
    ASSERT_NE(probe, nullptr);
    EXPECT_FALSE(probe->property("reduceMotion").toBool());
    f.display.setReduceMotion(true);
    f.display.setIncreasedContrast(true);
    EXPECT_TRUE(probe->property("reduceMotion").toBool());
    EXPECT_TRUE(probe->property("increasedContrast").toBool());
    EXPECT_FALSE(probe->property("dark").toBool());
}

TEST(WindowAppearance, thePortalsChangeRecoloursTheMainWindowButNotAnOpenFloatingOne) {
    // The session starts at scheme 2, which the first check below sees as light; setting it to 1
    // later means dark.
    AppearancePortalSession session(2);
    ASSERT_TRUE(session.start());
    {
        // The inner block ends the windows and the theme manager before the session that owns the
        // desktop appearance they refer to.
        const PortalDesktopAppearance& desktop = *session.appearance;
        FakeSettingsStore settings;
        FakeAccessibilityDisplaySettings display;
        ThemeManager theme(settings, desktop);
        QQmlEngine engine;
        const std::unique_ptr<QQuickWindow> main = createProbeWindow(engine);
        const std::unique_ptr<QQuickWindow> floating = createProbeWindow(engine);
        ASSERT_TRUE(main && floating);
        WindowAppearance::installFollowingTheme(*main, theme, display);
        WindowAppearance::installTakenWhenShown(*floating, settings, desktop, display);
        main->show();
        floating->show();
        EXPECT_EQ(probeColour(*main), primaryText(false));

        session.portal.setScheme(1);
        // The portal's change arrives through the event loop, so the test has to spin until the
        // main window shows it. Only then does the unchanged floating window prove anything, since
        // the change has been delivered by that time.
        ASSERT_TRUE(spinUntil([&] { return probeColour(*main) == primaryText(true); }));
        EXPECT_EQ(probeColour(*floating), primaryText(false));
        floating->hide();
        floating->show();
        EXPECT_EQ(probeColour(*floating), primaryText(true));
    }
}

TEST(WindowAppearance, aTransparentLayerMakesTheWindowFramelessWithAnAlphaChannel) {
    QQuickWindow window;
    makeWindowLayerTransparent(window);
    EXPECT_TRUE(window.flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.color(), QColor(Qt::transparent));
    EXPECT_EQ(window.format().alphaBufferSize(), 8);
}
