/*
 * Applies the launch-at-login and taskbar choices to the platform and keeps them in the settings.
 * A change of launch at login goes to the system first and is stored only when that succeeds. At
 * launch the stored wish decides whether a background job looks at the system's registration
 * status. That job works only through references to the settings and the login item, so it needs
 * no field of this object once it is queued.
 */
#include "state/loginitem/LoginItemState.h"

#include "state/BackgroundQueue.h"
#include "state/VirevidStateServices.h"
#include "state/VirevidStateSettings.h"
#include "core/Log.h"
#include "platform/loginitem/LoginItemService.h"
#include "platform/settings/SettingsStore.h"
#include "platform/windows/WindowSystem.h"

using namespace Qt::Literals::StringLiterals;

namespace Settings = VirevidStateSettings;

namespace {

const QString kLoginItemStateTag = u"LoginItem"_s;

QString loginItemStateStatusName(LoginItemService::Status status) {
    return LoginItemState::loginItemStatusName(static_cast<int>(status));
}

} // namespace

LoginItemState::LoginItemState(VirevidStateServices& services) : m_services(services) {}

QString LoginItemState::loginItemStatusName(int status) {
    switch (status) {
    case static_cast<int>(LoginItemService::Status::notRegistered): return u"notRegistered"_s;
    case static_cast<int>(LoginItemService::Status::enabled): return u"enabled"_s;
    case static_cast<int>(LoginItemService::Status::requiresApproval): return u"requiresApproval"_s;
    case static_cast<int>(LoginItemService::Status::notFound): return u"notFound"_s;
    default: return u"unknown(%1)"_s.arg(status);
    }
}

// On a LoginItemError the early return leaves the stored wish as it was, so the setting does not
// claim a change the system refused. For example, if turning it on fails while the setting is
// false, it stays false and the next launch queues no check.
void LoginItemState::setLaunchAtLogin(bool enabled) {
    LoginItemService& loginItem = m_services.loginItem;
    try {
        if (enabled)
            loginItem.registerItem();
        else
            loginItem.unregisterItem();
    } catch (const LoginItemError& error) {
        logLine(kLoginItemStateTag,
                u"Failed to %1: %2"_s.arg(enabled ? u"enable"_s : u"disable"_s, error.logDetail()));
        return;
    }
    Settings::launchAtLoginDesired.write(m_services.settings, enabled);
    logLine(kLoginItemStateTag, u"%1, status: %2"_s.arg(enabled ? u"Enabled"_s : u"Disabled"_s,
                                                       loginItemStateStatusName(loginItem.status())));
}

void LoginItemState::verifyLoginItemAtLaunch() {
    // When launch at login is not wanted, no job is queued, and an item the system may still hold
    // is left alone.
    if (!Settings::launchAtLoginDesired.read(m_services.settings))
        return;
    SettingsStore& settings = m_services.settings;
    LoginItemService& loginItem = m_services.loginItem;
    // The job holds the services, not the state object: both outlive it.
    m_services.background.submit([&settings, &loginItem] {
        try {
            // The literal true repeats the wish read before queuing; checkLoginItem only logs it
            // and reads the setting afresh before it changes anything.
            checkLoginItem(settings, loginItem, true);
        } catch (const std::exception& error) {
            // Errors of the registration calls are handled inside checkLoginItem; whatever else it
            // throws ends here as a log line and does not leave the job.
            logLine(kLoginItemStateTag, u"Check failed: %1"_s.arg(QString::fromUtf8(error.what())));
        } catch (...) {
            logLine(kLoginItemStateTag, u"Check failed"_s);
        }
    });
}

void LoginItemState::checkLoginItem(SettingsStore& settings, LoginItemService& loginItem, bool desired) {
    const LoginItemService::Status status = loginItem.status();
    logLine(kLoginItemStateTag,
            u"Check: desired=%1, system=%2"_s.arg(boolText(desired), loginItemStateStatusName(status)));

    // The user may have turned the setting off while the status was read.
    if (!Settings::launchAtLoginDesired.read(settings)) {
        logLine(kLoginItemStateTag, u"Desired flipped off while status read was in flight — skipping repair"_s);
        return;
    }

    // While the flag is unset, unregister and register run whatever the status says, even when it
    // is enabled. A registration that succeeds ends the check.
    if (!Settings::loginItemTeamIDRepairDone.read(settings)) {
        logLine(kLoginItemStateTag, u"One-shot Team-ID repair: force unregister+register"_s);
        // Set before the repair so that it is never tried twice.
        Settings::loginItemTeamIDRepairDone.write(settings, true);
        try {
            loginItem.unregisterItem();
        } catch (const LoginItemError&) {
            // Not registered, or already gone: the registration below decides.
        }
        try {
            loginItem.registerItem();
            logLine(kLoginItemStateTag, u"Repair done, status: %1"_s.arg(loginItemStateStatusName(loginItem.status())));
            return;
        } catch (const LoginItemError& error) {
            logLine(kLoginItemStateTag,
                    u"Repair register failed, falling through to normal self-heal: %1"_s.arg(error.logDetail()));
        }
    }

    if (status == LoginItemService::Status::enabled)
        return;
    logLine(kLoginItemStateTag, u"Was invalidated, re-registering..."_s);
    try {
        // A failure is only logged. The stored wish is untouched, so the check at the next launch
        // is queued again.
        loginItem.registerItem();
        logLine(kLoginItemStateTag, u"Re-registered, status: %1"_s.arg(loginItemStateStatusName(loginItem.status())));
    } catch (const LoginItemError& error) {
        logLine(kLoginItemStateTag, u"Re-register failed: %1"_s.arg(error.logDetail()));
    }
}

// The choice is stored before the window system is told, and the flag is passed on unchanged: true
// means the windows skip the taskbar.
void LoginItemState::setHideDockIcon(bool hidden) {
    Settings::hideDockIcon.write(m_services.settings, hidden);
    m_services.windows.setSkipTaskbar(hidden);
    logLine(hidden ? u"Dock icon hidden"_s : u"Dock icon visible"_s);
}
