#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// What a process shows of itself on X11 and under /proc: the inputs from
// which its identifier is taken.
struct ApplicationIdentity {
    // The target of /proc/<pid>/exe.
    QString executablePath;
    // The two halves of the window's WM_CLASS.
    QString windowInstance;
    QString windowClass;
    // The window's _GTK_APPLICATION_ID or _KDE_NET_WM_DESKTOP_FILE, with or
    // without ".desktop".
    QString desktopFileId;
    bool operator==(const ApplicationIdentity&) const = default;
};

namespace ApplicationIdentifiers {

// This program's own identifier: its desktop-file id, which Qt puts on each of
// its windows.
inline constexpr QStringView kOwn = u"app.murmurscribe.Murmurscribe";

// The identifier the application tables use for a process: a known
// application (Chrome, the remote-desktop clients, this program) by its
// desktop-file id, WM_CLASS or executable, in that order; any other by its
// desktop-file id, else its WM_CLASS class in lower case, else its
// executable's file name. Empty when the process shows none of them.
QString bundleIdentifier(const ApplicationIdentity& identity);

// The identifier of a known application whose Linux build runs an
// executable of that file name (exact, case-sensitive), as meeting detection
// names processes: "chrome" and Debian's "chromium" are "com.google.Chrome",
// "firefox" and "firefox-esr" "org.mozilla.firefox". Same table as above;
// none for any other executable, and `bundleIdentifier` does not use it.
std::optional<QString> identifierForExecutableName(QStringView executableName);

} // namespace ApplicationIdentifiers
