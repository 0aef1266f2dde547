// The program's whole meeting evidence capture over this machine, with
// every part of a request on and every host watched: the application
// watcher's last poll of the real /proc (the machine's own desktop entries),
// 100 client windows of ten `sleep` copies named as applications on a
// private X server under Openbox (without it where Openbox is missing), a
// fifth of them iconified and one of them active, and 20 record streams of
// pacat copies, some named as hosts, on a private PulseAudio daemon's
// default source. Prints the worst and the median capture over the rounds
// against the goal of a worst under 40 ms, 2 % of the detector's 2-second
// poll, and beside it the worst capture's CPU time, the capture thread's
// and the X server's that answered it: on a loaded machine a worst many
// times the median, with CPU times like the median's, is time spent
// waiting for a CPU, not work.
// Arguments: the captures (500), the windows (100), the record streams (20).

#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "CpuTimes.h"
#include "core/Clock.h"
#include "meeting/detection/KnownCommunicationApps.h"
#include "meeting/detection/MeetingEvidenceSnapshot.h"
#include "meeting/detection/ProcApplicationWatcher.h"
#include "meeting/detection/SoundServerMicrophoneUse.h"
#include "meeting/detection/SystemMeetingEvidence.h"
#include "meeting/detection/XcbMeetingWindowSource.h"
#include "platform/apps/ApplicationIdentifiers.h"
#include "platform/pulse/PulseAudioDevices.h"

#include "BenchWindowDesktop.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulseClientProcess.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the event loop until `done` holds or a minute has passed.
bool settle(const std::function<bool()>& done) {
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

size_t runningStreams(const AudioDeviceSnapshot& snapshot) {
    return size_t(std::count_if(snapshot.sourceOutputs.begin(), snapshot.sourceOutputs.end(),
                                [&](const AudioSourceOutputInfo& output) {
                                    const AudioDeviceInfo* source = snapshot.source(output.sourceId);
                                    return !output.corked && source && source->state == AudioDeviceState::running;
                                }));
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const int captures = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::sized(500, 2);
    const int windowCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : bench::sized(100, 5);
    const int streamCount = argc > 3 ? std::max(1, std::atoi(argv[3])) : bench::sized(20, 2);
    for (const QString& tool : {u"Xvfb"_s, u"pulseaudio"_s, u"pacat"_s, u"sleep"_s}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            std::fprintf(stderr, "%s is needed\n", qPrintable(tool));
            return 1;
        }
    }

    BenchWindowDesktop desktop;
    if (!desktop.startProcesses())
        return 1;
    // A Zoom meeting helper, so that the Zoom check has a name to find.
    NamedSleep zoomHelper(u"CptHost"_s);

    XcbActiveWindows client(desktop.server.display());
    desktop.createWindows(client, windowCount, false, true);
    PrivateXvfb& server = desktop.server;
    const bool managed = desktop.managed;

    PrivatePulseAudio daemon(
        {u"module-null-sink sink_name=speakers"_s, u"module-null-source source_name=mic"_s});
    daemon.pactl({u"set-default-source"_s, u"mic"_s});
    auto devices = std::make_shared<PulseAudioDevices>(daemon.server());
    // Hosts, a helper that maps to nothing (traced up its parents) and
    // programs that are no host.
    const QString recorderNames[] = {u"chrome"_s, u"teams"_s, u"firefox"_s, u"pacat"_s, u"arecord-helper"_s};
    TempDir bin;
    std::vector<std::unique_ptr<QProcess>> recorders;
    for (int i = 0; i < streamCount; ++i) {
        const QString copy = bin.file(recorderNames[size_t(i) % std::size(recorderNames)]);
        if (!QFile::exists(copy)) {
            QFile::copy(QStandardPaths::findExecutable(u"pacat"_s), copy);
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
        }
        auto recorder = std::make_unique<QProcess>();
        recorder->setProcessEnvironment(pulseClientEnvironment(daemon));
        recorder->setStandardOutputFile(QProcess::nullDevice());
        recorder->start(copy, {u"--record"_s, u"--raw"_s, u"--server="_s + daemon.server()});
        if (!recorder->waitForStarted(60000)) {
            std::fprintf(stderr, "a recorder did not start\n");
            return 1;
        }
        recorders.push_back(std::move(recorder));
    }

    ProcApplicationWatcher watcher(QtTimerSource::shared());
    QCoro::waitFor(watcher.pollNow());
    const qint32 ownPid = static_cast<qint32>(QCoreApplication::applicationPid());
    const QString ownID = ApplicationIdentifiers::kOwn.toString();
    auto windowSource = std::make_shared<XcbMeetingWindowSource>(
        server.display(), false, SystemMeetingEvidence::processNaming(watcher, ownPid, ownID));
    const MeetingEvidenceCollector::Capture capture = SystemMeetingEvidence::capture(
        watcher, windowSource, std::make_shared<SoundServerMicrophoneUse>(devices), ownPid, ownID);

    const bool ready = settle([&] {
        return windowSource->windowList(MeetingWindowScope::all).size() >= size_t(windowCount) &&
               runningStreams(devices->snapshot()) >= size_t(streamCount);
    });
    if (!ready)
        std::fprintf(stderr, "not every window or stream showed within a minute; timing what there is\n");

    MeetingEvidenceRequest request;
    request.zoomProcesses = MeetingEvidenceRequest::ZoomProcessCheck::always;
    request.zoomBundleIDs = {u"us.zoom.xos"_s, u"us.zoom.videomeeting"_s};
    request.browserNames = true;
    request.frontmost = true;
    request.onScreenWindows = true;
    request.onScreenWindowsIfRunning = KnownCommunicationApps::browserBundleIdentifiers();
    request.onScreenWindowsIfRunning += {u"com.microsoft.teams2"_s, u"com.microsoft.teams"_s};
    request.allWindows = true;
    request.defaultInputInUse = true;
    request.micProcessHosts = request.onScreenWindowsIfRunning;
    for (auto it = KnownCommunicationApps::callAppNames().cbegin(); it != KnownCommunicationApps::callAppNames().cend();
         ++it)
        request.micProcessHosts.insert(it.key());
    request.screenRecordingPreflight = true;

    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds;
    const bench::ProcessCpuClock serverCpu(pid_t(server.processId()));
    MeetingEvidenceSnapshot last;
    // The first capture warms the caches; it is not counted.
    for (int round = 0; round <= captures; ++round) {
        const double cpuBefore = bench::threadCpuMilliseconds() + serverCpu.milliseconds();
        QElapsedTimer timer;
        timer.start();
        last = capture(request);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        const double cpu = bench::threadCpuMilliseconds() + serverCpu.milliseconds() - cpuBefore;
        if (round > 0) {
            milliseconds.push_back(elapsed);
            cpuMilliseconds.push_back(cpu);
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::sort(cpuMilliseconds.begin(), cpuMilliseconds.end());

    QStringList hosts(last.micProcesses.snapshot.hostsRunningInput.cbegin(),
                      last.micProcesses.snapshot.hostsRunningInput.cend());
    hosts.sort();
    std::printf("window manager: %s\n", managed ? "openbox" : "none (the bench keeps the client list)");
    std::printf("running applications: %zu, zoom meeting processes: %lld\n", watcher.runningApplications().size(),
                static_cast<long long>(last.zoomMeetingProcessNames.size()));
    std::printf("windows: %zu listed, %zu on screen, frontmost %s\n", last.allWindows.size(),
                last.onScreenWindows.size(), qPrintable(last.frontmostLocalizedName.value_or(u"none"_s)));
    std::printf("record streams running: %zu, default input in use: %s, hosts on the microphone: %s\n",
                runningStreams(devices->snapshot()),
                last.defaultInputInUse ? (*last.defaultInputInUse ? "yes" : "no") : "unknown",
                qPrintable(hosts.join(u", ")));
    std::printf("captures: %d, worst %.2f ms, p95 %.2f ms, median %.2f ms; CPU time (the capture's thread and %s) "
                "worst %.2f ms, median %.2f ms\n",
                captures, milliseconds.back(), milliseconds[milliseconds.size() * 95 / 100],
                milliseconds[milliseconds.size() / 2],
                serverCpu.valid() ? "the X server" : "not the X server, whose clock could not be read",
                cpuMilliseconds.back(), cpuMilliseconds[cpuMilliseconds.size() / 2]);
    bool met = bench::reportGoal({"worst capture", 40.0, "ms"}, milliseconds.back());
    met &= bench::reportGoal({"worst capture's CPU time", 40.0, "ms"}, cpuMilliseconds.back());
    // Every window was read into its scope, whatever the timing.
    const bool complete = !ready || (last.allWindows.size() == size_t(windowCount) &&
                                     last.onScreenWindows.size() <= last.allWindows.size());
    if (!complete)
        std::printf("MISSED: %zu windows listed, %d made\n", last.allWindows.size(), windowCount);

    for (const std::unique_ptr<QProcess>& recorder : recorders) {
        recorder->kill();
        recorder->waitForFinished(60000);
    }
    return complete && bench::timedGoalHolds(met) ? 0 : 1;
}
