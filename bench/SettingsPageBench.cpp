// The settings page, as the main window's settings destination shows it,
// offscreen with the software renderer at 1000x700 over the real state and
// the test fakes: the time from making the page to its first frame (goal
// 300 ms), then the page scrolled from its top to its end and back in
// wheel-sized steps, each frame timed from the scroll to its swap (goal
// under 16 ms), and the page rebuilt once after the Recycle Bin.
#include "BenchSmoke.h"
#include "FrameTimings.h"
#include "ThemedPageView.h"

#include "fakes/ui/FakeRecycleBinActions.h"
#include "ui/mainwindow/RecycleBinViewModel.h"
#include "ui/settings/SettingsContentViewModel.h"
#include "ui/settings/SettingsPageFixture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kFirstFrameGoalMs = 300;
constexpr double kFrameGoalMs = 16;
// About three wheel notches.
constexpr double kStepPixels = 90;
constexpr int kMaxSteps = 2000;
constexpr int kFrameWaitMs = 1000;
const int kPasses = bench::sized(20, 1);

void reportFrames(const char* what, const std::vector<double>& frames) {
    if (frames.empty()) {
        std::printf("  %-36s no frames\n", what);
        return;
    }
    const double median = bench::percentile(frames, 0.5);
    const double worst = bench::percentile(frames, 1.0);
    const auto over = std::count_if(frames.cbegin(), frames.cend(), [](double ms) { return ms >= kFrameGoalMs; });
    std::printf("  %-36s %5zu frames: median %6.2f ms, 95th percentile %6.2f ms, worst %6.2f ms; %s, %lld over "
                "(%s)\n",
                what, frames.size(), median, bench::percentile(frames, 0.95), worst,
                worst < kFrameGoalMs ? "all within the goal" : "NOT all within the goal",
                static_cast<long long>(over), bench::loadNow().c_str());
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    bench::useOffscreenSoftwareFrames();
    QGuiApplication app(argc, argv);

    SettingsPageFixture fixture;
    FakeRecycleBinActions recycleBinActions{*fixture.state};
    RecycleBinViewModel recycleBin{*fixture.state, recycleBinActions, fixture.harness.clock, fixture.dialogs};

    QElapsedTimer sinceOpened;
    sinceOpened.start();
    SettingsContentViewModel page(fixture.services(), recycleBin, /*isStandalone=*/false);
    bench::ThemedPageView themed;
    if (!themed.load(u"qrc:/Murmurscribe/Ui/settings/SettingsContentView.qml"_s, &page))
        return 1;
    QQuickView& view = themed.view;
    bench::FrameClock clock(view);
    view.show();
    if (!clock.waitForFrame(5000)) {
        std::fprintf(stderr, "the page drew no frame\n");
        return 1;
    }
    const double firstFrameMs = static_cast<double>(sinceOpened.nsecsElapsed()) / 1e6;

    std::vector<double> frames;
    QQuickItem* scroll = nullptr;
    for (int pass = 0; pass < kPasses; ++pass) {
        scroll = bench::findItem(view.contentItem(), u"settingsScroll"_s);
        if (!scroll) {
            std::fprintf(stderr, "the page's scroll area is not there\n");
            return 1;
        }
        for (const bool down : {true, false}) {
            const std::vector<double> some =
                bench::scrollThrough(clock, *scroll, down, kStepPixels, kMaxSteps, kFrameWaitMs);
            frames.insert(frames.end(), some.begin(), some.end());
        }
    }
    const double contentHeight = scroll->property("contentHeight").toDouble();

    // Back from the Recycle Bin the page is built again.
    page.setShowRecycleBin(true);
    clock.waitForFrame(kFrameWaitMs);
    const double rebuildMs =
        clock.measure([&] { page.setShowRecycleBin(false); }, kFrameWaitMs).value_or(kFrameWaitMs);

    std::printf("settings page, embedded, 1000x700, offscreen, software renderer, %.0f px of content:\n",
                contentHeight);
    reportFrames("scrolled through, 90 px steps", frames);
    std::printf("  rebuilt after the Recycle Bin, change to frame: %.1f ms\n", rebuildMs);
    if (frames.empty())
        return 1;
    const bool firstMet = bench::reportGoal(
        {"first frame after the page was made", kFirstFrameGoalMs, "ms", bench::GoalBound::AtMost, 1}, firstFrameMs);
    const bool scrollMet =
        bench::reportGoal({"worst scroll frame", kFrameGoalMs, "ms"}, bench::percentile(frames, 1.0));
    return bench::timedGoalHolds(firstMet && scrollMet) ? 0 : 1;
}
