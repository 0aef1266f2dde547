// The program's evidence capture over this machine, run by an evidence
// collector as the detector runs it: the application watcher over the real
// /proc with copies of `sleep` named as the applications, windows of the
// test's own X client on a private Xvfb under Openbox, and recorders (copies
// of pacat) on a private PulseAudio daemon. The requests are the detector's
// for its detection settings.

#include "meeting/detection/SystemMeetingEvidence.h"

#include "core/Clock.h"
#include "fakes/core/FakeClock.h"
#include "meeting/detection/KnownCommunicationApps.h"
#include "meeting/detection/MeetingEvidenceCollector.h"
#include "meeting/detection/MeetingEvidenceSnapshot.h"
#include "meeting/detection/MeetingTitleRules.h"
#include "meeting/detection/ProcApplicationWatcher.h"
#include "meeting/detection/SoundServerMicrophoneUse.h"
#include "meeting/detection/XcbMeetingWindowSource.h"
#include "platform/apps/ApplicationIdentifiers.h"
#include "platform/pulse/PulseAudioDevices.h"

#include "meeting/detection/pulsemic/MicUsePrintTo.h"
#include "support/PrintTo.h"
#include "support/PrivateOpenbox.h"
#include "support/PrivatePulseAudio.h"
#include "support/PrivateXvfb.h"
#include "support/PulseClientProcess.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/XcbActiveWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace system_meeting_evidence_test {
namespace {

const QString kChrome = u"com.google.Chrome"_s;
const QString kZoom = u"us.zoom.xos"_s;
// A display no test starts: the window reader then reads nothing.
const QString kNoDisplay = u":65000"_s;

// The detection settings a request is built from.
struct DetectionSwitches {
    bool zoom = false;
    bool teams = false;
    bool googleMeet = false;
    bool genericMicUsage = false;
    bool anyMicUsage = false;
    bool videoSites = false;
};

// The detector's request for one poll with these settings on.
MeetingEvidenceRequest detectionTargets(const DetectionSwitches& on) {
    MeetingEvidenceRequest request;
    if (on.zoom) {
        request.zoomProcesses = MeetingEvidenceRequest::ZoomProcessCheck::ifZoomRunning;
        request.zoomBundleIDs = {kZoom, u"us.zoom.videomeeting"_s};
    }
    if (on.teams)
        request.onScreenWindowsIfRunning += {u"com.microsoft.teams2"_s, u"com.microsoft.teams"_s};
    if (on.googleMeet) {
        request.browserNames = true;
        request.onScreenWindowsIfRunning += KnownCommunicationApps::browserBundleIdentifiers();
        // Google Meet's session key with no earlier detection.
        request.onScreenWindowsIfRunning.insert(kChrome);
    }
    if (on.genericMicUsage || on.anyMicUsage) {
        request.defaultInputInUse = true;
        request.frontmost = true;
        request.onScreenWindows = request.onScreenWindows || on.genericMicUsage;
    }
    if (on.videoSites) {
        request.frontmost = true;
        request.onScreenWindows = true;
    }
    return request;
}

// The microphone fallback's part of a request, for Google Meet and Teams,
// once titles were found readable and a meeting has been recorded before.
void addMicFallbackHosts(MeetingEvidenceRequest& request) {
    request.micProcessHosts = KnownCommunicationApps::browserBundleIdentifiers();
    request.micProcessHosts += {u"com.microsoft.teams2"_s, u"com.microsoft.teams"_s};
    request.browserNames = true;
}

// A sound server that cannot be reached, for tests that record nothing.
class NoSoundServer final : public AudioDevices {
public:
    AudioDeviceSnapshot snapshot() const override { return {}; }
};

// Tells on which thread it was destroyed.
class ReleaseNotingDevices final : public AudioDevices {
public:
    explicit ReleaseNotingDevices(std::atomic<QThread*>& releasedOn) : m_releasedOn(releasedOn) {}
    ~ReleaseNotingDevices() override { m_releasedOn = QThread::currentThread(); }
    AudioDeviceSnapshot snapshot() const override { return {}; }

private:
    std::atomic<QThread*>& m_releasedOn;
};

const AudioDeviceInfo* sourceNamed(const AudioDeviceSnapshot& snapshot, const QString& serverName) {
    const auto found = std::ranges::find_if(snapshot.sources, [&](const AudioDeviceInfo& source) {
        return source.serverName == serverName;
    });
    return found == snapshot.sources.end() ? nullptr : &*found;
}

const MeetingEvidenceSnapshot::Window* windowTitled(const MeetingEvidenceSnapshot& snapshot, const QString& title) {
    const auto found = std::ranges::find_if(snapshot.onScreenWindows, [&](const MeetingEvidenceSnapshot::Window& w) {
        return w.title == title;
    });
    return found == snapshot.onScreenWindows.end() ? nullptr : &*found;
}

class SystemMeetingEvidenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"sleep"_s);
        ASSERT_TRUE(QDir().mkpath(m_dir.file(u"bin"_s)));
        ASSERT_TRUE(QDir().mkpath(m_dir.file(u"data/applications"_s)));
        // Only this test's desktop entries name anything.
        m_watcher = std::make_unique<ProcApplicationWatcher>(m_clock, QStringList {m_dir.file(u"data"_s)});
    }

    void TearDown() override {
        for (const std::unique_ptr<QProcess>& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kHangBoundMs);
            }
        }
    }

    // A unique name per test run, so that another test's processes on this
    // machine never stand in for this one's.
    static QString uniqueName(const QString& stem) { return u"%1-%2"_s.arg(stem).arg(::getpid()); }

    void writeDesktopEntry(const QString& id, const QString& name, const QString& executable) {
        QFile file(m_dir.file(u"data/applications/%1.desktop"_s.arg(id)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(u"[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %U\n"_s.arg(name, executable).toUtf8());
    }

    // A copy of the program under that file name, in the test's folder.
    QString copyOf(const QString& program, const QString& name) {
        const QString copy = m_dir.file(u"bin/"_s + name);
        if (!QFileInfo::exists(copy)) {
            EXPECT_TRUE(QFile::copy(QStandardPaths::findExecutable(program), copy)) << name.toStdString();
            EXPECT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
        }
        return copy;
    }

    QProcess& start(const QString& program, const QString& name, const QStringList& arguments,
                    const std::optional<QProcessEnvironment>& environment = std::nullopt) {
        auto process = std::make_unique<QProcess>();
        if (environment)
            process->setProcessEnvironment(*environment);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(copyOf(program, name), arguments);
        EXPECT_TRUE(process->waitForStarted(kHangBoundMs)) << name.toStdString();
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    // A copy of `sleep` running under that executable name; its pid.
    quint32 startApplication(const QString& name) {
        return static_cast<quint32>(start(u"sleep"_s, name, {u"600"_s}).processId());
    }

    // Kills and reaps it, so that /proc no longer lists it.
    static void stop(QProcess& process) {
        process.kill();
        ASSERT_TRUE(process.waitForFinished(kHangBoundMs));
    }

    void poll() { runTask(m_watcher->pollNow()); }

    // Xvfb with Openbox, and the test's client of it.
    void startDisplay() {
        m_server = std::make_unique<PrivateXvfb>();
        m_windowManager = std::make_unique<PrivateOpenbox>(m_server->display());
        ASSERT_TRUE(m_windowManager->isReady());
        m_client = std::make_unique<XcbActiveWindows>(m_server->display());
    }

    // A mapped top-level window of the process, with its class and title.
    xcb_window_t window(quint32 pid, const QByteArray& wmClass, const QString& title) {
        const xcb_window_t made = m_client->create(pid);
        m_client->setClass(made, wmClass.toLower(), wmClass);
        m_client->setText(made, "_NET_WM_NAME", "UTF8_STRING", title.toUtf8());
        m_client->map(made);
        return made;
    }

    void activate(xcb_window_t window) {
        m_client->sendToWindowManager(window, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, XCB_WINDOW_NONE});
    }

    // A private daemon whose default source is the null source "mic".
    void startSoundServer() {
        m_daemon.emplace(QStringList {u"module-null-sink sink_name=speakers"_s,
                                      u"module-null-source source_name=mic"_s});
        m_daemon->pactl({u"set-default-source"_s, u"mic"_s});
        m_devices = std::make_shared<PulseAudioDevices>(m_daemon->server());
        ASSERT_TRUE(spinUntil([&] {
            const AudioDeviceSnapshot s = m_devices->snapshot();
            const AudioDeviceInfo* mic = sourceNamed(s, u"mic"_s);
            return s.reachable && mic && s.defaultInputId() == mic->id && mic->state != AudioDeviceState::unknown;
        })) << "the client did not see the private daemon";
    }

    // A copy of pacat under that executable name, recording the default
    // source until the test ends or stops it.
    QProcess& startRecorder(const QString& name) {
        return start(u"pacat"_s, name, {u"--record"_s, u"--raw"_s, u"--server="_s + m_daemon->server()},
                     pulseClientEnvironment(*m_daemon));
    }

    // The daemon lists the process's stream on "mic", uncorked, and "mic" runs.
    bool recordsFromMic(const QProcess& recorder) const {
        const AudioDeviceSnapshot s = m_devices->snapshot();
        const AudioDeviceInfo* mic = sourceNamed(s, u"mic"_s);
        return mic && mic->state == AudioDeviceState::running &&
               std::ranges::any_of(s.sourceOutputs, [&](const AudioSourceOutputInfo& output) {
                   return output.sourceId == mic->id && !output.corked &&
                          output.processID == static_cast<qint32>(recorder.processId());
               });
    }

    bool micIsIdle() const {
        const AudioDeviceSnapshot s = m_devices->snapshot();
        const AudioDeviceInfo* mic = sourceNamed(s, u"mic"_s);
        return mic && s.sourceOutputs.empty() &&
               (mic->state == AudioDeviceState::idle || mic->state == AudioDeviceState::suspended);
    }

    // The program's capture over the rigs this test started (a display and
    // a sound server that are not there for the others).
    MeetingEvidenceCollector::Capture systemCapture(
        qint32 ownProcessID = static_cast<qint32>(QCoreApplication::applicationPid()),
        const QString& ownBundleIdentifier = ApplicationIdentifiers::kOwn.toString()) {
        auto windows = std::make_shared<XcbMeetingWindowSource>(
            m_server ? m_server->display() : kNoDisplay, false,
            SystemMeetingEvidence::processNaming(*m_watcher, ownProcessID, ownBundleIdentifier));
        std::shared_ptr<const AudioDevices> devices = m_devices;
        if (!devices)
            devices = std::make_shared<NoSoundServer>();
        return SystemMeetingEvidence::capture(*m_watcher, std::move(windows),
                                              std::make_shared<SoundServerMicrophoneUse>(std::move(devices)),
                                              ownProcessID, ownBundleIdentifier);
    }

    // One capture through the collector, as a poll makes it.
    MeetingEvidenceSnapshot collect(const MeetingEvidenceCollector::Capture& capture,
                                    const MeetingEvidenceRequest& request) {
        const std::optional<MeetingEvidenceSnapshot> snapshot = runTask(m_collector.collect(request, 15.0, capture));
        if (!snapshot)
            throw std::runtime_error("the evidence capture gave no snapshot");
        return *snapshot;
    }

    // Captures until the snapshot shows what the test waits for (a window
    // the window manager has yet to list, a title it has yet to read).
    MeetingEvidenceSnapshot collectUntil(const MeetingEvidenceCollector::Capture& capture,
                                         const MeetingEvidenceRequest& request,
                                         const std::function<bool(const MeetingEvidenceSnapshot&)>& done) {
        MeetingEvidenceSnapshot snapshot;
        const bool shown = spinUntil([&] {
            snapshot = collect(capture, request);
            return done(snapshot);
        });
        EXPECT_TRUE(shown) << "the capture never showed what the test waited for";
        return snapshot;
    }

    TempDir m_dir;
    FakeClock m_clock;
    std::unique_ptr<ProcApplicationWatcher> m_watcher;
    MeetingEvidenceCollector m_collector {SystemClock::shared(), QtTimerSource::shared()};
    std::vector<std::unique_ptr<QProcess>> m_processes;
    std::unique_ptr<PrivateXvfb> m_server;
    std::unique_ptr<PrivateOpenbox> m_windowManager;
    std::unique_ptr<XcbActiveWindows> m_client;
    std::optional<PrivatePulseAudio> m_daemon;
    std::shared_ptr<PulseAudioDevices> m_devices;
};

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
    EXPECT_EQ(during.zoomMeetingProcessNames.count(helperName), 1) << during.zoomMeetingProcessNames.join(u", ").toStdString();
    EXPECT_TRUE(std::ranges::all_of(during.zoomMeetingProcessNames, KnownCommunicationApps::namesZoomMeetingProcess));

    ASSERT_NO_FATAL_FAILURE(stop(helper));
    poll();
    const MeetingEvidenceSnapshot after = collect(capture, request);
    EXPECT_TRUE(after.runningBundleIDs.contains(kZoom));
    EXPECT_FALSE(after.zoomMeetingProcessNames.contains(helperName)) << after.zoomMeetingProcessNames.join(u", ").toStdString();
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
