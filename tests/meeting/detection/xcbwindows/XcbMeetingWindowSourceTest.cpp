// The window reader of meeting evidence over a private X server: windows
// made by the test's own client, owned by copies of `sleep` named as the
// applications, first with the test itself keeping the window manager's
// lists (so every rule can be set up exactly), then under Openbox.
#include "meeting/detection/XcbMeetingWindowSource.h"

#include "core/Clock.h"
#include "meeting/detection/KnownCommunicationApps.h"
#include "meeting/detection/MeetingEvidenceSnapshot.h"
#include "meeting/detection/MeetingTitleRules.h"
#include "platform/apps/ApplicationIdentifiers.h"
#include "platform/process/ProcessInstances.h"
#include "platform/windows/XcbScreenWindowList.h"

#include "meeting/detection/xcbwindows/NamedSleep.h"
#include "support/PrintTo.h"
#include "support/PrivateOpenbox.h"
#include "support/PrivateXvfb.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/XcbActiveWindows.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint32 kEveryDesktop = 0xFFFFFFFF;

MeetingWindowListEntry listEntry(std::optional<QString> owner, std::optional<QString> title, int layer = 0) {
    return MeetingWindowListEntry {std::move(owner), std::move(title), layer};
}

std::vector<std::optional<QString>> titlesOf(const std::vector<MeetingWindowListEntry>& entries) {
    std::vector<std::optional<QString>> titles;
    for (const MeetingWindowListEntry& e : entries)
        titles.push_back(e.title);
    return titles;
}

bool listsTitle(const std::vector<MeetingWindowListEntry>& entries, const QString& title) {
    return std::ranges::any_of(entries, [&](const MeetingWindowListEntry& e) { return e.title == title; });
}

// The running applications a capture would get from the process watcher.
class ListedApplications final : public MeetingApplicationSource {
public:
    std::vector<MeetingEvidenceApplication> applications;
    std::vector<MeetingEvidenceApplication> runningApplications() const override { return applications; }
};

class NoInputDevice final : public MeetingInputDeviceSource {
public:
    std::optional<bool> defaultInputDeviceInUse() const override { return std::nullopt; }
};

class XcbMeetingWindowSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"Xvfb"_s, u"sleep"_s);
        m_server = std::make_unique<PrivateXvfb>();
        m_client = std::make_unique<XcbActiveWindows>(m_server->display());
        m_chrome = std::make_unique<NamedSleep>(u"chrome"_s);
        m_teams = std::make_unique<NamedSleep>(u"teams"_s);
        ASSERT_TRUE(m_chrome->isRunning() && m_teams->isRunning());
    }
    QString display() const { return m_server->display(); }
    XcbActiveWindows& client() { return *m_client; }

    // A top-level window of the process, its WM_CLASS set, mapped or not.
    xcb_window_t window(std::optional<quint32> pid, const QByteArray& wmClass, bool mapped = true) {
        const xcb_window_t made = client().create(pid);
        client().setClass(made, wmClass.toLower(), wmClass);
        if (mapped)
            client().map(made);
        return made;
    }

    std::unique_ptr<PrivateXvfb> m_server;
    std::unique_ptr<XcbActiveWindows> m_client;
    std::unique_ptr<NamedSleep> m_chrome;
    std::unique_ptr<NamedSleep> m_teams;
};

// With the lists kept by the test, each rule of the reading shows in one
// window: where its title comes from, who owns it, its layer, and whether
// it is on screen now.
TEST_F(XcbMeetingWindowSourceTest, readsEachWindowsTitleOwnerLayerAndWhetherItIsOnScreen) {
    XcbActiveWindows& x = client();
    const xcb_window_t meet = window(m_chrome->pid(), "Google-chrome");
    x.setText(meet, "_NET_WM_NAME", "UTF8_STRING", u"Meet – abc-defg-hij – Google Chrome"_s.toUtf8());
    x.setText(meet, "WM_NAME", "STRING", "an older name");
    const xcb_window_t wmNameOnly = window(m_teams->pid(), "Teams");
    x.setText(wmNameOnly, "WM_NAME", "STRING", QByteArray("Reuni\xe3o | Microsoft Teams\0", 26));
    const xcb_window_t emptyNetName = window(m_teams->pid(), "Teams");
    x.setText(emptyNetName, "_NET_WM_NAME", "UTF8_STRING", {});
    x.setText(emptyNetName, "WM_NAME", "UTF8_STRING", u"Chat | Microsoft Teams"_s.toUtf8());
    const xcb_window_t plainCompound = window(std::nullopt, "XTerm");
    x.setText(plainCompound, "WM_NAME", "COMPOUND_TEXT", "caf\xe9");
    const xcb_window_t escapedCompound = window(std::nullopt, "XTerm");
    x.setText(escapedCompound, "WM_NAME", "COMPOUND_TEXT", "\x1b$)A\xc4\xe3");
    const xcb_window_t hidden = window(m_chrome->pid(), "Google-chrome");
    x.setText(hidden, "_NET_WM_NAME", "UTF8_STRING", "Hidden - Google Meet");
    x.setAtoms(hidden, "_NET_WM_STATE", {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_HIDDEN"});
    const xcb_window_t otherDesktop = window(m_chrome->pid(), "Google-chrome");
    x.setText(otherDesktop, "_NET_WM_NAME", "UTF8_STRING", "Elsewhere - Google Meet");
    x.setCardinals(otherDesktop, "_NET_WM_DESKTOP", "CARDINAL", {2});
    const xcb_window_t sticky = window(m_chrome->pid(), "Google-chrome");
    x.setText(sticky, "_NET_WM_NAME", "UTF8_STRING", "Everywhere");
    x.setCardinals(sticky, "_NET_WM_DESKTOP", "CARDINAL", {kEveryDesktop});
    const xcb_window_t thisDesktop = window(std::nullopt, "");
    x.setText(thisDesktop, "_NET_WM_NAME", "UTF8_STRING", "Classless");
    x.setCardinals(thisDesktop, "_NET_WM_DESKTOP", "CARDINAL", {1});
    const xcb_window_t unmapped = window(m_chrome->pid(), "Google-chrome", false);
    x.setText(unmapped, "_NET_WM_NAME", "UTF8_STRING", "Not mapped");
    const xcb_window_t dialog = window(m_teams->pid(), "Teams");
    x.setText(dialog, "_NET_WM_NAME", "UTF8_STRING", "Incoming call");
    x.setAtoms(dialog, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_NORMAL"});
    const xcb_window_t normal = window(m_teams->pid(), "Teams");
    x.setAtoms(normal, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_NORMAL"});
    const xcb_window_t dock = window(std::nullopt, "Panel");
    x.setText(dock, "_NET_WM_NAME", "UTF8_STRING", "Panel");
    x.setAtoms(dock, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    const xcb_window_t desktop = window(std::nullopt, "Desktop");
    x.setAtoms(desktop, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
    const xcb_window_t gone = window(m_chrome->pid(), "Google-chrome");

    x.setCardinals(x.root(), "_NET_CLIENT_LIST", "WINDOW",
                   {meet, wmNameOnly, emptyNetName, plainCompound, escapedCompound, hidden, otherDesktop, sticky,
                    thisDesktop, unmapped, dialog, normal, dock, desktop, gone});
    x.setCardinals(x.root(), "_NET_CURRENT_DESKTOP", "CARDINAL", {1});
    x.destroy(gone);

    const auto chrome = std::optional<QString>(u"chrome"_s);
    const auto teams = std::optional<QString>(u"teams"_s);
    const auto xterm = std::optional<QString>(u"XTerm"_s);
    const std::vector<MeetingWindowListEntry> onScreen = {
        listEntry(chrome, u"Meet – abc-defg-hij – Google Chrome"_s),
        listEntry(teams, u"Reunião | Microsoft Teams"_s),
        listEntry(teams, u"Chat | Microsoft Teams"_s),
        listEntry(xterm, u"café"_s),
        listEntry(xterm, std::nullopt),
        listEntry(chrome, u"Everywhere"_s),
        listEntry(std::nullopt, u"Classless"_s),
        listEntry(teams, u"Incoming call"_s, 1),
        listEntry(teams, std::nullopt),
    };
    std::vector<MeetingWindowListEntry> all = onScreen;
    all.insert(all.begin() + 5,
               {listEntry(chrome, u"Hidden - Google Meet"_s), listEntry(chrome, u"Elsewhere - Google Meet"_s)});
    all.insert(all.begin() + 9, listEntry(chrome, u"Not mapped"_s));

    XcbMeetingWindowSource source(display(), false);
    EXPECT_EQ(source.windowList(MeetingWindowScope::onScreen), onScreen);
    EXPECT_EQ(source.windowList(MeetingWindowScope::all), all);
    // Both scopes from one reading are the same lists.
    const MeetingWindowLists both = source.windowLists();
    EXPECT_EQ(both.onScreen, onScreen);
    EXPECT_EQ(both.all, all);
    EXPECT_TRUE(source.titlesReadable());

    // The collector reads on a thread of its own.
    std::vector<MeetingWindowListEntry> fromWorker;
    std::thread worker([&] { fromWorker = source.windowList(MeetingWindowScope::onScreen); });
    worker.join();
    EXPECT_EQ(fromWorker, onScreen);

    // The placement's list shares the reading: the same windows are on
    // screen, and the dock as a window above the normal ones.
    XcbScreenWindowList placementList(display());
    EXPECT_EQ(placementList.onScreenWindows().size(), onScreen.size() + 1);

    // A display without desktops shows every mapped window.
    x.setCardinals(x.root(), "_NET_CURRENT_DESKTOP", "CARDINAL", {});
    const std::vector<MeetingWindowListEntry> withoutDesktops = source.windowList(MeetingWindowScope::onScreen);
    EXPECT_TRUE(listsTitle(withoutDesktops, u"Elsewhere - Google Meet"_s));
    EXPECT_FALSE(listsTitle(withoutDesktops, u"Hidden - Google Meet"_s));
}

// Windows come topmost first: in the window manager's stacking order where
// it keeps one, else in its client list's; without a window manager the
// root's children are the windows, menus and tooltips left out.
TEST_F(XcbMeetingWindowSourceTest, listsWindowsTopmostFirst) {
    XcbActiveWindows& x = client();
    const auto titled = [&](const QByteArray& title) {
        const xcb_window_t made = window(m_chrome->pid(), "Google-chrome");
        x.setText(made, "_NET_WM_NAME", "UTF8_STRING", title);
        return made;
    };
    const xcb_window_t lowest = titled("lowest");
    const xcb_window_t menu = client().create(m_chrome->pid());
    x.setOverrideRedirect(menu);
    x.setText(menu, "_NET_WM_NAME", "UTF8_STRING", "menu");
    x.map(menu);
    const xcb_window_t highest = titled("highest");
    XcbMeetingWindowSource source(display(), false);
    using Titles = std::vector<std::optional<QString>>;
    EXPECT_EQ(titlesOf(source.windowList(MeetingWindowScope::all)), (Titles {u"highest"_s, u"lowest"_s}));

    x.setCardinals(x.root(), "_NET_CLIENT_LIST", "WINDOW", {highest, lowest});
    EXPECT_EQ(titlesOf(source.windowList(MeetingWindowScope::all)), (Titles {u"highest"_s, u"lowest"_s}));
    x.setCardinals(x.root(), "_NET_CLIENT_LIST_STACKING", "WINDOW", {highest, lowest});
    EXPECT_EQ(titlesOf(source.windowList(MeetingWindowScope::all)), (Titles {u"lowest"_s, u"highest"_s}));
}

// The frontmost application is the active window's, named as its windows
// are; a window of no process is named by its class.
TEST_F(XcbMeetingWindowSourceTest, namesTheActiveWindowsApplicationAsItsWindowsAreNamed) {
    XcbActiveWindows& x = client();
    const xcb_window_t chrome = window(m_chrome->pid(), "Google-chrome");
    const xcb_window_t nameless = window(std::nullopt, "XTerm");
    const xcb_window_t own = window(static_cast<quint32>(QCoreApplication::applicationPid()), "Murmurscribe");
    x.setCardinals(x.root(), "_NET_CLIENT_LIST", "WINDOW", {chrome, nameless, own});
    XcbMeetingWindowSource source(display(), false);

    EXPECT_EQ(source.frontmostApplication(), std::nullopt);
    const struct {
        xcb_window_t window;
        std::optional<MeetingEvidenceApplication> expected;
    } cases[] = {
        {chrome, MeetingEvidenceApplication {qint32(m_chrome->pid()), u"com.google.Chrome"_s, u"chrome"_s}},
        {nameless, MeetingEvidenceApplication {0, std::nullopt, u"XTerm"_s}},
        {own,
         MeetingEvidenceApplication {qint32(QCoreApplication::applicationPid()),
                                     ApplicationIdentifiers::kOwn.toString(),
                                     ProcessInstances::ownExecutableFileName()}},
        {XCB_WINDOW_NONE, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        x.activate(c.window);
        EXPECT_EQ(source.frontmostApplication(), c.expected);
    }

    // Names given by the composition root (a desktop entry's) win over the
    // executable's, in the lists and for the frontmost application alike.
    MeetingProcessNaming naming;
    const qint32 chromePid = qint32(m_chrome->pid());
    naming.localizedName = [chromePid](qint32 pid) -> std::optional<QString> {
        return pid == chromePid ? std::optional<QString>(u"Google Chrome"_s) : std::nullopt;
    };
    naming.bundleIdentifier = [chromePid](qint32 pid) -> std::optional<QString> {
        return pid == chromePid ? std::optional<QString>(u"com.google.Chrome"_s) : std::nullopt;
    };
    XcbMeetingWindowSource named(display(), false, naming);
    x.activate(chrome);
    EXPECT_EQ(named.frontmostApplication(),
              (MeetingEvidenceApplication {chromePid, u"com.google.Chrome"_s, u"Google Chrome"_s}));
    const std::vector<MeetingWindowListEntry> windows = named.windowList(MeetingWindowScope::all);
    ASSERT_EQ(windows.size(), 3U);
    EXPECT_EQ(windows[0].ownerName, u"Google Chrome"_s);
    // The own process has no desktop entry name here: its executable's.
    EXPECT_EQ(windows[2].ownerName, ProcessInstances::ownExecutableFileName());
}

// Under a real window manager: a Meet tab in a `chrome` process's window is
// read with its owner and found by the Meet rule; a window iconified, and
// one sent to another desktop, stay in the list of all windows only.
TEST_F(XcbMeetingWindowSourceTest, followsAWindowManagerThatIconifiesAndMovesWindows) {
    REQUIRE_TOOLS(u"openbox"_s);
    PrivateOpenbox windowManager(display());
    ASSERT_TRUE(windowManager.isReady());
    XcbActiveWindows& x = client();
    // Openbox's own configuration may hold one desktop only.
    x.sendToWindowManager(x.root(), "_NET_NUMBER_OF_DESKTOPS", {2});

    const QString meetTitle = u"Meet - abc-defg-hij - Google Chrome"_s;
    const xcb_window_t meet = window(m_chrome->pid(), "Google-chrome", false);
    x.setText(meet, "_NET_WM_NAME", "UTF8_STRING", meetTitle.toUtf8());
    const xcb_window_t call = window(m_teams->pid(), "Teams", false);
    x.setText(call, "WM_NAME", "STRING", "Call with Ana | Microsoft Teams");
    const xcb_window_t iconified = window(m_chrome->pid(), "Google-chrome", false);
    x.setText(iconified, "_NET_WM_NAME", "UTF8_STRING", "Iconified - Google Meet");
    const xcb_window_t moved = window(m_teams->pid(), "Teams", false);
    x.setText(moved, "_NET_WM_NAME", "UTF8_STRING", "Moved | Microsoft Teams");
    for (const xcb_window_t w : {meet, call, iconified, moved})
        x.map(w);

    XcbMeetingWindowSource source(display(), false);
    ASSERT_TRUE(spinUntil([&] {
        const std::vector<MeetingWindowListEntry> shown = source.windowList(MeetingWindowScope::onScreen);
        return shown.size() == 4 && listsTitle(shown, u"Moved | Microsoft Teams"_s);
    }));
    // ICCCM's request to iconify (IconicState), and EWMH's to change desktop
    // (from a pager, so that Openbox follows it at once).
    x.sendToWindowManager(iconified, "WM_CHANGE_STATE", {3});
    x.sendToWindowManager(moved, "_NET_WM_DESKTOP", {1, 2});
    ASSERT_TRUE(spinUntil([&] { return source.windowList(MeetingWindowScope::onScreen).size() == 2; }))
        << "on screen: " << ::testing::PrintToString(titlesOf(source.windowList(MeetingWindowScope::onScreen)));

    const std::vector<MeetingWindowListEntry> onScreen = source.windowList(MeetingWindowScope::onScreen);
    const std::vector expectedOnScreen {listEntry(u"chrome"_s, meetTitle),
                                        listEntry(u"teams"_s, u"Call with Ana | Microsoft Teams"_s)};
    EXPECT_TRUE(std::ranges::is_permutation(onScreen, expectedOnScreen));
    const std::vector<MeetingWindowListEntry> all = source.windowList(MeetingWindowScope::all);
    EXPECT_EQ(all.size(), 4U);
    EXPECT_TRUE(listsTitle(all, u"Iconified - Google Meet"_s));
    EXPECT_TRUE(listsTitle(all, u"Moved | Microsoft Teams"_s));

    // Activating a window raises it: the list is topmost first.
    x.sendToWindowManager(call, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, XCB_WINDOW_NONE});
    ASSERT_TRUE(spinUntil([&] {
        const std::optional<MeetingEvidenceApplication> front = source.frontmostApplication();
        const std::vector<MeetingWindowListEntry> shown = source.windowList(MeetingWindowScope::onScreen);
        return front && front->localizedName == u"teams"_s && !shown.empty() && shown.front().ownerName == u"teams"_s;
    }));

    // A capture over this reader, as the collector runs one for a poll.
    ListedApplications applications;
    applications.applications = {{qint32(m_chrome->pid()), u"com.google.Chrome"_s, u"chrome"_s},
                                 {qint32(m_teams->pid()), u"com.microsoft.teams"_s, u"teams"_s}};
    NoInputDevice input;
    const MeetingEvidenceSources sources {applications, source, source, input, {}, SystemClock::shared(), {}};
    MeetingEvidenceRequest request;
    request.browserNames = true;
    request.frontmost = true;
    request.onScreenWindowsIfRunning = KnownCommunicationApps::browserBundleIdentifiers();
    request.allWindows = true;
    request.screenRecordingPreflight = true;
    const MeetingEvidenceSnapshot snapshot = MeetingEvidenceSnapshot::capture(request, sources);
    EXPECT_EQ(snapshot.screenRecordingPreflight, true);
    EXPECT_EQ(snapshot.frontmostBundleID, u"com.microsoft.teams"_s);
    EXPECT_EQ(snapshot.allWindows.size(), 4U);
    ASSERT_TRUE(snapshot.onScreenWindowCounts);
    EXPECT_EQ(snapshot.onScreenWindowCounts->windows, 2);
    EXPECT_EQ(snapshot.onScreenWindowCounts->browserWindows, 1);
    const auto meetWindow = std::ranges::find_if(snapshot.onScreenWindows, [](const auto& w) {
        return w.ownerName == u"chrome"_s;
    });
    ASSERT_NE(meetWindow, snapshot.onScreenWindows.end());
    EXPECT_EQ(meetWindow->title, meetTitle);
    EXPECT_EQ(KnownCommunicationApps::browserBundleIdentifier(meetWindow->ownerName,
                                                             snapshot.runningBrowserNamesByBundleIdentifier),
              u"com.google.Chrome"_s);
    EXPECT_TRUE(MeetingTitleRules::titleIndicatesMeeting(meetWindow->title, MeetingApp::googleMeet));
}

// Under Wayland the X server sees only some applications: titles do not
// count as readable even where a list is read.
TEST_F(XcbMeetingWindowSourceTest, titlesAreNotReadableInAWaylandSession) {
    const xcb_window_t meet = window(m_chrome->pid(), "Google-chrome");
    client().setCardinals(client().root(), "_NET_CLIENT_LIST", "WINDOW", {meet});
    EXPECT_TRUE(XcbMeetingWindowSource(display(), false).titlesReadable());
    EXPECT_FALSE(XcbMeetingWindowSource(display(), true).titlesReadable());
}

} // namespace

TEST(XcbMeetingWindowSource, withoutADisplayReadsNothingAndTitlesAreNotReadable) {
    XcbMeetingWindowSource source(u":65000"_s, false);
    EXPECT_FALSE(source.titlesReadable());
    EXPECT_TRUE(source.windowList(MeetingWindowScope::onScreen).empty());
    EXPECT_TRUE(source.windowList(MeetingWindowScope::all).empty());
    EXPECT_EQ(source.frontmostApplication(), std::nullopt);
}

TEST(XcbMeetingWindowSource, tellsAWaylandSessionByItsEnvironment) {
    const struct {
        const char* sessionType;
        const char* waylandDisplay;
        bool wayland;
    } cases[] = {
        {nullptr, nullptr, false}, {"x11", nullptr, false},     {"wayland", nullptr, true},
        {"tty", "wayland-0", true}, {nullptr, "wayland-1", true}, {"x11", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sessionType ? c.sessionType : "-") + "/" +
                     (c.waylandDisplay ? c.waylandDisplay : "-"));
        QProcessEnvironment environment;
        if (c.sessionType)
            environment.insert(u"XDG_SESSION_TYPE"_s, QString::fromLatin1(c.sessionType));
        if (c.waylandDisplay)
            environment.insert(u"WAYLAND_DISPLAY"_s, QString::fromLatin1(c.waylandDisplay));
        EXPECT_EQ(XcbMeetingWindowSource::isWaylandSession(environment), c.wayland);
    }
}
