// The window part of a meeting evidence capture on a private X server under
// Openbox (without it where Openbox is missing): 100 client windows of ten
// `sleep` copies named as applications, each with a title, a class and a
// process id, a fifth of them iconified. One capture reads the on-screen
// list with its counts, the list of all windows, the frontmost application
// and whether titles are readable, as a poll and the Teams end check ask
// together. Prints the worst and the median capture over the rounds; the
// goal is a share of the 40 ms a whole capture may take.
// Arguments: the windows (100), the captures (200).

#include "core/Clock.h"
#include "meeting/detection/KnownCommunicationApps.h"
#include "meeting/detection/MeetingEvidenceSnapshot.h"
#include "meeting/detection/MeetingEvidenceSources.h"
#include "meeting/detection/XcbMeetingWindowSource.h"

#include "meeting/detection/xcbwindows/NamedSleep.h"
#include "support/PrivateOpenbox.h"
#include "support/PrivateXvfb.h"
#include "support/XcbActiveWindows.h"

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
    QCoreApplication app(argc, argv);
    const int windowCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int captures = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    if (QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty()) {
        std::fprintf(stderr, "Xvfb is needed\n");
        return 1;
    }

    PrivateXvfb server;
    std::unique_ptr<PrivateOpenbox> windowManager;
    if (!QStandardPaths::findExecutable(u"openbox"_s).isEmpty())
        windowManager = std::make_unique<PrivateOpenbox>(server.display());
    const bool managed = windowManager && windowManager->isReady();

    const QString names[] = {u"chrome"_s, u"teams"_s, u"firefox"_s, u"slack"_s, u"zoom"_s,
                             u"code"_s,   u"xterm"_s, u"nautilus"_s, u"evince"_s, u"gimp"_s};
    std::vector<std::unique_ptr<NamedSleep>> processes;
    BenchApplications applications;
    for (const QString& name : names) {
        processes.push_back(std::make_unique<NamedSleep>(name));
        if (!processes.back()->isRunning()) {
            std::fprintf(stderr, "a copy of sleep did not start\n");
            return 1;
        }
        applications.applications.push_back(
            {qint32(processes.back()->pid()), KnownCommunicationApps::applicationIDForExecutable(name), name});
    }

    XcbActiveWindows client(server.display());
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < windowCount; ++i) {
        const size_t owner = size_t(i) % processes.size();
        const xcb_window_t window = client.create(processes[owner]->pid());
        const QByteArray name = names[owner].toUtf8();
        client.setClass(window, name, name);
        client.setText(window, "_NET_WM_NAME", "UTF8_STRING",
                       u"Window %1 of %2 – a title of ordinary length"_s.arg(i).arg(names[owner]).toUtf8());
        client.setText(window, "WM_NAME", "STRING", "Window " + QByteArray::number(i));
        windows.push_back(window);
    }
    if (!managed)
        client.setCardinals(client.root(), "_NET_CLIENT_LIST", "WINDOW", windows);
    for (const xcb_window_t window : windows)
        client.map(window);
    for (size_t i = 0; i < windows.size(); i += 5) {
        if (managed)
            client.sendToWindowManager(windows[i], "WM_CHANGE_STATE", {3});
        else
            client.setAtoms(windows[i], "_NET_WM_STATE", {"_NET_WM_STATE_HIDDEN"});
    }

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
    std::printf("captures: %d, worst %.2f ms, median %.2f ms (goal: well under 40 ms)\n", captures,
                milliseconds.back(), milliseconds[milliseconds.size() / 2]);
    return 0;
}
