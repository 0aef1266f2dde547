// The tables of known browsers, call apps, web-meeting markers and video
// sites, how a window's owner name finds its browser, and which executable
// gives which identifier on Linux.
#include "meeting/detection/KnownCommunicationApps.h"

#include "meeting/detection/MeetingApp.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// These identifiers name a browser on Linux as well: the executable mapping tested further down
// gives kChrome for both "chrome" and "chromium".
const QString kChrome = u"com.google.Chrome"_s;
const QString kFirefox = u"org.mozilla.firefox"_s;
const QString kEdge = u"com.microsoft.edgemac"_s;
const QString kArc = u"company.thebrowser.Browser"_s;
const QString kBrave = u"com.brave.Browser"_s;
const QString kSafari = u"com.apple.Safari"_s;

// The order is part of the contract. When an owner name fits two browsers the earlier row wins:
// "Google Chrome Edge" goes to Chrome at index 1, not to Edge at index 3.
TEST(KnownCommunicationApps, browserTableHoldsTheNineBrowsersInTieOrder) {
    // A list and not a set, so that the comparison checks the order along with the content.
    QStringList identifiers;
    for (const KnownCommunicationApps::Browser& browser : KnownCommunicationApps::browsers())
        identifiers.append(browser.bundleIdentifier);
    EXPECT_EQ(identifiers, (QStringList{kSafari, kChrome, kFirefox, kEdge, kArc, kBrave, u"com.operasoftware.Opera"_s,
                                        u"net.imput.helium"_s, u"com.vivaldi.Vivaldi"_s}));
    // Indexes 1 and 5 are Chrome and Brave by the order just checked; a row inserted before them
    // moves both.
    EXPECT_EQ(KnownCommunicationApps::browsers()[1].ownerNameFragments, (QStringList{u"google chrome"_s, u"chrome"_s}));
    EXPECT_EQ(KnownCommunicationApps::browsers()[5].ownerNameFragments, (QStringList{u"brave browser"_s, u"brave"_s}));

    // Built from the table's rows, so a browser present in the table but absent from the
    // identifier set, or the other way round, fails here.
    const QSet<QString> set(identifiers.cbegin(), identifiers.cend());
    EXPECT_EQ(KnownCommunicationApps::browserBundleIdentifiers(), set);
    // Google Meet runs in exactly the browsers detection knows.
    const QStringList meet = meetingAppBundleIdentifiers(MeetingApp::googleMeet);
    // Compared as sets, since the order of the Google Meet identifiers is not what this test is
    // about.
    EXPECT_EQ(QSet<QString>(meet.cbegin(), meet.cend()), set);
}

// Owner names and titles are normalized before the fragments are looked
// for, so a fragment that is not in normalized form could never match.
TEST(KnownCommunicationApps, everyFragmentIsInNormalizedForm) {
    // Gathers the fragments of all three tables, markers, browsers and video sites, so that one
    // loop holds them to the same rule.
    QStringList fragments = KnownCommunicationApps::webMeetingMarkers();
    for (const KnownCommunicationApps::Browser& browser : KnownCommunicationApps::browsers())
        fragments.append(browser.ownerNameFragments);
    for (const KnownCommunicationApps::VideoSite& site : KnownCommunicationApps::videoSites())
        fragments.append(site.fragment);
    for (const QString& fragment : fragments) {
        SCOPED_TRACE(fragment.toStdString());
        // An empty string is contained in every string, so an empty fragment would match any name
        // or title.
        EXPECT_FALSE(fragment.isEmpty());
        // Normalizing has to leave the fragment as it is. A fragment written "Chrome" would fail,
        // because the case is folded and the searched text only holds "chrome".
        EXPECT_EQ(KnownCommunicationApps::normalizedName(fragment), fragment);
    }
}

// Pins the tables literally: a change to a marker or a video site has to be made here as well. The
// call apps are checked by their number and a sample of rows.
TEST(KnownCommunicationApps, callAppsMarkersAndVideoSitesAreTheFixedTables) {
    const QHash<QString, QString>& calls = KnownCommunicationApps::callAppNames();
    // The count notices an added or dropped row that the sampled lookups below would miss.
    EXPECT_EQ(calls.size(), 16);
    EXPECT_EQ(calls.value(u"com.apple.FaceTime"_s), u"FaceTime"_s);
    EXPECT_EQ(calls.value(u"com.cisco.webex.meetings"_s), u"Webex"_s);
    EXPECT_EQ(calls.value(u"com.hnc.DiscordPTB"_s), u"Discord"_s);
    EXPECT_EQ(calls.value(u"com.tinyspeck.slackmacgap"_s), u"Slack"_s);
    EXPECT_EQ(calls.value(u"com.microsoft.SkypeForBusiness"_s), u"Skype for Business"_s);
    EXPECT_EQ(calls.value(u"com.tencent.meeting"_s), u"Tencent Meeting"_s);
    // The call apps share no identifier with the browsers, Zoom or Teams, so an identifier found
    // in this table can't also stand for one of those.
    for (const QString& identifier : calls.keys()) {
        SCOPED_TRACE(identifier.toStdString());
        EXPECT_FALSE(KnownCommunicationApps::browserBundleIdentifiers().contains(identifier));
        EXPECT_FALSE(meetingAppBundleIdentifiers(MeetingApp::zoom).contains(identifier));
        EXPECT_FALSE(meetingAppBundleIdentifiers(MeetingApp::teams).contains(identifier));
    }

    // A list comparison, so the order of the markers is fixed too.
    EXPECT_EQ(KnownCommunicationApps::webMeetingMarkers(),
              (QStringList{u"meet.google.com"_s, u"zoom.us/j/"_s, u"zoom.us/wc/"_s, u"teams.microsoft.com"_s,
                           u"teams.live.com"_s, u"whereby.com"_s, u"meet.jit.si"_s}));

    // Fragment and site name are joined into one string, as in "youtube.com=YouTube", so a
    // fragment paired with the wrong site fails as surely as a missing one.
    QStringList sites;
    for (const KnownCommunicationApps::VideoSite& site : KnownCommunicationApps::videoSites())
        sites.append(site.fragment + u'=' + site.siteName);
    EXPECT_EQ(sites, (QStringList{u"- youtube=YouTube"_s, u"youtube.com=YouTube"_s, u"loom.com=Loom"_s,
                                  u"- vimeo=Vimeo"_s, u"vimeo.com=Vimeo"_s, u"twitch.tv=Twitch"_s,
                                  u"- twitch=Twitch"_s, u"netflix.com=Netflix"_s,
                                  u"dailymotion.com=Dailymotion"_s}));
}

// The owner name is normalized first: outer white space goes, case, full-width letters and accents
// are folded, so "  GOOGLE CHROME\n" is searched as "google chrome". An identifier outside the
// table, or an empty one, matches nothing, even for an owner named "Firefox".
TEST(KnownCommunicationApps, ownerNameMatchesABrowserByItsFragments) {
    struct Case {
        QString owner;
        QString browser;
        bool matches;
    };
    const Case cases[] = {
        {u"Google Chrome"_s, kChrome, true},
        {u"Chrome"_s, kChrome, true},
        // "chromium" holds "chrom", not "chrome".
        {u"Chromium"_s, kChrome, false},
        {u"  GOOGLE CHROME\n"_s, kChrome, true},
        {u"Ｇｏｏｇｌｅ Ｃｈｒｏｍｅ"_s, kChrome, true},
        {u"Safari"_s, kChrome, false},
        {u"Sàfári"_s, kSafari, true},
        {u"Microsoft Edge"_s, kEdge, true},
        {u"Brave Browser"_s, kBrave, true},
        {u"Mozilla Firefox"_s, kFirefox, true},
        // A fragment is looked for anywhere in the name.
        {u"Research"_s, kArc, true},
        {u"Firefox"_s, u"org.mozilla.firefox.nightly"_s, false},
        {u"Firefox"_s, u""_s, false},
        {u""_s, kChrome, false},
    };
    for (const Case& c : cases) {
        // Owner and browser both go into the trace, since the same owner appears with several
        // browsers.
        SCOPED_TRACE((c.owner + u" / "_s + c.browser).toStdString());
        EXPECT_EQ(KnownCommunicationApps::ownerNameMatchesBrowser(c.owner, c.browser), c.matches);
    }

    // The same matching without a given browser: one fitting row of the table is enough.
    struct AnyCase {
        QString owner;
        bool matches;
    };
    // A name of spaces alone behaves like an empty one, and call apps such as Zoom and Slack are
    // no browsers.
    const AnyCase anyCases[] = {
        {u"Google Chrome"_s, true}, {u"Chromium"_s, false}, {u"Vivaldi"_s, true}, {u"ＯＰＥＲＡ"_s, true},
        {u"Hélium"_s, true},        {u"Zoom"_s, false},     {u"Slack"_s, false},  {u""_s, false},
        {u"   "_s, false},
    };
    for (const AnyCase& c : anyCases) {
        SCOPED_TRACE(c.owner.toStdString());
        EXPECT_EQ(KnownCommunicationApps::ownerNameMatchesAnyBrowser(c.owner), c.matches);
    }
}

// The lookup has two stages. First the owner name is compared with the names of the running
// browsers, where either may contain the other; only when none fits do the table's fragments
// decide. The first stage is what finds a browser whose own name holds no fragment, such as
// Chromium.
TEST(KnownCommunicationApps, browserOfAnOwnerNameIsARunningBrowserFirstThenAFragment) {
    struct Case {
        const char* name;
        QString owner;
        // Maps the identifier of a running application to the name it runs under; an empty map
        // leaves only the fragments.
        QHash<QString, QString> running;
        std::optional<QString> expected;
    };
    // In the case of two running matches, "Browser" is contained in "Brave Browser" and equal to
    // Arc's name, so both fit and Arc wins by standing at index 4 before Brave at 5. A QHash has
    // no dependable order, so the choice has to come from the table. The empty names need their
    // own cases because an empty string is contained in every other.
    const Case cases[] = {
        {"a fragment with nothing running", u"Google Chrome"_s, {}, kChrome},
        {"no fragment in Chromium with nothing running", u"Chromium"_s, {}, std::nullopt},
        {"Debian's Chromium runs as Chrome under its own name", u"Chromium"_s, {{kChrome, u"Chromium"_s}}, kChrome},
        {"the running name holds the owner name", u"Nightly"_s, {{kFirefox, u"Firefox Nightly"_s}}, kFirefox},
        {"the owner name holds the running name",
         u"Firefox Private Browsing"_s,
         {{kFirefox, u"Firefox"_s}},
         kFirefox},
        {"names compared folded", u"ＦＩＲＥＦＯＸ"_s, {{kFirefox, u"firefox"_s}}, kFirefox},
        {"a running browser that does not match leaves the fragments",
         u"Brave"_s,
         {{kChrome, u"Google Chrome"_s}},
         kBrave},
        {"a running browser wins over an earlier fragment",
         u"Chrome"_s,
         {{kEdge, u"Chrome"_s}},
         kEdge},
        {"only browsers are running browsers",
         u"Slack"_s,
         {{u"com.tinyspeck.slackmacgap"_s, u"Slack"_s}},
         std::nullopt},
        {"two matching running browsers: the table's order",
         u"Browser"_s,
         {{kBrave, u"Brave Browser"_s}, {kArc, u"Browser"_s}},
         kArc},
        {"two fragments: the table's order", u"Google Chrome Edge"_s, {}, kChrome},
        {"an unnamed owner is no running browser's", u" "_s, {{kChrome, u"Google Chrome"_s}}, std::nullopt},
        {"an unnamed running browser matches nothing", u"Zoom"_s, {{kChrome, u""_s}}, std::nullopt},
        {"nothing known", u"Terminal"_s, {{kChrome, u"Google Chrome"_s}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as optionals: no browser found is std::nullopt, not an empty identifier.
        EXPECT_EQ(KnownCommunicationApps::browserBundleIdentifier(c.owner, c.running), c.expected);
    }
}

// Several executables may share one identifier: "firefox" and "firefox-esr" both give Firefox.
TEST(KnownCommunicationApps, mapsTheLinuxExecutablesOfKnownAppsToTheirIdentifiers) {
    struct Case {
        QStringView executable;
        std::optional<QString> identifier;
    };
    // The spelling decides: "vivaldi-bin" is known and "vivaldi" is not, "Discord" is known and
    // "discord" is not.
    const Case cases[] = {
        {u"zoom", u"us.zoom.xos"_s},
        {u"chrome", kChrome},
        {u"chromium", kChrome},
        {u"firefox", kFirefox},
        {u"firefox-esr", kFirefox},
        {u"msedge", kEdge},
        {u"brave", kBrave},
        {u"opera", u"com.operasoftware.Opera"_s},
        {u"vivaldi-bin", u"com.vivaldi.Vivaldi"_s},
        {u"teams", u"com.microsoft.teams"_s},
        {u"slack", u"com.tinyspeck.slackmacgap"_s},
        {u"Discord", u"com.hnc.Discord"_s},
        // Exact names only: case, paths and helpers give nothing.
        {u"Zoom", std::nullopt},
        {u"discord", std::nullopt},
        {u"/usr/lib/chromium/chromium", std::nullopt},
        {u"chrome_crashpad_handler", std::nullopt},
        {u"google-chrome", std::nullopt},
        {u"vivaldi", std::nullopt},
        {u"CptHost", std::nullopt},
        {u"safari", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable.toString().toStdString());
        EXPECT_EQ(KnownCommunicationApps::applicationIDForExecutable(c.executable), c.identifier);
    }
}

// Every identifier an executable maps to is one the tables use, so that a
// mapped process is found by detection.
TEST(KnownCommunicationApps, executablesMapOnlyToIdentifiersTheTablesUse) {
    // Starts with the browsers; the loops add the call apps and then the Zoom and Teams
    // identifiers, which together make up what a mapped executable may give.
    QSet<QString> known = KnownCommunicationApps::browserBundleIdentifiers();
    for (const QString& identifier : KnownCommunicationApps::callAppNames().keys())
        known.insert(identifier);
    // Google Meet needs no turn here, because its identifiers are the browsers' own, as the first
    // test checks.
    for (const MeetingApp app : {MeetingApp::zoom, MeetingApp::teams}) {
        for (const QString& identifier : meetingAppBundleIdentifiers(app))
            known.insert(identifier);
    }
    // Repeats the twelve executables that give an identifier in the test above. A new mapping is
    // covered here only once it is added to this list too.
    for (const QStringView executable : {u"zoom", u"chrome", u"chromium", u"firefox", u"firefox-esr", u"msedge",
                                         u"brave", u"opera", u"vivaldi-bin", u"teams", u"slack", u"Discord"}) {
        SCOPED_TRACE(executable.toString().toStdString());
        const std::optional<QString> identifier = KnownCommunicationApps::applicationIDForExecutable(executable);
        // Has to be an ASSERT: the next line dereferences the optional, which is undefined when it
        // is empty.
        ASSERT_TRUE(identifier.has_value());
        EXPECT_TRUE(known.contains(*identifier));
    }
}

} // namespace
