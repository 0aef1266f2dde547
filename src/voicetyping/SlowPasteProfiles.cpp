/*
 * Answers two questions about a paste target from fixed identifier tables and the files in its
 * executable's folder: whether pasting into it counts as slow, and which chord to post. The slow
 * check goes from the remote-desktop table to the Electron archive and then to the Chromium check,
 * stopping at the first hit. The chord depends on the identifier alone. The tables are built on
 * first use and shared afterwards, while the file checks go to the disk again whenever they are
 * reached.
 */
#include "voicetyping/SlowPasteProfiles.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

bool containsIgnoringCase(const QStringList& identifiers, const QString& identifier) {
    return identifiers.contains(identifier, Qt::CaseInsensitive);
}

bool folderHolds(const QString& folder, const QString& relativePath) {
    // An empty folder has to be ruled out first: QDir takes an empty path as the current
    // directory, so the check would look in this program's own working directory.
    return !folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(relativePath));
}

} // namespace

const QStringList& remoteDesktopBundleIdentifiers() {
    static const QStringList identifiers{
        u"com.microsoft.rdc.macos"_s,   u"com.citrix.receiver.icaviewer.mac"_s, u"com.vmware.horizon"_s,
        u"com.realvnc.vncviewer"_s,     u"com.teamviewer.TeamViewer"_s,        u"com.parallels.desktop.console"_s,
    };
    return identifiers;
}

const QStringList& chromiumBrowserBundleIdentifiers() {
    static const QStringList identifiers{
        u"com.google.Chrome"_s,
        u"com.google.Chrome.beta"_s,
        u"com.google.Chrome.dev"_s,
        u"com.google.Chrome.canary"_s,
        u"com.brave.Browser"_s,
        u"com.brave.Browser.beta"_s,
        u"com.brave.Browser.nightly"_s,
        u"com.microsoft.edgemac"_s,
        u"com.microsoft.edgemac.Beta"_s,
        u"com.microsoft.edgemac.Dev"_s,
        u"com.microsoft.edgemac.Canary"_s,
        u"company.thebrowser.Browser"_s,
        u"company.thebrowser.dia"_s,
        u"com.vivaldi.Vivaldi"_s,
        u"com.operasoftware.Opera"_s,
        u"com.operasoftware.OperaGX"_s,
        u"org.chromium.Chromium"_s,
        u"net.imput.helium"_s,
    };
    return identifiers;
}

// The remote-desktop table is tried first, as a hit there needs no disk access. The comparison
// respects case, so "com.google.chrome" misses both tables and is slow only when its folder holds
// one of the two marker files.
bool slowPasteProfileApplies(const QString& bundleIdentifier, const QString& bundlePath) {
    if (remoteDesktopBundleIdentifiers().contains(bundleIdentifier))
        return true;
    // Every Electron application ships its code as this archive beside the
    // executable.
    if (folderHolds(bundlePath, u"resources/app.asar"_s))
        return true;
    return hasChromiumRendererHelpers(bundleIdentifier, bundlePath);
}

bool hasChromiumRendererHelpers(const QString& bundleIdentifier, const QString& bundlePath) {
    if (chromiumBrowserBundleIdentifiers().contains(bundleIdentifier))
        return true;
    // Chromium and every browser or shell built on it keep this resource pack
    // beside the executable whose renderer processes draw the pages.
    return folderHolds(bundlePath, u"chrome_100_percent.pak"_s);
}

const QStringList& terminalEmulatorBundleIdentifiers() {
    // Executable names, WM_CLASS and desktop-file ids of the common ones.
    static const QStringList identifiers{
        u"gnome-terminal"_s,    u"gnome-terminal-server"_s, u"org.gnome.Terminal"_s, u"org.gnome.Console"_s,
        u"kgx"_s,               u"konsole"_s,               u"org.kde.konsole"_s,    u"xfce4-terminal"_s,
        u"tilix"_s,             u"com.gexperts.Tilix"_s,    u"kitty"_s,              u"alacritty"_s,
        u"org.alacritty.Alacritty"_s, u"terminator"_s,      u"wezterm"_s,            u"wezterm-gui"_s,
        u"org.wezfurlong.wezterm"_s,  u"foot"_s,            u"footclient"_s,         u"lxterminal"_s,
        u"mate-terminal"_s,     u"qterminal"_s,             u"terminology"_s,
    };
    return identifiers;
}

const QStringList& primarySelectionBundleIdentifiers() {
    static const QStringList identifiers{u"xterm"_s, u"uxterm"_s, u"debian-xterm"_s, u"debian-uxterm"_s};
    return identifiers;
}

PasteChord pasteChordFor(const QString& bundleIdentifier) {
    if (bundleIdentifier.isEmpty())
        return PasteChord::controlV;
    // Whole identifiers are compared: "XTerm" gives Shift+Insert and "Konsole" gives Ctrl+Shift+V,
    // while "konsole-beta" is in neither table and falls through to Ctrl+V.
    if (containsIgnoringCase(primarySelectionBundleIdentifiers(), bundleIdentifier))
        return PasteChord::shiftInsert;
    if (containsIgnoringCase(terminalEmulatorBundleIdentifiers(), bundleIdentifier))
        return PasteChord::controlShiftV;
    return PasteChord::controlV;
}
