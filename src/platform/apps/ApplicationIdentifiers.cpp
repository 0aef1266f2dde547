#include "platform/apps/ApplicationIdentifiers.h"

#include <QStringView>

#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

namespace {

// One application the tables name, and how its Linux build shows itself.
// Desktop-file ids are compared exactly, WM_CLASS names without case (the
// instance and the class differ only in case for most programs), executables
// by the end of their path, so that a browser's channels, which run an
// executable of the same name from folders of their own, stay apart.
struct KnownApplication {
    QStringView identifier;
    std::initializer_list<QStringView> desktopFileIds;
    std::initializer_list<QStringView> windowClasses;
    std::initializer_list<QStringView> executableSuffixes;
    // Executable file names, compared exactly: how meeting detection, which
    // sees processes rather than windows, names the application.
    std::initializer_list<QStringView> executableNames = {};
};

const KnownApplication kKnownApplications[] = {
    // Chromium-based browsers: the official Linux packages, their Flatpaks
    // and snaps. Chrome's "unstable" channel is its dev channel.
    {u"com.google.Chrome",
     {u"google-chrome", u"com.google.Chrome"},
     {u"google-chrome"},
     {u"/google/chrome/chrome"},
     // Detection counts Debian's Chromium as Chrome; the window features
     // keep it apart (below).
     {u"chrome", u"chromium"}},
    {u"com.google.Chrome.beta", {u"google-chrome-beta"}, {u"google-chrome-beta"}, {u"/google/chrome-beta/chrome"}},
    {u"com.google.Chrome.dev",
     {u"google-chrome-unstable", u"com.google.ChromeDev"},
     {u"google-chrome-unstable"},
     {u"/google/chrome-unstable/chrome"}},
    {u"com.google.Chrome.canary",
     {u"google-chrome-canary"},
     {u"google-chrome-canary"},
     {u"/google/chrome-canary/chrome"}},
    {u"org.chromium.Chromium",
     {u"chromium", u"chromium-browser", u"chromium_chromium"},
     {u"chromium", u"chromium-browser"},
     {u"/chromium/chromium", u"/chromium-browser/chromium-browser"}},
    {u"com.brave.Browser",
     {u"brave-browser", u"com.brave.Browser"},
     {u"brave-browser"},
     {u"/brave.com/brave/brave"},
     {u"brave"}},
    {u"com.brave.Browser.beta", {u"brave-browser-beta"}, {u"brave-browser-beta"}, {u"/brave.com/brave-beta/brave"}},
    {u"com.brave.Browser.nightly",
     {u"brave-browser-nightly"},
     {u"brave-browser-nightly"},
     {u"/brave.com/brave-nightly/brave"}},
    {u"com.microsoft.edgemac",
     {u"microsoft-edge", u"com.microsoft.Edge"},
     {u"microsoft-edge"},
     {u"/microsoft/msedge/msedge"},
     {u"msedge"}},
    {u"com.microsoft.edgemac.Beta",
     {u"microsoft-edge-beta", u"com.microsoft.EdgeBeta"},
     {u"microsoft-edge-beta"},
     {u"/microsoft/msedge-beta/msedge"}},
    {u"com.microsoft.edgemac.Dev",
     {u"microsoft-edge-dev", u"com.microsoft.EdgeDev"},
     {u"microsoft-edge-dev"},
     {u"/microsoft/msedge-dev/msedge"}},
    {u"com.microsoft.edgemac.Canary",
     {u"microsoft-edge-canary"},
     {u"microsoft-edge-canary"},
     {u"/microsoft/msedge-canary/msedge"}},
    {u"com.vivaldi.Vivaldi",
     {u"vivaldi-stable", u"com.vivaldi.Vivaldi"},
     {u"vivaldi-stable"},
     {u"/vivaldi/vivaldi-bin"},
     {u"vivaldi-bin"}},
    {u"com.operasoftware.Opera", {u"opera", u"com.opera.Opera"}, {u"opera"}, {u"/opera/opera"}, {u"opera"}},
    // Known to meeting detection by their executables only; the window
    // features name them by their desktop-file id or WM_CLASS as any other.
    {u"us.zoom.xos", {}, {}, {}, {u"zoom"}},
    {u"org.mozilla.firefox", {}, {}, {}, {u"firefox", u"firefox-esr"}},
    {u"com.microsoft.teams", {}, {}, {}, {u"teams"}},
    {u"com.tinyspeck.slackmacgap", {}, {}, {}, {u"slack"}},
    {u"com.hnc.Discord", {}, {}, {}, {u"Discord"}},
    // Remote-desktop and virtual-machine clients, each by the role of the
    // client the table names: an RDP client stands for Microsoft's, a VNC
    // viewer for RealVNC's, a local virtual machine's console for Parallels'.
    {u"com.microsoft.rdc.macos",
     {u"org.remmina.Remmina", u"remmina"},
     {u"org.remmina.Remmina", u"remmina", u"xfreerdp", u"rdesktop"},
     {u"/remmina", u"/xfreerdp", u"/xfreerdp3", u"/rdesktop"}},
    {u"com.citrix.receiver.icaviewer.mac", {u"wfica"}, {u"wfica"}, {u"/ICAClient/wfica"}},
    {u"com.vmware.horizon", {u"vmware-view"}, {u"vmware-view"}, {u"/vmware-view"}},
    {u"com.realvnc.vncviewer",
     {u"realvnc-vncviewer", u"com.realvnc.VNCViewer"},
     {u"vncviewer"},
     {u"/vncviewer", u"/xtigervncviewer"}},
    {u"com.teamviewer.TeamViewer", {u"com.teamviewer.TeamViewer"}, {u"TeamViewer"}, {u"/teamviewer/tv_bin/TeamViewer"}},
    {u"com.parallels.desktop.console",
     {u"virtualboxvm", u"virt-viewer", u"remote-viewer"},
     {u"VirtualBox Machine", u"virt-viewer", u"remote-viewer"},
     {u"/VirtualBoxVM", u"/virt-viewer", u"/remote-viewer"}},
    // This program, also where a window of it carries no desktop-file id.
    {ApplicationIdentifiers::kOwn, {}, {}, {u"/murmurscribe"}},
};

QString withoutDesktopSuffix(const QString& desktopFileId) {
    static const QString kSuffix = u".desktop"_s;
    return desktopFileId.endsWith(kSuffix) ? desktopFileId.chopped(kSuffix.size()) : desktopFileId;
}

template <typename Matches>
const KnownApplication* findKnown(Matches matches) {
    for (const KnownApplication& known : kKnownApplications) {
        if (matches(known))
            return &known;
    }
    return nullptr;
}

const KnownApplication* knownApplication(const ApplicationIdentity& identity, const QString& desktopFileId) {
    if (!desktopFileId.isEmpty()) {
        if (const KnownApplication* known = findKnown([&](const KnownApplication& candidate) {
                return std::ranges::find(candidate.desktopFileIds, QStringView(desktopFileId)) !=
                       candidate.desktopFileIds.end();
            }))
            return known;
    }
    for (const QString& name : {identity.windowClass, identity.windowInstance}) {
        if (name.isEmpty())
            continue;
        if (const KnownApplication* known = findKnown([&](const KnownApplication& candidate) {
                return std::ranges::any_of(candidate.windowClasses, [&](QStringView windowClass) {
                    return windowClass.compare(name, Qt::CaseInsensitive) == 0;
                });
            }))
            return known;
    }
    if (!identity.executablePath.isEmpty()) {
        return findKnown([&](const KnownApplication& candidate) {
            return std::ranges::any_of(candidate.executableSuffixes,
                                       [&](QStringView suffix) { return identity.executablePath.endsWith(suffix); });
        });
    }
    return nullptr;
}

} // namespace

std::optional<QString> ApplicationIdentifiers::identifierForExecutableName(QStringView executableName) {
    if (executableName.isEmpty())
        return std::nullopt;
    if (const KnownApplication* known = findKnown([&](const KnownApplication& candidate) {
            return std::ranges::find(candidate.executableNames, executableName) != candidate.executableNames.end();
        }))
        return known->identifier.toString();
    return std::nullopt;
}

QString ApplicationIdentifiers::bundleIdentifier(const ApplicationIdentity& identity) {
    const QString desktopFileId = withoutDesktopSuffix(identity.desktopFileId);
    if (const KnownApplication* known = knownApplication(identity, desktopFileId))
        return known->identifier.toString();
    if (!desktopFileId.isEmpty())
        return desktopFileId;
    if (!identity.windowClass.isEmpty())
        return identity.windowClass.toLower();
    if (!identity.windowInstance.isEmpty())
        return identity.windowInstance.toLower();
    const qsizetype slash = identity.executablePath.lastIndexOf(u'/');
    return identity.executablePath.mid(slash + 1);
}
