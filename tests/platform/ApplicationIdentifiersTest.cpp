#include "platform/apps/ApplicationIdentifiers.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// What the application tables name, from what a Linux process shows.
TEST(ApplicationIdentifiers, mapsProcessesToTheIdentifiersTheTablesUse) {
    struct Case {
        const char* what;
        ApplicationIdentity identity;
        QString expected;
    };
    const Case cases[] = {
        {"Chrome by WM_CLASS", {u"/opt/google/chrome/chrome"_s, u"google-chrome"_s, u"Google-chrome"_s, {}},
         u"com.google.Chrome"_s},
        {"a Chrome web app by its class", {{}, u"crx_abcdef"_s, u"Google-chrome"_s, {}}, u"com.google.Chrome"_s},
        {"Chrome's channels apart by executable folder", {u"/opt/google/chrome-beta/chrome"_s, {}, {}, {}},
         u"com.google.Chrome.beta"_s},
        {"Chrome's unstable channel is dev", {{}, {}, u"Google-chrome-unstable"_s, {}}, u"com.google.Chrome.dev"_s},
        {"Chrome as a Flatpak", {{}, {}, {}, u"com.google.Chrome"_s}, u"com.google.Chrome"_s},
        {"Debian's Chromium", {u"/usr/lib/chromium/chromium"_s, u"chromium"_s, u"Chromium"_s, {}},
         u"org.chromium.Chromium"_s},
        {"Brave nightly", {u"/opt/brave.com/brave-nightly/brave"_s, {}, {}, {}}, u"com.brave.Browser.nightly"_s},
        {"Edge by desktop file", {{}, {}, {}, u"microsoft-edge.desktop"_s}, u"com.microsoft.edgemac"_s},
        {"Edge dev by class", {{}, {}, u"Microsoft-edge-dev"_s, {}}, u"com.microsoft.edgemac.Dev"_s},
        {"Vivaldi", {u"/opt/vivaldi/vivaldi-bin"_s, u"vivaldi-stable"_s, u"Vivaldi-stable"_s, {}},
         u"com.vivaldi.Vivaldi"_s},
        {"Opera", {u"/usr/lib/x86_64-linux-gnu/opera/opera"_s, {}, {}, {}}, u"com.operasoftware.Opera"_s},
        {"Remmina is the RDP client", {{}, u"org.remmina.Remmina"_s, u"Org.remmina.Remmina"_s, {}},
         u"com.microsoft.rdc.macos"_s},
        {"FreeRDP", {u"/usr/bin/xfreerdp"_s, {}, {}, {}}, u"com.microsoft.rdc.macos"_s},
        {"Citrix Workspace", {u"/opt/Citrix/ICAClient/wfica"_s, u"Wfica"_s, u"Wfica"_s, {}},
         u"com.citrix.receiver.icaviewer.mac"_s},
        {"VMware Horizon", {u"/usr/bin/vmware-view"_s, {}, u"Vmware-view"_s, {}}, u"com.vmware.horizon"_s},
        {"a VNC viewer", {u"/usr/bin/vncviewer"_s, {}, {}, {}}, u"com.realvnc.vncviewer"_s},
        {"TeamViewer", {{}, u"TeamViewer"_s, u"TeamViewer"_s, {}}, u"com.teamviewer.TeamViewer"_s},
        {"a VirtualBox machine", {{}, u"VirtualBox Machine"_s, u"VirtualBox Machine"_s, {}},
         u"com.parallels.desktop.console"_s},
        {"this program without a desktop id", {u"/usr/bin/murmurscribe"_s, u"murmurscribe"_s, {}, {}},
         u"app.murmurscribe.Murmurscribe"_s},
        {"a known desktop id wins over the class", {{}, {}, u"XTerm"_s, u"google-chrome"_s}, u"com.google.Chrome"_s},
        // Unknown applications: desktop id, else class in lower case, else
        // executable.
        {"unknown by desktop id", {u"/usr/libexec/gnome-terminal-server"_s, u"gnome-terminal-server"_s,
                                   u"Gnome-terminal"_s, u"org.gnome.Terminal"_s},
         u"org.gnome.Terminal"_s},
        {"unknown by class", {u"/usr/bin/xterm"_s, u"xterm"_s, u"XTerm"_s, {}}, u"xterm"_s},
        {"unknown by instance", {{}, u"Alacritty"_s, {}, {}}, u"alacritty"_s},
        {"unknown by executable", {u"/usr/bin/kitty"_s, {}, {}, {}}, u"kitty"_s},
        {"a class only ending like a known one", {{}, {}, u"not-google-chrome"_s, {}}, u"not-google-chrome"_s},
        {"nothing shown", {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ApplicationIdentifiers::bundleIdentifier(c.identity), c.expected);
    }
}
