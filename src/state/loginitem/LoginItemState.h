#pragma once

#include <QString>

class LoginItemService;
class SettingsStore;
struct VirevidStateServices;

// The login item and taskbar slice: launch at login as the user wants it,
// kept registered across launches, and the taskbar presence.
// Owned by the app-wide state, which hands it out. GUI thread only, except
// checkLoginItem.
class LoginItemState final {
public:
    explicit LoginItemState(VirevidStateServices& services);
    LoginItemState(const LoginItemState&) = delete;
    LoginItemState& operator=(const LoginItemState&) = delete;

    // Registration status names for the login-item log lines; "unknown(n)"
    // for a value outside the known four.
    static QString loginItemStatusName(int status);

    void setLaunchAtLogin(bool enabled);
    // Queues the check on the background queue when launch at login is wanted.
    void verifyLoginItemAtLaunch();
    // Off the GUI thread: it touches only the settings and the login item.
    static void checkLoginItem(SettingsStore& settings, LoginItemService& loginItem, bool desired);
    void setHideDockIcon(bool hidden);

private:
    VirevidStateServices& m_services;
};
