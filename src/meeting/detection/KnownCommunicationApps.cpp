#include "meeting/detection/KnownCommunicationApps.h"

#include "meeting/detection/MeetingAppWindowOwner.h"
#include "platform/apps/ApplicationIdentifiers.h"

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

bool containsBrowserFragment(const QString& normalizedOwner, const KnownCommunicationApps::Browser& browser) {
    for (const QString& fragment : browser.ownerNameFragments) {
        if (normalizedOwner.contains(fragment))
            return true;
    }
    return false;
}

} // namespace

const std::vector<KnownCommunicationApps::Browser>& KnownCommunicationApps::browsers() {
    static const std::vector<Browser> kBrowsers{
        {u"com.apple.Safari"_s, {u"safari"_s}},
        {u"com.google.Chrome"_s, {u"google chrome"_s, u"chrome"_s}},
        {u"org.mozilla.firefox"_s, {u"firefox"_s}},
        {u"com.microsoft.edgemac"_s, {u"microsoft edge"_s, u"edge"_s}},
        {u"company.thebrowser.Browser"_s, {u"arc"_s}},
        {u"com.brave.Browser"_s, {u"brave browser"_s, u"brave"_s}},
        {u"com.operasoftware.Opera"_s, {u"opera"_s}},
        {u"net.imput.helium"_s, {u"helium"_s}},
        {u"com.vivaldi.Vivaldi"_s, {u"vivaldi"_s}},
    };
    return kBrowsers;
}

const QSet<QString>& KnownCommunicationApps::browserBundleIdentifiers() {
    static const QSet<QString> kIdentifiers = [] {
        QSet<QString> identifiers;
        for (const Browser& browser : browsers())
            identifiers.insert(browser.bundleIdentifier);
        return identifiers;
    }();
    return kIdentifiers;
}

const QHash<QString, QString>& KnownCommunicationApps::callAppNames() {
    static const QHash<QString, QString> kNames{
        {u"com.apple.FaceTime"_s, u"FaceTime"_s},
        {u"Cisco-Systems.Spark"_s, u"Webex"_s},
        {u"com.cisco.webexmeetingsapp"_s, u"Webex"_s},
        {u"com.cisco.webex.meetings"_s, u"Webex"_s},
        {u"com.tinyspeck.slackmacgap"_s, u"Slack"_s},
        {u"com.hnc.Discord"_s, u"Discord"_s},
        {u"com.hnc.DiscordPTB"_s, u"Discord"_s},
        {u"net.whatsapp.WhatsApp"_s, u"WhatsApp"_s},
        {u"com.gather.Gather"_s, u"Gather"_s},
        {u"org.jitsi.jitsi-meet"_s, u"Jitsi Meet"_s},
        {u"com.logmein.GoToMeeting"_s, u"GoTo Meeting"_s},
        {u"com.teamviewer.TeamViewer"_s, u"TeamViewer"_s},
        {u"com.wearezeta.zclient.mac"_s, u"Wire"_s},
        {u"com.tixeo.tixeoclient"_s, u"Tixeo"_s},
        {u"com.microsoft.SkypeForBusiness"_s, u"Skype for Business"_s},
        {u"com.tencent.meeting"_s, u"Tencent Meeting"_s},
    };
    return kNames;
}

const QStringList& KnownCommunicationApps::webMeetingMarkers() {
    static const QStringList kMarkers{
        u"meet.google.com"_s, u"zoom.us/j/"_s,  u"zoom.us/wc/"_s, u"teams.microsoft.com"_s,
        u"teams.live.com"_s,  u"whereby.com"_s, u"meet.jit.si"_s,
    };
    return kMarkers;
}

const std::vector<KnownCommunicationApps::VideoSite>& KnownCommunicationApps::videoSites() {
    static const std::vector<VideoSite> kSites{
        {u"- youtube"_s, u"YouTube"_s},   {u"youtube.com"_s, u"YouTube"_s},
        {u"loom.com"_s, u"Loom"_s},       {u"- vimeo"_s, u"Vimeo"_s},
        {u"vimeo.com"_s, u"Vimeo"_s},     {u"twitch.tv"_s, u"Twitch"_s},
        {u"- twitch"_s, u"Twitch"_s},     {u"netflix.com"_s, u"Netflix"_s},
        {u"dailymotion.com"_s, u"Dailymotion"_s},
    };
    return kSites;
}

QString KnownCommunicationApps::normalizedName(const QString& name) {
    // One folding for every owner name the meeting code compares, so the
    // window placement and detection agree on which browser owns a window.
    return normalizedWindowOwnerName(name);
}

bool KnownCommunicationApps::ownerNameMatchesBrowser(const QString& ownerName, const QString& bundleIdentifier) {
    for (const Browser& browser : browsers()) {
        if (browser.bundleIdentifier == bundleIdentifier)
            return containsBrowserFragment(normalizedName(ownerName), browser);
    }
    return false;
}

bool KnownCommunicationApps::ownerNameMatchesAnyBrowser(const QString& ownerName) {
    const QString normalized = normalizedName(ownerName);
    for (const Browser& browser : browsers()) {
        if (containsBrowserFragment(normalized, browser))
            return true;
    }
    return false;
}

std::optional<QString> KnownCommunicationApps::browserBundleIdentifier(
    const QString& ownerName, const QHash<QString, QString>& runningApplications) {
    const QString owner = normalizedName(ownerName);
    // Every text contains the empty one: an unnamed owner or application
    // would otherwise be any running browser's.
    if (owner.isEmpty())
        return std::nullopt;
    // Table order rather than the hash's, so that two running browsers that
    // both match always give the same answer.
    for (const Browser& browser : browsers()) {
        const auto running = runningApplications.constFind(browser.bundleIdentifier);
        if (running == runningApplications.cend())
            continue;
        const QString application = normalizedName(*running);
        if (application.isEmpty())
            continue;
        if (owner.contains(application) || application.contains(owner))
            return browser.bundleIdentifier;
    }
    for (const Browser& browser : browsers()) {
        if (containsBrowserFragment(owner, browser))
            return browser.bundleIdentifier;
    }
    return std::nullopt;
}

bool KnownCommunicationApps::namesZoomMeetingProcess(QStringView name) {
    return name.contains(u"Aomhost") || name.contains(u"CptHost");
}

std::optional<QString> KnownCommunicationApps::applicationIDForExecutable(QStringView executableName) {
    // One table with the window features' mapping, which keeps its own
    // answers where the two differ (Chromium).
    return ApplicationIdentifiers::identifierForExecutableName(executableName);
}
