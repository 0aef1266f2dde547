// The window part of a meeting evidence capture on a private X server under
// Openbox (without it where Openbox is missing): 100 client windows of ten
// `sleep` copies named as applications, each with a title, a class and a
// process id, a fifth of them iconified. One capture reads the on-screen
// list with its counts, the list of all windows, the frontmost application
// and whether titles are readable, as a poll and the Teams end check ask
// together. Prints the worst and the median capture over the rounds; the
// goal is a share of the 40 ms a whole capture may take: the worst at most
// half of it, since /proc and the sound server take the rest.
// Arguments: the windows (100), the captures (200).

#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "core/Clock.h"
#include "meeting/detection/KnownCommunicationApps.h"
#include "meeting/detection/MeetingEvidenceSnapshot.h"
#include "meeting/detection/MeetingEvidenceSources.h"
#include "meeting/detection/XcbMeetingWindowSource.h"

#include "BenchWindowDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

class BenchApplications final : public MeetingApplicationSource {
public:
    std::vector<MeetingEvidenceApplication> applications;
    std::vector<MeetingEvidenceApplication> runningApplications() const override { return applications; }
};

class BenchInputDevice final : public MeetingInputDeviceSource {
public:
    std::optional<bool> defaultInputDeviceInUse() const override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const int windowCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::sized(100, 5);
    const int captures = argc > 2 ? std::max(1, std::atoi(argv[2])) : bench::sized(200, 2);
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty()) {
        std::fprintf(stderr, "Xvfb is needed\n");
        return 1;
    }

    BenchWindowDesktop desktop;
    if (!desktop.startProcesses())
        return 1;
    BenchApplications applications;
    for (size_t i = 0; i < desktop.processes.size(); ++i) {
        const QString& name = desktop.names[i];
        applications.applications.push_back(
            {qint32(desktop.processes[i]->pid()), KnownCommunicationApps::applicationIDForExecutable(name), name});
    }

    XcbActiveWindows client(desktop.server.display());
    desktop.createWindows(client, windowCount, true, false);
    PrivateXvfb& server = desktop.server;
    const bool managed = desktop.managed;

    XcbMeetingWindowSource source(server.display(), false);
    // Openbox takes the windows on one by one.
    QElapsedTimer settling;
    settling.start();
    while (source.windowList(MeetingWindowScope::all).size() < size_t(windowCount) && settling.elapsed() < 30000)
        QCoreApplication::processEvents();
    const size_t listed = source.windowList(MeetingWindowScope::all).size();

    BenchInputDevice input;
    const MeetingEvidenceSources sources {applications, source, source, input, {}, SystemClock::shared(), {}};
    MeetingEvidenceRequest request;
    request.browserNames = true;
    request.frontmost = true;
    request.onScreenWindows = true;
    request.allWindows = true;
    request.screenRecordingPreflight = true;

    std::vector<double> milliseconds;
    size_t onScreen = 0;
    // The first capture warms the caches; it is not counted.
    for (int round = 0; round <= captures; ++round) {
        QElapsedTimer timer;
        timer.start();
        const MeetingEvidenceSnapshot snapshot = MeetingEvidenceSnapshot::capture(request, sources);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        onScreen = snapshot.onScreenWindows.size();
        if (round > 0)
            milliseconds.push_back(elapsed);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("window manager: %s\n", managed ? "openbox" : "none (the bench keeps the client list)");
    std::printf("windows: %zu listed, %zu on screen\n", listed, onScreen);
    std::printf("captures: %d, worst %.2f ms, median %.2f ms\n", captures, milliseconds.back(),
                milliseconds[milliseconds.size() / 2]);
    const bool met = bench::reportGoal({"worst window capture", 20, "ms"}, milliseconds.back());
    return bench::timedGoalHolds(met) ? 0 : 1;
}
