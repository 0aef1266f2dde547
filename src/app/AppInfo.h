#pragma once

#include <QString>

struct ApplicationBundleInfo;
struct ProgramVersion;

// Names the application is known by on this system.
namespace AppInfo {
QString applicationName();      // "Murmurscribe"
QString dbusServiceName();      // the session-bus name of the running instance
QString dbusObjectPath();
QString desktopFileName();      // the .desktop id, also used for autostart
QString shortVersion();         // the version the user sees, "0.1.0"
// The version and build the diagnostics records name: the build is the
// version, as in the local API, since a source build has no build number.
ProgramVersion programVersion();
// "$XDG_STATE_HOME/Murmurscribe", by default "~/.local/state/Murmurscribe":
// what the program keeps across runs that is neither settings nor data.
QString stateFolder();
// $XDG_RUNTIME_DIR; the state folder where the session has none.
QString runtimeFolder();
// The identifier and versions the privacy grants are keyed by.
ApplicationBundleInfo bundleInfo();
} // namespace AppInfo
