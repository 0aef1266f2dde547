// The acknowledgements page at its sheet's size (560x640), offscreen with the
// software renderer over the licence texts this build ships, every licence
// open: the page scrolled from its top to its end and back in wheel-sized
// steps, each frame timed from the scroll to its swap (goal under 16 ms).
#include "BenchSmoke.h"
#include "FrameTimings.h"
#include "ThemedPageView.h"

#include "ui/settings/AcknowledgementsViewModel.h"
#include "ui/settings/SettingsPageFixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Static QML plugins are linked in only when something refers to them; without these imports the
// page's modules could not be found at load time.
Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kFrameGoalMs = 16;
// About three wheel notches.
constexpr double kStepPixels = 90;
constexpr int kMaxSteps = 5000;
constexpr int kFrameWaitMs = 1000;
// Five passes in a full run, one in a smoke run; a pass is one scroll down and one back up, so a
// full run makes ten scrolls.
const int kPasses = bench::sized(5, 1);

// Depth-first over the visual tree, the starting item included, and it keeps going below a match.
// Results are appended, so the caller passes in an empty list.
void acknowledgementsFindAll(QQuickItem* from, const QString& name, QList<QQuickItem*>& found) {
    if (from->objectName() == name)
        found.append(from);
    for (QQuickItem* child : from->childItems())
        acknowledgementsFindAll(child, name, found);
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    // Has to come before the application object, whose constructor picks the platform plugin.
    bench::useOffscreenSoftwareFrames();
    QGuiApplication app(argc, argv);

    SettingsPageFixture fixture;
    // The shipped notices, copied where the fixture's page reads them.
    const QDir shipped(QStringLiteral(MURMUR_SHIPPED_NOTICES));
    const QString folder = fixture.support.noticesRoot.file(u"ThirdPartyNotices"_s);
    QDir().mkpath(folder);
    // QFile::copy does not overwrite: a name already in the folder keeps its present text.
    for (const QString& name : shipped.entryList(QDir::Files))
        QFile::copy(shipped.filePath(name), folder + u'/' + name);

    // Built only once the notices are in place; an empty list ends the run here, before a page
    // without licences could be timed.
    AcknowledgementsViewModel acknowledgements(fixture.services());
    if (acknowledgements.licenseDocuments().isEmpty()) {
        std::fprintf(stderr, "no licence text loaded from %s\n", qPrintable(shipped.path()));
        return 1;
    }
    bench::ThemedPageView themed;
    if (!themed.load(u"qrc:/Murmurscribe/Ui/settings/AcknowledgementsView.qml"_s, &acknowledgements))
        return 1;
    QQuickView& view = themed.view;
    view.resize(560, 640);
    bench::FrameClock clock(view);
    view.show();
    if (!clock.waitForFrame(5000)) {
        std::fprintf(stderr, "the page drew no frame\n");
        return 1;
    }
    QList<QQuickItem*> licenses;
    acknowledgementsFindAll(view.contentItem(), u"acknowledgementsLicense"_s, licenses);
    // Opening the licences changes the page's height, so a frame is awaited afterwards to keep
    // that layout work out of the first scroll step's time.
    for (QQuickItem* license : licenses)
        license->setProperty("expanded", true);
    clock.waitForFrame(kFrameWaitMs);

    QQuickItem* scroll = bench::findItem(view.contentItem(), u"acknowledgementsScroll"_s);
    if (!scroll) {
        std::fprintf(stderr, "the page's scroll area is not there\n");
        return 1;
    }
    std::vector<double> frames;
    for (int pass = 0; pass < kPasses; ++pass) {
        // Down first, then up: each pass leaves the page at the top, where the next one starts.
        for (const bool down : {true, false}) {
            const std::vector<double> some =
                bench::scrollThrough(clock, *scroll, down, kStepPixels, kMaxSteps, kFrameWaitMs);
            frames.insert(frames.end(), some.begin(), some.end());
        }
    }
    if (frames.empty()) {
        std::fprintf(stderr, "no scroll frames\n");
        return 1;
    }
    // The goal is judged on the slowest frame alone: with 400 frames at 5 ms and one at 17 ms the
    // median is 5, yet the goal is missed.
    const double worst = bench::percentile(frames, 1.0);
    // A frame of exactly 16 ms already counts as over.
    const auto over = std::count_if(frames.cbegin(), frames.cend(), [](double ms) { return ms >= kFrameGoalMs; });
    std::printf("acknowledgements, 560x640, offscreen, software renderer, %lld licences open, %.0f px of content:\n",
                static_cast<long long>(licenses.size()), scroll->property("contentHeight").toDouble());
    // The 90 px is written into the text, so it has to change together with kStepPixels.
    std::printf("  scrolled through, 90 px steps: %zu frames: median %.2f ms, 95th percentile %.2f ms, worst %.2f ms; "
                "%lld over %.0f ms\n",
                frames.size(), bench::percentile(frames, 0.5), bench::percentile(frames, 0.95), worst,
                static_cast<long long>(over), kFrameGoalMs);
    const bool met = bench::reportGoal({"worst scroll frame", kFrameGoalMs, "ms"}, worst);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
