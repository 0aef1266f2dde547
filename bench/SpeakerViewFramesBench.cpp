// The speaker rows of a three-hour note (2,400 timed lines, six speakers,
// 300 corrections, a translation) in their view, offscreen with the software
// renderer: scrolled from top to bottom a wheel step at a time, each step
// timed to the frame that shows it; then played at the page's ten position
// updates a second, each update that moves the playing piece timed to the
// frame that shows it, the view following the playing row as the page has
// it follow. Aimed at 16 ms at most at the median and the 99th percentile,
// and for the worst frame's own work (the GUI thread's CPU time).
#include "FrameGoals.h"
#include "FrameTimings.h"
#include "SpeakerRowsNote.h"
#include "ThemedPageView.h"

#include "speakers/alignment/TurnSpeakerAlignment.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kFrameGoalMs = 16;
constexpr int kFrameWaitMs = 1000;
// A wheel notch of the list.
constexpr double kWheelStep = 120;
constexpr int kMaxScrollSteps = 20'000;
constexpr double kUpdateSeconds = 0.1;

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    bench::useOffscreenSoftwareFrames();
    QGuiApplication app(argc, argv);

    TurnSpeakerAlignment alignment;
    const std::shared_ptr<Message> note = bench::threeHourSpeakerNote(alignment);
    SpeakerTranscriptViewModel rows({alignment}, note);
    rows.setShowsTranslation(true);
    QQuickItem* list = nullptr;
    int follows = 0;
    // The page's follow: the playing chunk's row centred.
    rows.setHost({[](double) {},
                  [&](const QString& chunkId) {
                      ++follows;
                      if (list)
                          QMetaObject::invokeMethod(list, "scrollToChunk", Q_ARG(QString, chunkId));
                  }});

    bench::ThemedPageView themed;
    if (!themed.load(u"qrc:/Murmurscribe/Ui/speakerview/SpeakerTranscriptView.qml"_s, &rows))
        return 1;
    QQuickView& view = themed.view;
    bench::FrameClock clock(view);
    view.show();
    rows.appeared();
    QCoreApplication::sendPostedEvents();
    if (!clock.waitForFrame(5000)) {
        std::fprintf(stderr, "the view drew no frame\n");
        return 1;
    }
    list = view.rootObject();
    std::printf("speaker_view_frames_bench: %d lines, %d rows, %.0f s of audio\n", bench::kLines, rows.rowCount(),
                bench::kLines * bench::kLineSeconds);

    // Scrolling, a wheel notch at a time, down to the last row.
    const auto atEnd = [list] {
        return list->property("atYEnd").toBool();
    };
    std::vector<double> scrollCpu;
    const std::vector<double> scrollFrames =
        bench::scrollThrough(clock, *list, true, kWheelStep, kMaxScrollSteps, kFrameWaitMs, &scrollCpu);
    list->setProperty("contentY", list->property("originY").toDouble() - list->property("topMargin").toDouble());
    clock.waitForFrame(kFrameWaitMs);

    // Playing: each update that moves the playing piece, to its frame.
    std::vector<double> playFrames;
    std::vector<double> playCpu;
    int rowChanges = 0;
    QObject::connect(&rows, &QAbstractItemModel::dataChanged, [&rowChanges] { ++rowChanges; });
    rows.setPlaying(true);
    const int updates = static_cast<int>(bench::kLines * bench::kLineSeconds / kUpdateSeconds);
    for (int update = 1; update <= updates; ++update) {
        const int changesBefore = rowChanges;
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = bench::threadCpuMilliseconds();
        rows.setCurrentTime(update * kUpdateSeconds);
        // The follow comes a turn later.
        QCoreApplication::sendPostedEvents();
        if (rowChanges == changesBefore)
            continue;
        // A frame that does not come counts as the whole wait.
        playFrames.push_back(clock.waitForFrame(kFrameWaitMs) ? bench::msSince(timer) : kFrameWaitMs);
        playCpu.push_back(bench::threadCpuMilliseconds() - cpuBefore);
    }
    const bool reachedEnd = atEnd();

    bench::report("scrolling, a wheel notch to its frame", scrollFrames);
    bench::report("playing at 10 Hz, a new piece to its frame", playFrames);
    std::printf("  rows followed: %d; the last row shown at the end: %s (%s)\n", follows, reachedEnd ? "yes" : "NO",
                bench::loadNow().c_str());
    if (scrollFrames.empty() || playFrames.empty() || follows == 0 || !reachedEnd) {
        std::printf("  the run did not scroll, play and follow to the end\n");
        return 1;
    }
    bool met = bench::reportFrameGoals("scrolling", scrollFrames, &scrollCpu, kFrameGoalMs);
    met = bench::reportFrameGoals("playing", playFrames, &playCpu, kFrameGoalMs) && met;
    return bench::timedGoalHolds(met) ? 0 : 1;
}
