// The live panel's lists over a three-hour meeting (2,700 segments, the two
// sides in turn), offscreen with the software renderer, pinned to the end as
// a user who follows the meeting leaves them. Each frame is timed from the
// change to its swap, the list's whole display pass included (echo
// suppression with the list's memo, the row layout, the diff into the row
// model):
// - the transcript list scrolled from its end to its top and back in steps;
// - segments appended ten times as fast as a meeting makes them (one every
//   100 ms rather than every second);
// - the preview list with its settled rows, rows appended at the same pace
//   and the open tail changed every 25 ms (ten times its 250 ms).
// The median and 99th percentile of each run's frames and its worst frame's
// own work (the GUI thread's CPU time) against 16 ms, one frame; the exit
// status says whether every goal was met.
//
// Usage: meeting_panel_list_bench
#include "BenchSmoke.h"
#include "FrameGoals.h"
#include "FrameTimings.h"
#include "MeetingBenchSegments.h"

#include "core/Clock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/clipboard/FakePasteboard.h"
#include "ui/meetingpanel/LiveMeetingTranscript.h"
#include "ui/meetingpanel/MeetingLiveListServices.h"
#include "voicetyping/MeetingLivePreviewFeed.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// Opens two QML lists in turn, each in its own offscreen view over C++ objects passed in as
// initial properties, and times the frame that follows every scroll step or data change. A
// FrameClock on the view runs the change and waits for the swap, and restOf then spends what is
// left of the interval, so changes come at a steady pace. Each list must have drawn its first
// frame and been moved to its end before timing starts. Both blocks share the services and the
// verdict in met, while models, view and clock belong to one block.
Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

// The full sizes put a segment every 4 s (10,800 s / 2,700); the smaller ones put one every 2 s
// (1,200 s / 600).
const double kMeetingSeconds = bench::sized(3 * 60 * 60.0, 20 * 60.0);
const int kSegments = bench::sized(2700, 600);
constexpr double kStepPixels = 90;
// An upper bound on one scroll run: at 90 pixels a step it allows for 1,800,000 pixels.
constexpr int kMaxSteps = 20'000;
const int kAppends = bench::sized(200, 3);
constexpr int kAppendEveryMs = 100;
// Fits four times into kAppendEveryMs, so in the preview run one slot takes the new row and the
// other three take tail changes.
constexpr int kTailEveryMs = 25;
// Also the time recorded when no frame arrives in the wait, so a missing frame counts as 1,000 ms
// and weighs on the figures instead of dropping out of them.
constexpr int kFrameWaitMs = 1000;
constexpr double kGoalMs = 16;

// Returns null after printing the QML errors, and the callers then exit with 1. The properties
// carry plain pointers, so the objects behind them must outlive the returned view; main declares
// them before it for that reason.
std::unique_ptr<QQuickView> openList(const QString& file, const QVariantMap& properties) {
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(u"qrc:/"_s);
    // Must come before setSource, which creates the root object; the properties are applied during
    // that creation.
    view->setInitialProperties(properties);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(400, 520);
    view->setColor(Qt::white);
    view->setSource(QUrl(u"qrc:/Murmurscribe/Ui/meetingpanel/"_s + file));
    // A qrc source loads synchronously, so the status is already final here and no wait for
    // loading is needed.
    if (view->status() != QQuickView::Ready) {
        for (const QQmlError& error : view->errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return nullptr;
    }
    return view;
}

// Waits out the rest of an interval that began `elapsedMs` ago.
void restOf(bench::FrameClock& clock, int intervalMs, double elapsedMs) {
    // The fraction is cut off and the wait never goes below zero: 37.9 ms into a 100 ms interval
    // leaves 63 ms, and a frame that overran its interval leaves 0. An overrun is not made up for
    // later, so the following changes simply shift.
    clock.runFor(std::max(0, intervalMs - static_cast<int>(elapsedMs)));
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    // Has to run before the application object exists, because Qt chooses its platform plugin
    // while constructing it.
    bench::useOffscreenSoftwareFrames();
    QGuiApplication app(argc, argv);

    FakeSettingsStore defaults;
    FakePasteboard pasteboard;
    // Declared outside the two blocks because both views use it, and so it outlives them.
    MeetingLiveListServices services(defaults, pasteboard, SystemClock::shared());
    bool met = true;

    std::printf("meeting_panel_list_bench: a %d-segment three-hour meeting, pinned, offscreen\n", kSegments);
    {
        auto meeting = std::make_shared<MeetingTranscript>();
        meeting->isRecording = true;
        meeting->segments = benchMeetingSegments(kMeetingSeconds, kSegments, 0);
        // Built over the same shared transcript that the append loop changes below. It is declared
        // before the view, so the view is destroyed first and QML never holds a dangling pointer
        // to it.
        LiveMeetingTranscript live(meeting);
        std::unique_ptr<QQuickView> view = openList(
            u"MeetingLiveTranscriptList.qml"_s,
            {{u"transcript"_s, QVariant::fromValue<QObject*>(&live)}, {u"services"_s, QVariant::fromValue(&services)}});
        if (!view)
            return 1;
        // Attached before the view is shown, so that the clock is there for the first frame.
        bench::FrameClock clock(*view);
        view->show();
        if (!clock.waitForFrame(5000)) {
            std::fprintf(stderr, "the list drew no frame\n");
            return 1;
        }
        QQuickItem* list = bench::findItem(view->contentItem(), u"meetingLiveTranscriptListView"_s);
        if (!list) {
            std::fprintf(stderr, "the transcript list is not there\n");
            return 1;
        }
        // A method of the QML ListView with no C++ declaration to call, hence the call by name.
        // The wait after it keeps the jump's own frame out of the first scroll step.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        clock.waitForFrame(kFrameWaitMs);

        std::vector<double> upCpu;
        std::vector<double> downCpu;
        // Runs towards the top, so it relies on the list standing at its end; the run down after
        // it relies in turn on this one having reached the top.
        const std::vector<double> up =
            bench::scrollThrough(clock, *list, false, kStepPixels, kMaxSteps, kFrameWaitMs, &upCpu);
        const std::vector<double> down =
            bench::scrollThrough(clock, *list, true, kStepPixels, kMaxSteps, kFrameWaitMs, &downCpu);
        bench::report("transcript list, end to top", up);
        bench::report("transcript list, top to end", down);
        // The report stands left of the && so that it is printed even when an earlier goal was
        // missed.
        met = bench::reportFrameGoals("transcript list, end to top", up, &upCpu, kGoalMs) && met;
        met = bench::reportFrameGoals("transcript list, top to end", down, &downCpu, kGoalMs) && met;

        // Pinned at the end again, as a user who follows the meeting is.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        clock.waitForFrame(kFrameWaitMs);
        // Keeps the full meeting's pace of 4 s per segment: 200 segments cover 800 s. Their times
        // start at zero, so the loop moves each one past the end of the meeting.
        const QList<TranscriptSegment> more = benchMeetingSegments(kAppends * 4.0, kAppends, 1);
        std::vector<double> appends;
        std::vector<double> appendCpu;
        std::vector<double> passes;
        for (int i = 0; i < kAppends; ++i) {
            TranscriptSegment segment = more[i];
            segment.startTime += kMeetingSeconds;
            segment.endTime += kMeetingSeconds;
            const double ms = clock
                                  .measure(
                                      [&] {
                                          // Appending to the shared transcript is not enough by
                                          // itself; publishChange below is what announces it to
                                          // the list. The inner timer covers only that call, so
                                          // passes can be set against the whole frame time in
                                          // appends.
                                          meeting->segments.append(segment);
                                          QElapsedTimer pass;
                                          pass.start();
                                          live.publishChange();
                                          passes.push_back(static_cast<double>(pass.nsecsElapsed()) / 1e6);
                                      },
                                      kFrameWaitMs)
                                  .value_or(kFrameWaitMs);
            appends.push_back(ms);
            // Read straight after the measured change, before restOf lets the clock run on.
            appendCpu.push_back(clock.lastCpuMs());
            restOf(clock, kAppendEveryMs, ms);
        }
        bench::report("transcript list, a segment per 100 ms", appends);
        bench::report("  of which the display pass", passes);
        met = bench::reportFrameGoals("transcript list, a segment per 100 ms", appends, &appendCpu, kGoalMs) && met;
    }
    {
        // The feed and the tail are declared before the view for the same reason as the transcript
        // above: QML holds plain pointers to them.
        MeetingLivePreviewFeed feed;
        MeetingLivePreviewTail tail;
        std::vector<MeetingLivePreviewBoard::Row> rows;
        // Must yield at least kMaxRows segments, since the loop below starts at the size minus
        // kMaxRows and a shorter list would give it a negative index.
        const QList<TranscriptSegment> said = benchMeetingSegments(kMeetingSeconds, kSegments, 2);
        qint64 nextID = 0;
        // Takes the next ID on each call, so rows appended later never reuse the ID of an earlier
        // one, even after that row has been dropped.
        const auto rowOf = [&](const TranscriptSegment& segment) {
            return MeetingLivePreviewBoard::Row{nextID++,
                                                segment.id,
                                                segment.speaker.isMe() ? MeetingAudioStream::microphone
                                                                       : MeetingAudioStream::system,
                                                segment.startTime,
                                                segment.text,
                                                MeetingLivePreviewBoard::Origin::preview,
                                                true};
        };
        // The preview keeps its last rows only, as its board does.
        for (qsizetype i = said.size() - MeetingLivePreviewBoard::kMaxRows; i < said.size(); ++i)
            rows.push_back(rowOf(said[i]));
        // Filled before the view opens, so the list's first frame already shows the settled rows.
        feed.setRows(rows);
        std::unique_ptr<QQuickView> view = openList(u"MeetingLivePreviewList.qml"_s,
                                                    {{u"feed"_s, QVariant::fromValue<QObject*>(&feed)},
                                                     {u"tail"_s, QVariant::fromValue<QObject*>(&tail)},
                                                     {u"services"_s, QVariant::fromValue(&services)}});
        if (!view)
            return 1;
        bench::FrameClock clock(*view);
        view->show();
        if (!clock.waitForFrame(5000)) {
            std::fprintf(stderr, "the preview list drew no frame\n");
            return 1;
        }
        QQuickItem* list = bench::findItem(view->contentItem(), u"meetingLivePreviewListView"_s);
        if (!list) {
            std::fprintf(stderr, "the preview list is not there\n");
            return 1;
        }
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        clock.waitForFrame(kFrameWaitMs);

        const QStringList words = u"so we agreed to move the release to thursday and check the figures again"_s.split(
            u' ');
        const QList<TranscriptSegment> more = benchMeetingSegments(kAppends * 4.0, kAppends, 3);
        std::vector<double> rowFrames;
        std::vector<double> rowCpu;
        std::vector<double> tailFrames;
        std::vector<double> tailCpu;
        // Counts on across rows and is not reset, so the tail's text keeps changing through the
        // whole run.
        int word = 0;
        for (int i = 0; i < kAppends; ++i) {
            TranscriptSegment segment = more[i];
            segment.startTime += kMeetingSeconds;
            const double rowMs = clock
                                     .measure(
                                         [&] {
                                             // Dropping the oldest row before adding the new one
                                             // keeps the number of rows constant, so each measured
                                             // change is one removal at the top and one insertion
                                             // at the end.
                                             rows.erase(rows.begin());
                                             rows.push_back(rowOf(segment));
                                             feed.setRows(rows);
                                         },
                                         kFrameWaitMs)
                                     .value_or(kFrameWaitMs);
            rowFrames.push_back(rowMs);
            rowCpu.push_back(clock.lastCpuMs());
            // Waits out only the first 25 ms slot, not the whole 100 ms; the three tail changes
            // that follow fill the rest.
            restOf(clock, kTailEveryMs, rowMs);
            // The open tail grows a word at a time between two rows.
            for (int change = 1; change < kAppendEveryMs / kTailEveryMs; ++change) {
                // The ink is the first word % 14 words of the sentence: none at 0, three at 3,
                // thirteen at 13, and none again at 14, so the line grows and then starts over.
                const QString ink = QStringList(words.mid(0, word % words.size())).join(u' ');
                const QString gray = words[(word + 1) % words.size()];
                ++word;
                const double tailMs = clock
                                          .measure(
                                              [&] {
                                                  // Replaces the tail with a single open line, placed
                                                  // 2 s after the start of the row just added.
                                                  tail.setLines({{MeetingAudioStream::system,
                                                                  segment.startTime + 2, ink, gray, true}});
                                              },
                                              kFrameWaitMs)
                                          .value_or(kFrameWaitMs);
                // Kept apart from the row frames, as there are three of these per row: 600 against
                // 200 in a full run.
                tailFrames.push_back(tailMs);
                tailCpu.push_back(clock.lastCpuMs());
                restOf(clock, kTailEveryMs, tailMs);
            }
        }
        bench::report("preview list, a row per 100 ms", rowFrames);
        bench::report("preview list, a tail change per 25 ms", tailFrames);
        met = bench::reportFrameGoals("preview list, a row per 100 ms", rowFrames, &rowCpu, kGoalMs) && met;
        met = bench::reportFrameGoals("preview list, a tail change per 25 ms", tailFrames, &tailCpu, kGoalMs) && met;
    }
    return bench::timedGoalHolds(met) ? 0 : 1;
}
