// What one evidence capture reads for each part of its request, and nothing
// more; how window lists become windows and title counts; and the capture's
// times on the fake clock.
#include "meeting/detection/MeetingEvidenceSnapshot.h"

#include "fakes/meeting/detection/FakeMeetingEvidenceSources.h"
#include "platform/apps/ApplicationIdentifiers.h"
#include "support/PrintTo.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

using Reads = FakeMeetingEvidenceSources::Reads;
using Request = MeetingEvidenceRequest;
using Snapshot = MeetingEvidenceSnapshot;
using ZoomProcessCheck = MeetingEvidenceRequest::ZoomProcessCheck;

// Shared by the fake's running applications and the requests, so that a condition such as "while
// Chrome runs" compares equal strings.
const QString kZoomID = u"us.zoom.xos"_s;
const QString kChromeID = u"com.google.Chrome"_s;
const QString kFirefoxID = u"org.mozilla.firefox"_s;
const QString kTeamsID = u"com.microsoft.teams"_s;

// Either optional may be empty: a process can lack an identifier, a name or both, and the capture
// treats these cases differently.
MeetingEvidenceApplication app(qint32 pid, std::optional<QString> identifier, std::optional<QString> name) {
    return MeetingEvidenceApplication{pid, std::move(identifier), std::move(name)};
}

// The layer defaults to 0, a layer that the title counts include; tests pass another one, or
// std::nullopt, where the layer matters.
MeetingWindowListEntry entry(std::optional<QString> owner, std::optional<QString> title,
                             std::optional<int> layer = 0) {
    return MeetingWindowListEntry{std::move(owner), std::move(title), layer};
}

// Each test gets its own clock and its own fake sources, since GoogleTest builds a new fixture for
// every test. Tests change the fake's fields and then capture again.
class MeetingEvidenceCapture : public ::testing::Test {
protected:
    // The four applications differ on purpose: a known browser, Zoom, a process without an
    // identifier, and an application that is neither a browser nor a meeting app.
    MeetingEvidenceCapture() {
        fake.running = {
            app(101, kChromeID, u"Google Chrome"_s),
            app(102, kZoomID, u"zoom"_s),
            app(103, std::nullopt, u"CptHost"_s),
            app(104, u"org.gnome.Terminal"_s, u"Terminal"_s),
        };
        fake.front = app(101, kChromeID, u"Google Chrome"_s);
        // One titled and one untitled window, so the default screen already tells windows that are
        // kept from windows that are only counted.
        fake.onScreen = {
            entry(u"Google Chrome"_s, u"Meet - abc-defg-hij - Google Chrome"_s),
            entry(u"Terminal"_s, u""_s),
        };
        // Holds a window that the on-screen list lacks, so a mix-up of the two lists would show.
        fake.every = {entry(u"Microsoft Teams"_s, u"Call with Ana | Microsoft Teams"_s)};
        fake.inputInUse = true;
    }

    Snapshot capture(const Request& request) { return Snapshot::capture(request, fake.sources()); }

    // Has to stay above the fake, which is constructed from it: members are built in the order of
    // their declaration.
    FakeClock clock;
    FakeMeetingEvidenceSources fake{clock};
};

// The running applications are the one source that is read without being asked for, because the
// conditional parts of a request depend on them.
TEST_F(MeetingEvidenceCapture, anEmptyRequestReadsOnlyTheRunningApplications) {
    const Snapshot snapshot = capture(Request{});

    // The counters that are not named keep their defaults, so a read of any other source makes the
    // comparison fail.
    EXPECT_EQ(fake.reads(), (Reads{.applications = 1}));
    // A whole snapshot is built and compared, rather than single fields, so that a part filled
    // without being asked for is noticed.
    Snapshot expected;
    expected.gatheredOffMainThread = true;
    // Three identifiers for four applications: "CptHost" runs without one.
    expected.runningBundleIDs = {kChromeID, kZoomID, u"org.gnome.Terminal"_s};
    expected.capturedAt = clock.monotonicSeconds();
    EXPECT_EQ(snapshot, expected);
    EXPECT_EQ(snapshot.micProcesses, MicProcessEvidence::notRequested());
    // Without a window reading the counts are absent, which is different from counts of zero.
    EXPECT_FALSE(snapshot.onScreenWindowCounts.has_value());
}

// Each case sets one part of the request, or a pair that can share a reading, and checks which
// sources were touched.
TEST_F(MeetingEvidenceCapture, eachRequestPartReadsItsOwnSource) {
    struct Case {
        const char* name;
        Request request;
        Reads reads;
    };
    Request browsers;
    browsers.browserNames = true;
    Request frontmost;
    frontmost.frontmost = true;
    Request onScreen;
    onScreen.onScreenWindows = true;
    // One running identifier out of the list is enough: Safari does not run, Chrome does, so the
    // windows are read.
    Request ifChromeRuns;
    ifChromeRuns.onScreenWindowsIfRunning = {u"com.apple.Safari"_s, kChromeID};
    // Neither Teams identifier runs, so the condition fails and the window list is not read at
    // all.
    Request ifTeamsRuns;
    ifTeamsRuns.onScreenWindowsIfRunning = {kTeamsID, u"com.microsoft.teams2"_s};
    Request all;
    all.allWindows = true;
    // When both scopes are wanted, bothWindowLists counts one and the two single counters stay
    // untouched.
    Request onScreenAndAll = all;
    onScreenAndAll.onScreenWindows = true;
    // A condition that holds leads to the same joint reading as an unconditional wish for the
    // on-screen windows.
    Request ifChromeRunsAndAll = ifChromeRuns;
    ifChromeRunsAndAll.allWindows = true;
    Request input;
    input.defaultInputInUse = true;
    Request preflight;
    preflight.screenRecordingPreflight = true;
    Request mic;
    mic.micProcessHosts = {kChromeID};
    Request zoom;
    zoom.zoomProcesses = ZoomProcessCheck::always;
    const Case cases[] = {
        {"browser names need no other source", browsers, Reads{.applications = 1}},
        {"the frontmost application", frontmost, Reads{.applications = 1, .frontmost = 1}},
        {"the on-screen windows", onScreen, Reads{.applications = 1, .onScreenWindows = 1}},
        {"the on-screen windows while Chrome runs", ifChromeRuns, Reads{.applications = 1, .onScreenWindows = 1}},
        {"no on-screen windows while Teams does not run", ifTeamsRuns, Reads{.applications = 1}},
        {"all windows", all, Reads{.applications = 1, .allWindows = 1}},
        {"the on-screen and all windows in one reading", onScreenAndAll, Reads{.applications = 1, .bothWindowLists = 1}},
        {"all windows and, while Chrome runs, the on-screen ones in one reading", ifChromeRunsAndAll,
         Reads{.applications = 1, .bothWindowLists = 1}},
        {"the default input", input, Reads{.applications = 1, .inputDevice = 1}},
        {"the titles preflight", preflight, Reads{.applications = 1, .titlesReadable = 1}},
        {"the microphone processes", mic, Reads{.applications = 1, .micProcesses = 1}},
        {"the Zoom processes come from the running applications", zoom, Reads{.applications = 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case, or the counts of earlier cases would add up.
        FakeMeetingEvidenceSources sources(clock);
        // The conditional requests need the same running applications as the fixture; the window
        // lists are left alone, as only the reads are compared.
        sources.running = fake.running;
        Snapshot::capture(c.request, sources.sources());
        EXPECT_EQ(sources.reads(), c.reads);
    }
}

TEST_F(MeetingEvidenceCapture, runningApplicationsWithoutAnIdentifierAreLeftOutOfTheIdentifiers) {
    // A missing and an empty identifier are both dropped, and Chrome running twice gives one
    // entry, so four applications leave a single identifier.
    fake.running = {app(1, kChromeID, u"Google Chrome"_s), app(2, std::nullopt, u"sleep"_s), app(3, u""_s, u"x"_s),
                    app(4, kChromeID, u"Google Chrome"_s)};
    EXPECT_EQ(capture(Request{}).runningBundleIDs, QSet<QString>{kChromeID});
}

// A process is recognized by its name alone: "CptHost" or "Aomhost" anywhere in it, with the case
// as written. So "cpthost" and "AOMHOST" are passed over, while "CptHostLike" is listed although
// it carries Chrome's identifier.
TEST_F(MeetingEvidenceCapture, zoomMeetingProcessesAreListedOnlyWhenLookedFor) {
    fake.running = {
        app(1, kChromeID, u"Google Chrome"_s),   app(2, std::nullopt, u"cpthost"_s),
        app(3, std::nullopt, u"CptHost"_s),    app(4, std::nullopt, u"zoom Aomhost helper"_s),
        app(5, kChromeID, u"CptHostLike"_s),     app(6, std::nullopt, std::nullopt),
        app(7, std::nullopt, u"AOMHOST"_s),
    };
    // In the order of the running applications.
    const QStringList listed{u"CptHost"_s, u"zoom Aomhost helper"_s, u"CptHostLike"_s};
    struct Case {
        const char* name;
        ZoomProcessCheck check;
        bool zoomRuns;
        QStringList expected;
    };
    const Case cases[] = {
        {"not looked for", ZoomProcessCheck::none, true, {}},
        {"while Zoom runs", ZoomProcessCheck::ifZoomRunning, true, listed},
        {"Zoom not running", ZoomProcessCheck::ifZoomRunning, false, {}},
        {"always, without Zoom", ZoomProcessCheck::always, false, listed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMeetingEvidenceSources sources(clock);
        // A copy, so the Zoom process added below does not stay for the next case.
        sources.running = fake.running;
        // Zoom runs under the second of the two requested identifiers, which shows that either
        // will do; its own name "zoom.us" is not among the listed processes.
        if (c.zoomRuns)
            sources.running.push_back(app(8, u"us.zoom.videomeeting"_s, u"zoom.us"_s));
        Request request;
        request.zoomProcesses = c.check;
        // Serves the ifZoomRunning check; with "always" the names are listed though none of these
        // runs.
        request.zoomBundleIDs = {kZoomID, u"us.zoom.videomeeting"_s};
        EXPECT_EQ(Snapshot::capture(request, sources.sources()).zoomMeetingProcessNames, c.expected);
    }
}

// An application has to be a known browser and have a name that is not empty: Slack fails the
// first condition, Firefox and Brave the second.
TEST_F(MeetingEvidenceCapture, browserNamesAreTheRunningKnownBrowsersWithANameWhenAsked) {
    fake.running = {
        app(1, kChromeID, u"Chromium"_s),
        app(2, kFirefoxID, std::nullopt),
        app(3, u"com.tinyspeck.slackmacgap"_s, u"Slack"_s),
        app(4, u"com.vivaldi.Vivaldi"_s, u"Vivaldi"_s),
        app(5, u"com.vivaldi.Vivaldi"_s, u"Vivaldi Snapshot"_s),
        app(6, u"com.brave.Browser"_s, u""_s),
    };
    // Chromium and Vivaldi run with names here, so the empty map comes from the request alone.
    EXPECT_TRUE(capture(Request{}).runningBrowserNamesByBundleIdentifier.isEmpty());

    Request request;
    request.browserNames = true;
    const Snapshot snapshot = capture(request);
    // A later application with the same identifier replaces an earlier one.
    const QHash<QString, QString> expected{{kChromeID, u"Chromium"_s},
                                           {u"com.vivaldi.Vivaldi"_s, u"Vivaldi Snapshot"_s}};
    EXPECT_EQ(snapshot.runningBrowserNamesByBundleIdentifier, expected);
    // A browser without a name is missing from the names but still counts as running.
    EXPECT_TRUE(snapshot.runningBundleIDs.contains(kFirefoxID));
}

// The flag is needed beside the two optionals, because an application in front may itself have no
// identifier.
TEST_F(MeetingEvidenceCapture, frontmostApplicationIsRecordedOnlyWhenAskedAndPresent) {
    EXPECT_FALSE(capture(Request{}).hasFrontmostApplication);

    Request request;
    request.frontmost = true;
    Snapshot snapshot = capture(request);
    EXPECT_TRUE(snapshot.hasFrontmostApplication);
    EXPECT_EQ(snapshot.frontmostBundleID, kChromeID);
    EXPECT_EQ(snapshot.frontmostLocalizedName, u"Google Chrome"_s);

    // In front but without an identifier: the flag is set, the name is kept and the identifier
    // stays empty.
    fake.front = app(7, std::nullopt, u"sleep"_s);
    snapshot = capture(request);
    EXPECT_TRUE(snapshot.hasFrontmostApplication);
    EXPECT_EQ(snapshot.frontmostBundleID, std::nullopt);
    EXPECT_EQ(snapshot.frontmostLocalizedName, u"sleep"_s);

    // Asked for, but nothing is in front: the snapshot then looks as it does when nobody asked.
    fake.front.reset();
    snapshot = capture(request);
    EXPECT_FALSE(snapshot.hasFrontmostApplication);
    EXPECT_EQ(snapshot.frontmostBundleID, std::nullopt);
    EXPECT_EQ(snapshot.frontmostLocalizedName, std::nullopt);
}

TEST_F(MeetingEvidenceCapture, onScreenWindowsComeWithCountsAndAllWindowsWithout) {
    fake.onScreen = {
        entry(u"Google Chrome"_s, u"Meet - abc-defg-hij - Google Chrome"_s),
        entry(u"Google Chrome"_s, u""_s),
        entry(u"Terminal"_s, std::nullopt),
        entry(u"Panel"_s, u"Clock"_s, 25),
        entry(std::nullopt, u"Ownerless"_s, std::nullopt),
    };
    // A different layer and an untitled window, to show that the kept windows depend on the title
    // and not on the layer.
    fake.every = {entry(u"Microsoft Teams"_s, u"Call with Ana | Microsoft Teams"_s, 3),
                  entry(u"Microsoft Teams"_s, u""_s)};

    Request request;
    // The condition holds through the fixture's running Chrome.
    request.onScreenWindowsIfRunning = {kChromeID};
    request.allWindows = true;
    Snapshot snapshot = capture(request);
    // A window is kept only with an owner and a title that is not empty. The untitled Chrome
    // window, the Terminal without a title and the ownerless one drop out; the panel stays,
    // because the layer plays no part in this list.
    EXPECT_EQ(snapshot.onScreenWindows, (std::vector<Snapshot::Window>{
                                            {u"Google Chrome"_s, u"Meet - abc-defg-hij - Google Chrome"_s},
                                            {u"Panel"_s, u"Clock"_s},
                                        }));
    // The layer-25 window counts for nothing; the one without a layer counts.
    EXPECT_EQ(snapshot.onScreenWindowCounts, (Snapshot::WindowTitleCounts{4, 2, std::nullopt, std::nullopt}));
    // The list of all windows follows the same rule: the layer-3 window stays and the untitled one
    // goes.
    EXPECT_EQ(snapshot.allWindows,
              (std::vector<Snapshot::Window>{{u"Microsoft Teams"_s, u"Call with Ana | Microsoft Teams"_s}}));

    request.browserNames = true;
    snapshot = capture(request);
    // Of the five entries the panel is not counted, which leaves four; the second Chrome window
    // and the Terminal are the two untitled ones. With the browser names asked for, the last two
    // figures are filled in: two Chrome windows, one of them untitled.
    EXPECT_EQ(snapshot.onScreenWindowCounts, (Snapshot::WindowTitleCounts{4, 2, 2, 1}));

    // The request starts from nothing again, so that only the unmet Teams condition is left and
    // neither windows nor counts come back.
    request = Request{};
    request.onScreenWindowsIfRunning = {kTeamsID};
    snapshot = capture(request);
    EXPECT_TRUE(snapshot.onScreenWindows.empty());
    EXPECT_FALSE(snapshot.onScreenWindowCounts.has_value());
}

// The window list alone would look like an empty screen. The counts tell the two apart: three
// windows, all untitled, means that windows are there but their titles did not come through.
TEST_F(MeetingEvidenceCapture, unreadableTitlesLeaveNoWindowsButEveryWindowUntitled) {
    fake.onScreen = {entry(u"Google Chrome"_s, u""_s), entry(u"Microsoft Teams"_s, u""_s),
                     entry(u"Terminal"_s, std::nullopt)};
    fake.readableTitles = false;
    Request request;
    request.onScreenWindows = true;
    request.screenRecordingPreflight = true;
    const Snapshot snapshot = capture(request);
    EXPECT_TRUE(snapshot.onScreenWindows.empty());
    // Has to be an ASSERT, since the counts are dereferenced right after it.
    ASSERT_TRUE(snapshot.onScreenWindowCounts.has_value());
    EXPECT_EQ(snapshot.onScreenWindowCounts->windows, 3);
    EXPECT_EQ(snapshot.onScreenWindowCounts->untitledWindows, 3);
    EXPECT_EQ(snapshot.screenRecordingPreflight, false);

    fake.readableTitles = true;
    EXPECT_EQ(capture(request).screenRecordingPreflight, true);
    // Three states are kept apart: true, false, and std::nullopt when the request did not ask.
    EXPECT_EQ(capture(Request{}).screenRecordingPreflight, std::nullopt);
}

// The four figures are all windows, those untitled, the browsers' windows, and those of them
// untitled.
TEST(MeetingEvidenceSnapshot, windowCountsAttributeBrowserWindowsThroughTheRunningBrowsers) {
    // The popup on layer 8 is not counted, which leaves six. Five of these are untitled, as a
    // missing title and an empty one count alike; a missing or empty owner does not take a window
    // out of the count.
    const std::vector<MeetingWindowListEntry> entries{
        entry(u"Chromium"_s, u"Inbox"_s),
        entry(u"Chromium"_s, std::nullopt),
        entry(u"Firefox"_s, u""_s),
        entry(u"Slack"_s, u""_s),
        entry(std::nullopt, u""_s),
        entry(u""_s, u""_s),
        entry(u"Google Chrome"_s, u"Popup"_s, 8),
    };
    // Chromium holds no fragment; only its running name makes it Chrome's.
    EXPECT_EQ(Snapshot::countWindowTitles(entries, {}, true), (Snapshot::WindowTitleCounts{6, 5, 1, 1}));
    // Without running names only the Firefox window belonged to a browser. Now the two Chromium
    // windows join it, one of them untitled, so the figures go from 1 and 1 to 3 and 2.
    EXPECT_EQ(Snapshot::countWindowTitles(entries, {{kChromeID, u"Chromium"_s}}, true),
              (Snapshot::WindowTitleCounts{6, 5, 3, 2}));
    // With the last argument false the browser figures are absent even though a running browser is
    // given.
    EXPECT_EQ(Snapshot::countWindowTitles(entries, {{kChromeID, u"Chromium"_s}}, false),
              (Snapshot::WindowTitleCounts{6, 5, std::nullopt, std::nullopt}));
    // An empty list gives zeros, also for the browser figures, since they were asked for.
    EXPECT_EQ(Snapshot::countWindowTitles({}, {}, true), (Snapshot::WindowTitleCounts{0, 0, 0, 0}));
}

TEST_F(MeetingEvidenceCapture, defaultInputIsAskedOnlyWhenRequested) {
    Request request;
    request.defaultInputInUse = true;
    // The source may answer with std::nullopt as well, and that passes through as it is. In the
    // snapshot it can't be told from a request that never asked.
    for (const std::optional<bool> inUse : {std::optional<bool>(true), std::optional<bool>(false),
                                            std::optional<bool>()}) {
        fake.inputInUse = inUse;
        EXPECT_EQ(capture(request).defaultInputInUse, inUse);
    }
    // The source would answer true, so the empty value below can only come from the request.
    fake.inputInUse = true;
    EXPECT_EQ(capture(Request{}).defaultInputInUse, std::nullopt);
}

// The request's hosts go to the source together with this process's own id and identifier, and the
// answer comes back unchanged.
TEST_F(MeetingEvidenceCapture, microphoneProcessesAreAskedForTheHostsLeavingThisProcessOut) {
    EXPECT_EQ(capture(Request{}).micProcesses, MicProcessEvidence::notRequested());
    // An empty set of hosts means not asked: the source is not called at all.
    EXPECT_FALSE(fake.lastMicProcessCall().has_value());

    fake.micEvidence = MicProcessEvidence::available({{kChromeID}, true});
    Request request;
    request.micProcessHosts = {kChromeID, kTeamsID};
    EXPECT_EQ(capture(request).micProcesses, fake.micEvidence);
    // Guards the dereference in the next check.
    ASSERT_TRUE(fake.lastMicProcessCall().has_value());
    EXPECT_EQ(*fake.lastMicProcessCall(),
              (FakeMeetingEvidenceSources::MicProcessCall{{kChromeID, kTeamsID},
                                                          static_cast<qint32>(QCoreApplication::applicationPid()),
                                                          ApplicationIdentifiers::kOwn.toString()}));

    // The answers that report no host pass through one by one. They are not merged into a single
    // "nothing found", so a later reader can still tell them apart.
    for (const MicProcessEvidence& evidence :
         {MicProcessEvidence::unavailable(), MicProcessEvidence::deviceBusyNoInputProcess(),
          MicProcessEvidence::available({{}, false})}) {
        fake.micEvidence = evidence;
        EXPECT_EQ(capture(request).micProcesses, evidence);
    }

    // Asked, but nothing can list them: unavailable, not "not asked".
    EXPECT_EQ(Snapshot::capture(request, fake.sources(false, false)).micProcesses, MicProcessEvidence::unavailable());
}

TEST_F(MeetingEvidenceCapture, captureIsTimedOnTheMonotonicClockFromStartToEnd) {
    clock.setMonotonicSeconds(5000.0);
    // Every read moves the fake clock on by this much. A quarter is exact in binary, so the sums
    // below carry no rounding.
    fake.secondsPerRead = 0.25;
    Request request;
    request.frontmost = true;
    request.onScreenWindows = true;
    request.allWindows = true;
    request.defaultInputInUse = true;
    request.micProcessHosts = {kChromeID};
    request.screenRecordingPreflight = true;
    const Snapshot snapshot = capture(request);
    // Six reads of a quarter second each, the windows' two scopes in one.
    EXPECT_DOUBLE_EQ(snapshot.captureDuration, 1.5);
    // The time of a capture is its end, 5000 + 1.5, and not the 5000 at which it began.
    EXPECT_DOUBLE_EQ(snapshot.capturedAt, 5001.5);
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), 5001.5);

    // With reads that take no time the clock stands still at 5001.5, and a duration of zero is a
    // valid result.
    fake.secondsPerRead = 0.0;
    const Snapshot instant = capture(Request{});
    EXPECT_DOUBLE_EQ(instant.captureDuration, 0.0);
    EXPECT_DOUBLE_EQ(instant.capturedAt, 5001.5);
}

TEST_F(MeetingEvidenceCapture, recordsWhetherItRanOffTheGuiThread) {
    // The fake's argument is its answer to whether this is the main thread, so false gives a
    // capture that was gathered off it.
    EXPECT_TRUE(Snapshot::capture(Request{}, fake.sources(false)).gatheredOffMainThread);
    EXPECT_FALSE(Snapshot::capture(Request{}, fake.sources(true)).gatheredOffMainThread);

    // Without a check of its own the capture compares threads itself.
    EXPECT_FALSE(Snapshot::capture(Request{}, fake.sources(std::nullopt)).gatheredOffMainThread);
    // Written by the worker and read only after join(), which orders the two accesses, so a plain
    // bool is enough.
    bool offMainThread = false;
    // With no check supplied the result depends on the thread that calls capture, so the call
    // itself has to be made inside the worker.
    std::thread worker([&] {
        offMainThread = Snapshot::capture(Request{}, fake.sources(std::nullopt)).gatheredOffMainThread;
    });
    worker.join();
    EXPECT_TRUE(offMainThread);
}

} // namespace
