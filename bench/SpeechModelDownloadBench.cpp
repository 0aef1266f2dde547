// A 400 MB model download from a loopback HTTPS server through the program's
// speech model manager, once with the settings page open (offscreen,
// software renderer, 1000x700) and scrolled to its speech model section,
// and once with no page at all, in turns in the same run. With the page
// open every frame that draws a step of the install is timed from its
// synchronisation to its swap (goal: median, 99th percentile and worst
// under 16 ms); the download itself, from the request to the first
// check of the file, should take at most 1.1 times as long with the page
// open as without. The model is SenseVoice Small, whose ONNX model folder
// (the 400 MB "model.int8.onnx" and a small "tokens.txt") the manager
// fetches from a loopback model hub, checks and installs as the program
// does; its card shows the progress.
// Exits non-zero when a run failed or a goal was missed.
//
//   speech_model_download_bench [rounds]     (default 5)
#include "BenchSmoke.h"
#include "FrameTimings.h"
#include "SenseVoiceInstallRig.h"
#include "ThemedPageView.h"

#include "fakes/ui/FakeRecycleBinActions.h"
#include "models/manager/ModelManager.h"
#include "support/LoopbackModelHub.h"
#include "support/RunTask.h"
#include "ui/mainwindow/RecycleBinViewModel.h"
#include "ui/settings/SettingsContentViewModel.h"
#include "ui/settings/SettingsPageFixture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <utility>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

const qint64 kModelBytes = bench::sized<qint64>(400'000'000, 1'000'000);
// About the size of the real token table.
const int kTokenCount = bench::sized(25'000, 100);
const int kDefaultRounds = bench::rounds(5);
constexpr double kFrameGoalMs = 16;
constexpr double kGoalRatio = 1.1;
constexpr int kFrameWaitMs = 1000;
// A hang guard only.
constexpr std::chrono::minutes kRunTimeout {10};

// The program's manager over a store of its own, downloading from `hub`.
class Downloads {
public:
    Downloads(const QString& root, const LoopbackModelHub& hub) : m_rig(root, hub) {}

    ModelManager& manager() { return *m_rig.manager; }

    struct Run {
        // From the request to the model file's transfer having it on disk
        // (where its check starts), and to the end.
        double downloadSeconds = 0;
        double totalSeconds = 0;
    };

    // One install from nothing, then its removal; none when either failed.
    std::optional<Run> installOnce() {
        bench::InstallStepFiles& steps = m_rig.steps();
        std::exception_ptr failure;
        steps.restart();
        try {
            runTask(manager().downloadSenseVoiceModel(), kRunTimeout);
        } catch (...) {
            failure = std::current_exception();
        }
        const qint64 endNs = steps.nsecsElapsed();
        const qint64 downloadedNs = steps.modelFetchedNs();
        if (failure || manager().senseVoiceState().kind != ModelInstallationState::Kind::installed ||
            downloadedNs < 0) {
            std::fprintf(stderr, "speech_model_download_bench: the install did not end installed\n");
            return std::nullopt;
        }
        if (!m_rig.remove("speech_model_download_bench"))
            return std::nullopt;
        return Run {static_cast<double>(downloadedNs) / 1e9, static_cast<double>(endNs) / 1e9};
    }

private:
    bench::SenseVoiceManagerRig m_rig;
};

// The settings page over `manager`, shown and scrolled to its speech model
// section, while it lives.
class OpenPage {
public:
    explicit OpenPage(ModelManager& manager) {
        m_fixture.speechModelsOverride = &manager;
        m_page = std::make_unique<SettingsContentViewModel>(m_fixture.services(), m_recycleBin, false);
    }

    // False, with the reason printed, when the page or its section did not show.
    bool show() {
        if (!m_themed.load(u"qrc:/Murmurscribe/Ui/settings/SettingsContentView.qml"_s, m_page.get()))
            return false;
        clock = std::make_unique<bench::FrameClock>(m_themed.view);
        m_themed.view.show();
        if (!clock->waitForFrame(5000)) {
            std::fprintf(stderr, "speech_model_download_bench: the page drew no frame\n");
            return false;
        }
        QQuickItem* scroll = bench::findItem(m_themed.view.contentItem(), u"settingsScroll"_s);
        QQuickItem* section = bench::findItem(m_themed.view.contentItem(), u"modelSection"_s);
        if (!scroll || !section) {
            std::fprintf(stderr, "speech_model_download_bench: the page has no speech model section\n");
            return false;
        }
        const double top = section->mapToItem(scroll->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
        const double end = scroll->property("contentHeight").toDouble() - scroll->height();
        clock->measure([&] { scroll->setProperty("contentY", std::max(0.0, std::min(top, end))); }, kFrameWaitMs);
        return true;
    }

    // Every frame that draws a change of the model's state from now on,
    // timed from its synchronisation to its swap: the GUI thread's whole
    // work for it, which the basic render loop does in one stretch. Frames
    // with nothing new (the glow's breathing while the model file is checked
    // keeps asking for them) are counted only.
    void timeFramesOf(ModelManager& manager) {
        QObject::connect(&manager, &ModelManager::senseVoiceStateChanged, &m_themed.view, [this] { m_changed = true; });
        QObject::connect(&m_themed.view, &QQuickWindow::beforeSynchronizing, &m_themed.view, [this] {
            m_drawsChange = std::exchange(m_changed, false);
            m_frame.start();
        }, Qt::DirectConnection);
        QObject::connect(&m_themed.view, &QQuickWindow::frameSwapped, &m_themed.view, [this] {
            ++framesDrawn;
            if (m_drawsChange)
                frames.push_back(bench::msSince(m_frame));
            m_drawsChange = false;
        }, Qt::DirectConnection);
    }

    std::unique_ptr<bench::FrameClock> clock;
    std::vector<double> frames;
    std::size_t framesDrawn = 0;

private:
    SettingsPageFixture m_fixture;
    FakeRecycleBinActions m_recycleBinActions{*m_fixture.state};
    RecycleBinViewModel m_recycleBin{*m_fixture.state, m_recycleBinActions, m_fixture.harness.clock,
                                     m_fixture.dialogs};
    std::unique_ptr<SettingsContentViewModel> m_page;
    bench::ThemedPageView m_themed;
    QElapsedTimer m_frame;
    bool m_changed = false;
    bool m_drawsChange = false;
};

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    bench::useOffscreenSoftwareFrames();
    // At most a display's 60 frames a second: without the pause the offscreen
    // loop draws the fill's animation tens of thousands of times a second and
    // takes a core from the download it shows.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "16");
    QGuiApplication app(argc, argv);
    int rounds = kDefaultRounds;
    if (argc > 1) {
        bool ok = false;
        rounds = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        if (!ok || rounds < 1) {
            std::fprintf(stderr, "usage: speech_model_download_bench [rounds]\n");
            return 2;
        }
    }

    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    LoopbackModelHub hub;
    const std::optional<bench::SenseVoiceHubFiles> served =
        bench::serveSenseVoiceFiles(hub, root.path(), kModelBytes, kTokenCount, "speech_model_download_bench");
    if (!served)
        return 1;
    Downloads downloads(root.path(), hub);
    std::printf("model.int8.onnx: %lld pseudo-random bytes; tokens.txt: %lld bytes\n",
                static_cast<long long>(served->model.bytes), static_cast<long long>(served->tokens.bytes));

    std::vector<double> closedDownloads, openDownloads, closedTotals, openTotals, frames;
    for (int round = 1; round <= rounds; ++round) {
        ::sync();
        const std::optional<Downloads::Run> closed = downloads.installOnce();
        if (!closed)
            return 1;
        ::sync();
        std::optional<Downloads::Run> open;
        {
            OpenPage page(downloads.manager());
            if (!page.show())
                return 1;
            page.timeFramesOf(downloads.manager());
            open = downloads.installOnce();
            frames.insert(frames.end(), page.frames.begin(), page.frames.end());
            if (!open)
                return 1;
            std::printf("round %d: page closed %.2f s (download %.2f s), page open %.2f s (download %.2f s), "
                        "%zu of %zu frames drew a step\n",
                        round, closed->totalSeconds, closed->downloadSeconds, open->totalSeconds,
                        open->downloadSeconds, page.frames.size(), page.framesDrawn);
        }
        closedDownloads.push_back(closed->downloadSeconds);
        openDownloads.push_back(open->downloadSeconds);
        closedTotals.push_back(closed->totalSeconds);
        openTotals.push_back(open->totalSeconds);
    }

    std::printf("speech model download of %lld bytes, %d rounds, %s:\n", static_cast<long long>(served->bytes()),
                rounds, bench::loadNow().c_str());
    bench::report("page open, frames drawing a step", frames);
    const double ratio = bench::median(openDownloads) / bench::median(closedDownloads);
    std::printf("  download medians: page closed %.2f s, page open %.2f s\n", bench::median(closedDownloads),
                bench::median(openDownloads));
    std::printf("  whole install medians: page closed %.2f s, page open %.2f s, ratio %.3f\n",
                bench::median(closedTotals), bench::median(openTotals),
                bench::median(openTotals) / bench::median(closedTotals));
    if (frames.empty())
        return 1;
    bool framesMet = bench::reportFramesGoal("a frame drawing a step", frames, kFrameGoalMs);
    framesMet &= bench::reportGoal({"worst frame drawing a step", kFrameGoalMs, "ms"}, bench::percentile(frames, 1.0));
    const bool downloadMet = bench::reportGoal(
        {"download with the page open / closed, medians", kGoalRatio, "x", bench::GoalBound::AtMost, 3}, ratio);
    return bench::timedGoalHolds(framesMet && downloadMet) ? 0 : 1;
}
