#pragma once

#include <QString>

// Names the application is known by on this system.
namespace AppInfo {
QString applicationName();      // "Murmurscribe"
QString dbusServiceName();      // the session-bus name of the running instance
QString dbusObjectPath();
QString desktopFileName();      // the .desktop id, also used for autostart
QString shortVersion();         // the version the user sees, "0.1.0"
} // namespace AppInfo
