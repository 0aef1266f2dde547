#include "app/ApplicationPlatformLayers.h"

#include "app/ApplicationServices.h"
#include "app/WindowScenes.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "platform/accessibility/AccessibleAnnouncer.h"
#include "platform/accessibility/AtspiFocusedElements.h"
#include "platform/activation/XcbActivationWatcher.h"
#include "platform/appearance/AccessibilityDisplaySettings.h"
#include "platform/appearance/PortalDesktopAppearance.h"
#include "platform/desktop/QtDesktopOpener.h"
#include "platform/dialogs/QtDialogService.h"
#include "platform/hotkeys/XcbGlobalHotKeys.h"
#include "platform/keyboard/XcbKeyboardLayer.h"
#include "platform/loginitem/XdgAutostartLoginItem.h"
#include "platform/mounts/ProcMountInfoWatcher.h"
#include "platform/os/LinuxOsFeatures.h"
#include "platform/testhost/TestHost.h"
#include "platform/update/QtNetworkUpdateTransport.h"
#include "platform/windows/QtQuickWindowSystem.h"
#include "state/BackgroundQueue.h"

#include <QCoreApplication>
#include <QGuiApplication>

using namespace Qt::Literals::StringLiterals;

QString makeApplicationPlatformLayers(ApplicationServices& services, const QString& executablePath) {
    services.clock = &SystemClock::shared();
    services.timers = &QtTimerSource::shared();
    services.background = &ThreadPoolBackgroundQueue::shared();
    services.osFeatures = std::make_unique<LinuxOsFeatures>();
    services.dialogs = std::make_unique<QtDialogService>();
    services.windows = std::make_unique<QtQuickWindowSystem>();
    // The main window's imports load on the engine's thread while the rest of
    // the program is built; its creation then waits only for what is left.
    if (!isHostedByTestRunner())
        services.windows->preloadSource(WindowScenes::kMainWindowSource);
    services.desktopAppearance = std::make_unique<PortalDesktopAppearance>();
    services.accessibilityDisplay = std::make_unique<DefaultAccessibilityDisplaySettings>();
    services.announcer = std::make_unique<AccessibleAnnouncer>();
    // Its helper program, beside this one, starts on the first question.
    services.focusedElements = std::make_unique<AtspiFocusedElements>(
        *services.timers, QCoreApplication::applicationDirPath() + u"/murmurscribe-atspi"_s);
    services.loginItem = std::make_unique<XdgAutostartLoginItem>(executablePath);
    services.desktop = std::make_unique<QtDesktopOpener>();
    services.updateTransport = std::make_unique<QtNetworkUpdateTransport>();
    services.volumeMounts = std::make_unique<ProcMountInfoWatcher>(LinuxFileOps::shared());
    // Other applications' windows are asked of the X server only when the
    // application itself shows its windows there.
    const QString platform = QGuiApplication::platformName();
    if (platform == u"xcb"_s)
        services.applicationActivations = std::make_unique<XcbActivationWatcher>();
    else
        services.applicationActivations = std::make_unique<NullApplicationActivationWatcher>(platform);
    // The same for the keyboard: elsewhere nothing is watched, posted or granted.
    services.keyboard = std::make_unique<XcbKeyboardLayer>(platform == u"xcb"_s ? std::optional<QString>(QString())
                                                                                 : std::nullopt);
    if (platform == u"xcb"_s)
        services.globalHotKeys = std::make_unique<XcbGlobalHotKeys>(QString());
    else
        services.globalHotKeys = std::make_unique<NullGlobalHotKeys>();
    return platform;
}
