// The GUI-thread part of a meeting detection poll: the detector's evaluation
// of one snapshot with every detection switched on and nothing to find, so
// each rule runs to its end: Zoom running without its helper, Teams and
// four browsers with 100 on-screen windows, the default input in use with a
// browser in front whose tabs carry no meeting link or video site, and the
// microphone fallback's look at 20 recorders. Prints the worst and the
// median evaluation against the goal of a worst under 1 ms, and beside it
// the worst evaluation's CPU time and the worst of those that were not
// preempted: on a loaded machine a worst many times the median, with a CPU
// time like the median's, is time spent waiting for a CPU, not work.
// Measured once the process's own other threads are asleep, as they are
// long before the program's first poll.
// Arguments: the windows (100), the evaluations (2000).

#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "CpuTimes.h"
#include "core/Clock.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/detection/MeetingDetectionService.h"
#include "meeting/detection/MeetingEvidenceCollector.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

class EverythingOn final : public MeetingRecordingSettings {
public:
    bool isEnabled() const override { return true; }
    MeetingRecordingMode recordingMode() const override { return MeetingRecordingMode::askFirst; }
    bool showLiveTranscriptPanel() const override { return true; }
    bool detectGenericMicUsage() const override { return true; }
    bool detectAnyMicUsage() const override { return false; }
    bool detectVideoSites() const override { return true; }
};

MeetingEvidenceSnapshot busyDesktop(int windowCount) {
    MeetingEvidenceSnapshot snapshot;
    snapshot.runningBundleIDs = {u"us.zoom.xos"_s, u"com.microsoft.teams"_s, u"com.google.Chrome"_s,
                                 u"org.mozilla.firefox"_s, u"com.brave.Browser"_s, u"com.vivaldi.Vivaldi"_s};
    snapshot.runningBrowserNamesByBundleIdentifier = {{u"com.google.Chrome"_s, u"Google Chrome"_s},
                                                      {u"org.mozilla.firefox"_s, u"Firefox"_s},
                                                      {u"com.brave.Browser"_s, u"Brave Browser"_s},
                                                      {u"com.vivaldi.Vivaldi"_s, u"Vivaldi"_s}};
    snapshot.hasFrontmostApplication = true;
    snapshot.frontmostBundleID = u"com.google.Chrome"_s;
    snapshot.frontmostLocalizedName = u"Google Chrome"_s;
    snapshot.defaultInputInUse = true;
    const QString owners[] = {u"Google Chrome"_s, u"Firefox"_s, u"Microsoft Teams"_s, u"Brave Browser"_s,
                              u"Vivaldi"_s, u"Text Editor"_s, u"Terminal"_s};
    for (int i = 0; i < windowCount; ++i) {
        const QString& owner = owners[i % std::size(owners)];
        snapshot.onScreenWindows.push_back(
            {owner, u"Quarterly planning notes, draft %1 — shared document with comments - %2"_s.arg(i).arg(owner)});
    }
    snapshot.onScreenWindowCounts = MeetingEvidenceSnapshot::WindowTitleCounts{windowCount, 0, windowCount / 2, 0};
    snapshot.micProcesses = MicProcessEvidence::available(MicProcessSnapshot{{}, true});
    snapshot.screenRecordingPreflight = true;
    return snapshot;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const int windowCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int evaluations = argc > 2 ? std::max(1, std::atoi(argv[2])) : bench::sized(2000, 10);

    EverythingOn settings;
    MeetingEvidenceCollector collector(SystemClock::shared(), QtTimerSource::shared());
    MeetingDetectionService detector(MeetingDetectionService::Services{
        settings, SystemClock::shared(), QtTimerSource::shared(), collector,
        [](const MeetingEvidenceRequest&) { return MeetingEvidenceSnapshot{}; }, nullptr, nullptr,
        u"app.murmurscribe.Murmurscribe"_s, [] { return true; }});
    detector.recordedMeetingQuery = [] { return true; };
    detector.libraryAvailableQuery = [] { return true; };
    QCoreApplication::processEvents();

    MeetingEvidenceSnapshot snapshot = busyDesktop(windowCount);
    if (!bench::waitForOtherThreadsAsleep())
        std::printf("another thread of this process still ran after 10 s; measuring beside it\n");
    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds;
    std::vector<double> unpreemptedMilliseconds;
    milliseconds.reserve(static_cast<std::size_t>(evaluations));
    cpuMilliseconds.reserve(static_cast<std::size_t>(evaluations));
    for (int round = 0; round < evaluations; ++round) {
        // Time moves on, but the sustained-use span never reaches a
        // detection that would end the rules early.
        snapshot.capturedAt = round * 2.0;
        const long switchesBefore = bench::involuntarySwitches();
        const double cpuBefore = bench::threadCpuMilliseconds();
        QElapsedTimer timer;
        timer.start();
        detector.pollMeetingState(snapshot);
        const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        cpuMilliseconds.push_back(bench::threadCpuMilliseconds() - cpuBefore);
        milliseconds.push_back(wall);
        if (bench::involuntarySwitches() == switchesBefore)
            unpreemptedMilliseconds.push_back(wall);
    }
    if (detector.detectionState().kind == MeetingDetectionState::Kind::meetingActive) {
        std::fprintf(stderr, "a detection ended the rules early\n");
        return 1;
    }
    const double firstCpu = cpuMilliseconds.front();
    for (std::vector<double>* figures : {&milliseconds, &cpuMilliseconds, &unpreemptedMilliseconds})
        std::sort(figures->begin(), figures->end());
    const double worst = milliseconds.back();
    const double median = milliseconds[milliseconds.size() / 2];
    const double worstCpu = cpuMilliseconds.back();
    const double worstUnpreempted = unpreemptedMilliseconds.empty() ? 0 : unpreemptedMilliseconds.back();
    std::printf("meeting poll evaluation: %d windows, %d evaluations: worst %.3f ms, median %.3f ms; CPU time worst "
                "%.3f ms, median %.3f ms, first %.3f ms; %zu evaluations preempted, worst of the others %.3f ms\n",
                windowCount, evaluations, worst, median, worstCpu, cpuMilliseconds[cpuMilliseconds.size() / 2],
                firstCpu, milliseconds.size() - unpreemptedMilliseconds.size(), worstUnpreempted);
    bool met = bench::reportGoal({"worst evaluation", 1.0, "ms", bench::GoalBound::AtMost, 3}, worst);
    met &= bench::reportGoal({"worst evaluation's CPU time", 1.0, "ms", bench::GoalBound::AtMost, 3}, worstCpu);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
