#pragma once

// The rigs of the program's evidence capture on this machine: the
// application watcher over the real /proc with copies of `sleep` named as
// the applications, windows of the test's own X client on a private Xvfb
// under Openbox, and recorders (copies of pacat) on a private PulseAudio
// daemon. A test starts the rigs it needs; the capture reads nothing of
// the others. The requests are the detector's for its detection settings.

#include "meeting/detection/SystemMeetingEvidence.h"

#include "core/Clock.h"
#include "fakes/core/FakeClock.h"
#include "meeting/detection/KnownCommunicationApps.h"
#include "meeting/detection/MeetingEvidenceCollector.h"
#include "meeting/detection/MeetingEvidenceSnapshot.h"
#include "meeting/detection/ProcApplicationWatcher.h"
#include "meeting/detection/SoundServerMicrophoneUse.h"
#include "meeting/detection/XcbMeetingWindowSource.h"
#include "platform/apps/ApplicationIdentifiers.h"
#include "platform/pulse/PulseAudioDevices.h"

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

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace system_meeting_evidence_test {

using namespace Qt::Literals::StringLiterals;

inline const QString kChrome = u"com.google.Chrome"_s;
inline const QString kZoom = u"us.zoom.xos"_s;
// A display no test starts: the window reader then reads nothing.
inline const QString kNoDisplay = u":65000"_s;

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
inline MeetingEvidenceRequest detectionTargets(const DetectionSwitches& on) {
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
inline void addMicFallbackHosts(MeetingEvidenceRequest& request) {
    request.micProcessHosts = KnownCommunicationApps::browserBundleIdentifiers();
    request.micProcessHosts += {u"com.microsoft.teams2"_s, u"com.microsoft.teams"_s};
    request.browserNames = true;
}

// A sound server that cannot be reached, for tests that record nothing.
class NoSoundServer final : public AudioDevices {
public:
    AudioDeviceSnapshot snapshot() const override { return {}; }
};

inline const AudioDeviceInfo* sourceNamed(const AudioDeviceSnapshot& snapshot, const QString& serverName) {
    const auto found = std::ranges::find_if(snapshot.sources, [&](const AudioDeviceInfo& source) {
        return source.serverName == serverName;
    });
    return found == snapshot.sources.end() ? nullptr : &*found;
}

class SystemEvidenceRig : public ::testing::Test {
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

} // namespace system_meeting_evidence_test
