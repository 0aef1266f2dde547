// The GUI-thread part of a meeting detection poll: the detector's evaluation
// of one snapshot with every detection switched on and nothing to find, so
// each rule runs to its end: Zoom running without its helper, Teams and
// four browsers with 100 on-screen windows, the default input in use with a
// browser in front whose tabs carry no meeting link or video site, and the
// microphone fallback's look at 20 recorders. Prints the worst and the
// median evaluation; the goal is under 1 ms.
// Arguments: the windows (100), the evaluations (2000).

#include "BenchSmoke.h"
#include "core/Clock.h"
#include "meeting/coordinator/MeetingWindows.h"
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
    std::vector<double> milliseconds;
    milliseconds.reserve(static_cast<std::size_t>(evaluations));
    for (int round = 0; round < evaluations; ++round) {
        // Time moves on, but the sustained-use span never reaches a
        // detection that would end the rules early.
        snapshot.capturedAt = round * 2.0;
        QElapsedTimer timer;
        timer.start();
        detector.pollMeetingState(snapshot);
        milliseconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    if (detector.detectionState().kind == MeetingDetectionState::Kind::meetingActive) {
        std::fprintf(stderr, "a detection ended the rules early\n");
        return 1;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const double worst = milliseconds.back();
    const double median = milliseconds[milliseconds.size() / 2];
    std::printf("meeting poll evaluation: %d windows, %d evaluations: worst %.3f ms, median %.3f ms (goal: worst "
                "under 1 ms; %s)\n",
                windowCount, evaluations, worst, median, bench::loadNow().c_str());
    return 0;
}
