// The program's evidence capture over this machine, run by an evidence
// collector as the detector runs it, with the detector's requests: a Meet
// tab, a Teams call and its end, Zoom's meeting helper, Chrome on the
// microphone, the naming of windows, and a capture that outlives its
// watcher.

#include "meeting/detection/SystemMeetingEvidence.h"

#include "meeting/detection/MeetingTitleRules.h"

#include "SystemEvidenceRig.h"
#include "meeting/detection/pulsemic/MicUsePrintTo.h"
#include "support/PrintTo.h"

#include <QThread>

#include <atomic>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace system_meeting_evidence_test {
namespace {

// Tells on which thread it was destroyed.
class ReleaseNotingDevices final : public AudioDevices {
public:
    explicit ReleaseNotingDevices(std::atomic<QThread*>& releasedOn) : m_releasedOn(releasedOn) {}
    ~ReleaseNotingDevices() override { m_releasedOn = QThread::currentThread(); }
    AudioDeviceSnapshot snapshot() const override { return {}; }

private:
    std::atomic<QThread*>& m_releasedOn;
};

const MeetingEvidenceSnapshot::Window* windowTitled(const MeetingEvidenceSnapshot& snapshot, const QString& title) {
    const auto found = std::ranges::find_if(snapshot.onScreenWindows, [&](const MeetingEvidenceSnapshot::Window& w) {
        return w.title == title;
    });
    return found == snapshot.onScreenWindows.end() ? nullptr : &*found;
}

class SystemMeetingEvidenceTest : public SystemEvidenceRig {};

// A Meet call in a tab of a running Chrome: the on-screen window's owner is
// the name Chrome runs under, which finds the browser among the running
// ones, and its title is a Meet call.
TEST_F(SystemMeetingEvidenceTest, aMeetTabInARunningChromeIsAMeetingWindowOfThatBrowser) {
    REQUIRE_TOOLS(u"Xvfb"_s, u"openbox"_s);
    ASSERT_NO_FATAL_FAILURE(startDisplay());
    ASSERT_NO_FATAL_FAILURE(writeDesktopEntry(u"google-chrome"_s, u"Google Chrome"_s, u"chrome"_s));
    const quint32 chrome = startApplication(u"chrome"_s);
    poll();
    const QString title = u"Meet - abc-defg-hij - Google Chrome"_s;
    window(chrome, "Google-chrome", title);

    const MeetingEvidenceCollector::Capture capture = systemCapture();
    const MeetingEvidenceSnapshot snapshot =
        collectUntil(capture, detectionTargets({.googleMeet = true}),
                     [&](const MeetingEvidenceSnapshot& s) { return windowTitled(s, title) != nullptr; });
    EXPECT_TRUE(snapshot.gatheredOffMainThread);
    EXPECT_EQ(snapshot.runningBrowserNamesByBundleIdentifier.value(kChrome), u"Google Chrome"_s);
    const MeetingEvidenceSnapshot::Window* meet = windowTitled(snapshot, title);
    ASSERT_NE(meet, nullptr);
    EXPECT_EQ(meet->ownerName, u"Google Chrome"_s) << "named by its desktop entry, as the watcher names Chrome";
    EXPECT_EQ(KnownCommunicationApps::browserBundleIdentifier(meet->ownerName,
                                                             snapshot.runningBrowserNamesByBundleIdentifier),
              kChrome);
    EXPECT_TRUE(MeetingTitleRules::titleIndicatesMeeting(meet->title, MeetingApp::googleMeet));
    ASSERT_TRUE(snapshot.onScreenWindowCounts);
    EXPECT_EQ(snapshot.onScreenWindowCounts->browserWindows, 1);
    EXPECT_EQ(snapshot.onScreenWindowCounts->untitledBrowserWindows, 0);
}

// A Teams call window is an active meeting; once Teams retitles it as
// ended, the same window is the end of that meeting.
TEST_F(SystemMeetingEvidenceTest, aTeamsCallWindowIsActiveAndEndedOnceRetitled) {
    REQUIRE_TOOLS(u"Xvfb"_s, u"openbox"_s);
    ASSERT_NO_FATAL_FAILURE(startDisplay());
    const quint32 teams = startApplication(u"teams"_s);
    poll();
    const xcb_window_t call = window(teams, "Teams", u"Call with Ana | Microsoft Teams"_s);

    const MeetingEvidenceCollector::Capture capture = systemCapture();
    const MeetingEvidenceRequest request = detectionTargets({.teams = true});
    const MeetingEvidenceSnapshot during = collectUntil(capture, request, [](const MeetingEvidenceSnapshot& s) {
        return !s.onScreenWindows.empty();
    });
    EXPECT_TRUE(during.runningBundleIDs.contains(u"com.microsoft.teams"_s));
    EXPECT_EQ(during.onScreenWindows,
              (std::vector<MeetingEvidenceSnapshot::Window> {{u"teams"_s, u"Call with Ana | Microsoft Teams"_s}}));
    EXPECT_EQ(MeetingTitleRules::teamsMeetingEvidence(during.onScreenWindows),
              TeamsMeetingWindowEvidence::activeMeeting);

    m_client->setText(call, "_NET_WM_NAME", "UTF8_STRING", "Meeting ended | Microsoft Teams");
    const MeetingEvidenceSnapshot after = collect(capture, request);
    EXPECT_EQ(after.onScreenWindows,
              (std::vector<MeetingEvidenceSnapshot::Window> {{u"teams"_s, u"Meeting ended | Microsoft Teams"_s}}));
    EXPECT_EQ(MeetingTitleRules::teamsMeetingEvidence(after.onScreenWindows),
              TeamsMeetingWindowEvidence::endedMeeting);
}

// Zoom's meeting helper beside a running Zoom marks a meeting while it
// runs, and nothing once it has gone. The helper's name is made unique,
// still holding "CptHost", since other tests of this machine run helpers of
// that very name.
TEST_F(SystemMeetingEvidenceTest, zoomsMeetingHelperMarksAMeetingOnlyWhileItRuns) {
    const QString helperName = u"CptHost-"_s + QString::number(::getpid());
    startApplication(u"zoom"_s);
    QProcess& helper = start(u"sleep"_s, helperName, {u"600"_s});
    poll();

    const MeetingEvidenceCollector::Capture capture = systemCapture();
    const MeetingEvidenceRequest request = detectionTargets({.zoom = true});
    const MeetingEvidenceSnapshot during = collect(capture, request);
    EXPECT_TRUE(during.runningBundleIDs.contains(kZoom));
    EXPECT_EQ(during.zoomMeetingProcessNames.count(helperName), 1)
        << during.zoomMeetingProcessNames.join(u", ").toStdString();
    EXPECT_TRUE(std::ranges::all_of(during.zoomMeetingProcessNames, KnownCommunicationApps::namesZoomMeetingProcess));

    ASSERT_NO_FATAL_FAILURE(stop(helper));
    poll();
    const MeetingEvidenceSnapshot after = collect(capture, request);
    EXPECT_TRUE(after.runningBundleIDs.contains(kZoom));
    EXPECT_FALSE(after.zoomMeetingProcessNames.contains(helperName))
        << after.zoomMeetingProcessNames.join(u", ").toStdString();
}

// A Chrome recording the default source holds the microphone and keeps the
// default input busy; once it stops, nothing does. A recorder whose process
// the capture was told is its own is never a host.
TEST_F(SystemMeetingEvidenceTest, aChromeRecordingTheDefaultSourceHoldsTheMicrophoneUntilItStops) {
    REQUIRE_TOOLS(u"pulseaudio"_s, u"pactl"_s, u"pacat"_s);
    ASSERT_NO_FATAL_FAILURE(startSoundServer());
    MeetingEvidenceRequest request = detectionTargets({.googleMeet = true, .genericMicUsage = true});
    addMicFallbackHosts(request);
    const MeetingEvidenceCollector::Capture capture = systemCapture();

    QProcess& chrome = startRecorder(u"chrome"_s);
    ASSERT_TRUE(spinUntil([&] { return recordsFromMic(chrome); }));
    const MeetingEvidenceSnapshot recording = collect(capture, request);
    EXPECT_EQ(recording.micProcesses, MicProcessEvidence::available({{kChrome}, true}));
    EXPECT_EQ(recording.defaultInputInUse, true);

    const MeetingEvidenceCollector::Capture asTheRecorder = systemCapture(static_cast<qint32>(chrome.processId()));
    EXPECT_EQ(collect(asTheRecorder, request).micProcesses, MicProcessEvidence::available({{}, true}));

    ASSERT_NO_FATAL_FAILURE(stop(chrome));
    ASSERT_TRUE(spinUntil([&] { return micIsIdle(); }));
    const MeetingEvidenceSnapshot after = collect(capture, request);
    EXPECT_EQ(after.micProcesses, MicProcessEvidence::available({{}, false}));
    EXPECT_EQ(after.defaultInputInUse, false);
}

// Windows and the frontmost application are named as the watcher names
// applications, so the frontmost name finds its windows and its identifier
// is a running one. An executable the watcher has not seen yet keeps its
// file name and no identifier until the next poll; this process's own
// window is the identifier the capture was given.
TEST_F(SystemMeetingEvidenceTest, windowsAreNamedAsTheWatcherNamesTheirApplications) {
    REQUIRE_TOOLS(u"Xvfb"_s, u"openbox"_s);
    ASSERT_NO_FATAL_FAILURE(startDisplay());
    const QString tool = uniqueName(u"sysevidence-conference"_s);
    const QString toolID = uniqueName(u"org.example.Conference"_s);
    const QString late = uniqueName(u"sysevidence-late"_s);
    const QString lateID = uniqueName(u"org.example.Late"_s);
    ASSERT_NO_FATAL_FAILURE(writeDesktopEntry(toolID, u"Conference Tool"_s, tool));
    ASSERT_NO_FATAL_FAILURE(writeDesktopEntry(lateID, u"Late Tool"_s, late));
    const quint32 toolPid = startApplication(tool);
    poll();
    const quint32 latePid = startApplication(late);
    const QString ownID = u"org.example.ThisProgram"_s;
    const MeetingEvidenceCollector::Capture capture =
        systemCapture(static_cast<qint32>(QCoreApplication::applicationPid()), ownID);
    MeetingEvidenceRequest request;
    request.frontmost = true;
    request.onScreenWindows = true;
    const auto frontmostIs = [](const QString& name) {
        return [name](const MeetingEvidenceSnapshot& s) { return s.frontmostLocalizedName == name; };
    };

    activate(window(toolPid, "Conference", u"Quarterly review"_s));
    const MeetingEvidenceSnapshot conference = collectUntil(capture, request, frontmostIs(u"Conference Tool"_s));
    EXPECT_EQ(conference.frontmostBundleID, toolID);
    EXPECT_TRUE(conference.runningBundleIDs.contains(toolID));
    EXPECT_EQ(MeetingTitleRules::windowTitles(conference.onScreenWindows, u"Conference Tool"_s),
              QStringList {u"Quarterly review"_s});

    const xcb_window_t lateWindow = window(latePid, "Late", u"Started after the poll"_s);
    activate(lateWindow);
    const MeetingEvidenceSnapshot beforePoll = collectUntil(capture, request, frontmostIs(late));
    EXPECT_EQ(beforePoll.frontmostBundleID, std::nullopt);
    poll();
    const MeetingEvidenceSnapshot afterPoll = collect(capture, request);
    EXPECT_EQ(afterPoll.frontmostLocalizedName, u"Late Tool"_s);
    EXPECT_EQ(afterPoll.frontmostBundleID, lateID);
    EXPECT_EQ(MeetingTitleRules::windowTitles(afterPoll.onScreenWindows, u"Late Tool"_s),
              QStringList {u"Started after the poll"_s});

    activate(window(static_cast<quint32>(QCoreApplication::applicationPid()), "Murmurscribe", u"Own"_s));
    const MeetingEvidenceSnapshot own = collectUntil(capture, request, [&](const MeetingEvidenceSnapshot& s) {
        return s.frontmostBundleID == ownID;
    });
    EXPECT_TRUE(own.hasFrontmostApplication);
}

// A capture the collector gave up on runs on after the composition root
// has gone: it reads the watcher's last poll without the watcher, and the
// last share of its sources, dropped on the worker, is released on the
// thread that built the capture.
TEST_F(SystemMeetingEvidenceTest, outlivesTheWatcherAndReleasesItsSourcesOnItsOwnThread) {
    startApplication(u"zoom"_s);
    poll();
    std::atomic<QThread*> releasedOn {nullptr};
    MeetingEvidenceCollector::Capture capture = SystemMeetingEvidence::capture(
        *m_watcher, std::make_shared<XcbMeetingWindowSource>(kNoDisplay, false),
        std::make_shared<SoundServerMicrophoneUse>(std::make_shared<ReleaseNotingDevices>(releasedOn)),
        static_cast<qint32>(QCoreApplication::applicationPid()), ApplicationIdentifiers::kOwn.toString());
    m_watcher.reset();

    std::optional<MeetingEvidenceSnapshot> snapshot;
    std::thread worker([&snapshot, last = std::move(capture)]() mutable {
        snapshot = last(detectionTargets({.zoom = true, .anyMicUsage = true}));
        last = nullptr;
    });
    worker.join();
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->gatheredOffMainThread);
    EXPECT_TRUE(snapshot->runningBundleIDs.contains(kZoom));
    EXPECT_EQ(snapshot->defaultInputInUse, std::nullopt);
    EXPECT_EQ(releasedOn.load(), nullptr) << "released on the worker";

    ASSERT_TRUE(spinUntil([&] { return releasedOn.load() != nullptr; }));
    EXPECT_EQ(releasedOn.load(), QThread::currentThread());
}

} // namespace
} // namespace system_meeting_evidence_test
