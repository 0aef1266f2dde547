// The floating recorder while a dictation records, offscreen with the
// software renderer: the panel in its recording state with the meter
// running on a changing level, and the live text growing by a word every
// 100 ms for 60 s (the panel opens on the first word and then holds three
// lines). Two readings against 16 ms, median and 99th percentile:
// - every frame's own work, from the scene's synchronisation to its swap;
// - each new word, from the change to the frame that shows it.
// The exit status says whether both met the goal.
//
// Usage: floating_recorder_bench
#include "BenchSmoke.h"
#include "FrameTimings.h"

#include "core/Clock.h"
#include "platform/accessibility/Announcer.h"
#include "ui/hud/FloatingRecorderWindowController.h"
#include "voicetyping/VoiceTypingLiveText.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStringList>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

const int kWords = bench::sized(600, 10);
constexpr int kWordEveryMs = 100;
constexpr int kFrameWaitMs = 1000;
constexpr double kGoalMs = 16;

class SilentAnnouncer final : public Announcer {
public:
    bool isScreenReaderRunning() const override { return false; }
    void post(const QString&, AnnouncementPriority) override {}
};

const QStringList kVocabulary{u"the"_s,     u"meeting"_s, u"moved"_s,   u"to"_s,       u"Thursday"_s,
                              u"because"_s, u"several"_s, u"people"_s,  u"asked"_s,    u"for"_s,
                              u"more"_s,    u"time"_s,    u"before"_s,  u"deciding,"_s, u"so"_s,
                              u"please"_s,  u"bring"_s,   u"numbers."_s};

} // namespace

int main(int argc, char** argv) {
    bench::useOffscreenSoftwareFrames();
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    SilentAnnouncer announcer;
    VoiceTypingLiveText liveText;
    HudScreens screens;
    const HudScreen screen{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 860)};
    screens.screens = [screen] { return QList<HudScreen>{screen}; };
    screens.primary = [screen]() -> std::optional<HudScreen> { return screen; };
    screens.pointer = [] { return QPoint(700, 400); };
    screens.screenOf = [screen](const QQuickWindow&) -> std::optional<HudScreen> { return screen; };
    FloatingRecorderWindowController controller(
        {&engine, SystemClock::shared(), QtTimerSource::shared(), announcer, screens, {}});
    controller.setLiveText(&liveText);
    controller.show(FloatingRecorderState::Kind::recording);
    QQuickWindow* window = controller.window();
    if (!window || !window->isVisible()) {
        std::fprintf(stderr, "the panel did not show\n");
        return 2;
    }

    // Every frame's own work.
    std::vector<double> frameWork;
    QElapsedTimer frameTimer;
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [&] { frameTimer.start(); },
                     Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (frameTimer.isValid())
            frameWork.push_back(bench::msSince(frameTimer));
    });

    bench::FrameClock clock(*window);
    clock.waitForFrame(kFrameWaitMs);
    std::vector<double> wordFrames;
    QString confirmed;
    double recorded = 0;
    for (int word = 0; word < kWords; ++word) {
        // The level of a voice, rising and falling, as the recorder reports it.
        for (int step = 0; step < 6; ++step) {
            recorded += 1.0 / 60;
            controller.setAudioLevel(float(0.5 + 0.4 * std::sin(recorded * 7)), recorded);
            clock.runFor(16);
        }
        const QString next = kVocabulary.at(word % kVocabulary.size());
        const QString tentative = kVocabulary.at((word + 1) % kVocabulary.size());
        wordFrames.push_back(clock
                                 .measure(
                                     [&] {
                                         confirmed += (confirmed.isEmpty() ? QString() : u" "_s) + next;
                                         liveText.update(confirmed, tentative);
                                     },
                                     kFrameWaitMs)
                                 .value_or(kFrameWaitMs));
        clock.runFor(kWordEveryMs - 6 * 16);
    }

    std::printf("floating recorder, recording with the meter and %d words of live text:\n", kWords);
    bench::report("frame work", frameWork);
    bench::report("new word to its frame", wordFrames);
    const bool framesMet = bench::reportFramesGoal("a frame's work", frameWork, kGoalMs);
    const bool wordsMet = bench::reportFramesGoal("a live word to its frame", wordFrames, kGoalMs);
    return bench::timedGoalHolds(framesMet && wordsMet) ? 0 : 1;
}
