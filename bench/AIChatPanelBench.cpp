// A reply of 1,024 pieces (about 4,000 characters, with Markdown) streamed
// through the language model service into an open chat panel, offscreen
// with the software renderer: each piece timed from its release by the
// generation to the frame that shows it, and the stored reply from the end
// of the stream in the panel to the frame that shows it. Aimed under 16 ms at the median
// and the 99th percentile for the pieces, and under 5 ms for the last frame.
#include "BenchSmoke.h"
#include "FrameTimings.h"
#include "ThemedPageView.h"

#include "ui/aiviews/AIChatRig.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <functional>
#include <vector>

Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kFrameGoalMs = 16;
constexpr double kFinalGoalMs = 5;
constexpr int kFrameWaitMs = 1000;
constexpr int kPieces = 1024;
// Far above any frame's own work.
constexpr int kNoFrameMs = 100;

// Words, a heading, list items, inline code and a link, a piece at a time.
std::vector<QByteArray> replyPieces(int count) {
    const QByteArray words[] = {"The ", "team", " set", " to ", "**go", "** ", "on ", "`Fri", "` and", "\n- ",
                                "Ann", " *da", "*\n", "## ", "Next", "\n[do", "c](h", "ttp:", "//x)", " ok."};
    std::vector<QByteArray> pieces;
    for (int i = 0; i < count; ++i)
        pieces.push_back(words[i % std::size(words)]);
    return pieces;
}

// Runs events until the condition holds or the wait is over.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    bench::useOffscreenSoftwareFrames();
    QGuiApplication app(argc, argv);

    AIChatRig rig;
    // A smoke run streams a few pieces only.
    const int count = bench::smokeMode() ? 16 : kPieces;
    const std::vector<QByteArray> pieces = replyPieces(count);
    ChatSeam::shared().reset(pieces);
    std::unique_ptr<TranscriptAIChatViewModel> chat = rig.panel();

    bench::ThemedPageView themed;
    // The list's follow animates over 0.2 s at the display's pace; with it
    // running every frame would wait for the animation's tick, which is no
    // work of the panel's. Reduced motion follows at once.
    themed.display.setReduceMotion(true);
    if (!themed.load(u"qrc:/Murmurscribe/Ui/aichat/TranscriptAIChatView.qml"_s, chat.get()))
        return 1;
    QQuickView& view = themed.view;
    view.resize(420, 700);
    bench::FrameClock clock(view);
    view.show();
    if (!clock.waitForFrame(5000)) {
        std::fprintf(stderr, "the view drew no frame\n");
        return 1;
    }

    // Each measurement runs from its start to the first frame after the
    // panel changed. The basic render loop may draw that frame while the
    // events of the change are still being run, so swaps are counted as
    // they come rather than waited for afterwards.
    QElapsedTimer timer;
    double changedMs = -1;
    double drawnMs = -1;
    QObject::connect(chat.get(), &TranscriptAIChatViewModel::streamingTextChanged, chat.get(), [&] {
        if (changedMs < 0)
            changedMs = bench::msSince(timer);
    });
    QObject::connect(chat.get(), &TranscriptAIChatViewModel::isStreamingChanged, chat.get(), [&] {
        if (changedMs < 0)
            changedMs = bench::msSince(timer);
    });
    QObject::connect(&view, &QQuickWindow::frameSwapped, chat.get(), [&] {
        if (changedMs >= 0 && drawnMs < 0)
            drawnMs = bench::msSince(timer);
    });
    const auto measure = [&](const std::function<void()>& release) {
        changedMs = drawnMs = -1;
        timer.start();
        release();
        waitUntil([&] { return drawnMs >= 0 || (changedMs < 0 && timer.elapsed() > kNoFrameMs); }, kFrameWaitMs);
    };

    chat->send(u"Summarize"_s);
    clock.waitForFrame(kFrameWaitMs);
    std::vector<double> pieceFrames;
    std::vector<double> arrivals;
    int undrawn = 0;
    for (int gate = 1; gate < count; ++gate) {
        measure([] { ChatSeam::shared().openGate(); });
        // Until 18 characters are past the service's hold-back, a piece may show nothing new.
        if (changedMs < 0)
            continue;
        arrivals.push_back(changedMs);
        if (drawnMs >= 0)
            pieceFrames.push_back(drawnMs);
        else
            ++undrawn;
    }

    // From the moment the reply ends in the panel, which is when it becomes
    // a stored turn, to the frame that shows it.
    measure([] { ChatSeam::shared().openAllGates(); });
    const bool ended = waitUntil([&] { return !chat->isStreaming(); }, 10'000);
    const double finalFrame = drawnMs >= 0 && changedMs >= 0 ? drawnMs - changedMs : kFrameWaitMs;
    const QString stored = rig.history().value(1).content;

    std::printf("ai_chat_panel_bench: %d pieces, a reply of %lld characters\n", count,
                static_cast<long long>(stored.size()));
    bench::report("a piece from its release to the panel", arrivals);
    bench::report("a streamed piece to its frame", pieceFrames);
    std::printf("  pieces that drew no frame: %d\n", undrawn);
    std::printf("  the stored reply to its frame: %.2f ms (%s)\n", finalFrame, bench::loadNow().c_str());
    if (!ended || pieceFrames.empty() || stored.isEmpty()) {
        std::printf("  the reply did not stream to its end\n");
        return 1;
    }
    const bool piecesMet = bench::reportFramesGoal("a streamed piece to its frame", pieceFrames, kFrameGoalMs);
    const bool endMet = bench::reportGoal({"the stored reply to its frame", kFinalGoalMs, "ms"}, finalFrame);
    return bench::timedGoalHolds(piecesMet && endMet) ? 0 : 1;
}
