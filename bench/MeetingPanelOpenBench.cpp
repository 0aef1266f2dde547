// The live meeting panel opened offscreen with the software renderer over a
// three-hour meeting of 2,700 segments, both sides in turn: the time from
// the controller's show to the window's first swapped frame, the best of
// five openings, each on a fresh panel (aimed under 300 ms).
#include "BenchSmoke.h"
#include "BenchTimings.h"
#include "FrameTimings.h"
#include "MeetingBenchSegments.h"
#include "core/Clock.h"
#include "fakes/meeting/FakeMeetingCaptureManager.h"
#include "ui/meetingpanel/MeetingTranscriptWindowController.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

// Builds one long recorded meeting in memory, then has a single window controller show it several
// times and keeps the shortest time to a swapped frame. Each round runs its own event loop, which
// ends either at the panel's first reported swap or at a timeout, and a flag tells the two apart.
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)

namespace {

const double kMeetingSeconds = bench::sized(3 * 3600.0, 20 * 60.0);
const int kSegmentCount = bench::sized(2'700, 300);
constexpr double kAimMs = 300;

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    bench::useOffscreenSoftwareFrames();
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    FakeMeetingCaptureManager capture;

    auto transcript = std::make_shared<MeetingTranscript>();
    transcript->meetingName = QStringLiteral("Quarterly planning");
    transcript->isRecording = true;
    // Set back by the meeting's length, so that the recording appears to have been running for as
    // long as its segments cover.
    transcript->startDate = QDateTime::currentDateTimeUtc().addSecs(-static_cast<qint64>(kMeetingSeconds));
    transcript->segments = benchMeetingSegments(kMeetingSeconds, kSegmentCount, 0);
    // Puts a marker at minutes 10, 30, 50 and so on: nine in three hours, one in the 20-minute
    // size.
    for (int minute = 10; minute < kMeetingSeconds / 60; minute += 20)
        transcript->addMarker(std::nullopt, minute * 60.0, QDateTime::currentDateTimeUtc());

    // Receives the engine and the address of the capture fake, both declared earlier and so
    // destroyed after it.
    MeetingTranscriptWindowController controller({engine, SystemClock::shared(), QtTimerSource::shared(), &capture,
                                                  [] { return false; }, {},
                                                  [] { return std::optional<QRect>(QRect(0, 0, 1280, 800)); }, {}});

    double best = 1e9;
    for (int run = 0; run < bench::rounds(5); ++run) {
        QEventLoop loop;
        bool swapped = false;
        QElapsedTimer timer;
        // Started before the call that shows the window, so building the panel counts towards the
        // figure as well as drawing it.
        timer.start();
        controller.showTranscriptWindow(transcript, nullptr, {[] { return false; }, [] {}});
        QQuickWindow* panel = controller.panel();
        if (!panel) {
            std::fprintf(stderr, "the panel did not open\n");
            return 1;
        }
        // With the loop as context object the connection ends with the round, so a later swap
        // cannot reach this round's destroyed locals.
        QObject::connect(panel, &QQuickWindow::frameSwapped, &loop, [&] {
            swapped = true;
            loop.quit();
        });
        // Tied to the loop too: once the round is over, its pending timeout is dropped and cannot
        // cut a later round short.
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        loop.exec();
        if (!swapped) {
            std::fprintf(stderr, "no frame within 10 s\n");
            return 1;
        }
        // Taking the minimum leaves out rounds slowed by one-time loading or other load on the
        // machine.
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("meeting_panel_open_bench: first frame of a panel over %d segments (3 h): %.1f ms (best of 5)\n",
                kSegmentCount, best);
    const bool met =
        bench::reportGoal({"panel's first frame, best of five", kAimMs, "ms", bench::GoalBound::AtMost, 1}, best);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
