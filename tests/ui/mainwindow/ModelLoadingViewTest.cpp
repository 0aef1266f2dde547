// The model loading view on the offscreen platform.
#include "RecordingControlsViewHarness.h"

#include "state/ProgressTicker.h"
#include "models/ModelManagerFixture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "ui/design/SymbolMap.h"
#include "ui/mainwindow/ModelLoadingViewModel.h"
#include "ui/qml/design/DesignPalette.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The base is built first, so its state exists when the members here are made, and the constructor
// body loads the view last, once the view model is ready for it.
struct ModelLoadingWindow : RecordingControlsViewHarness {
    // With `failed` the error is set before the view loads, so the view meets it from its first
    // evaluation. Otherwise the view starts in its loading look and a test can bring the error
    // later.
    explicit ModelLoadingWindow(bool failed = false) {
        if (failed)
            state->setModelLoadError(u"The model could not be loaded."_s);
        // The view gets a plain pointer; `loading` keeps the ownership.
        load(u"main/ModelLoadingView.qml"_s, {{u"viewModel"_s, QVariant::fromValue(loading.get())}}, QSize(600, 500));
    }
    // The base destructor also resets the view, but it runs after the members below are destroyed,
    // when the view would still point at a deleted view model. Resetting here takes the view down
    // first, and the base's reset then finds nothing to do.
    ~ModelLoadingWindow() { view.reset(); }

    // The name has to exist in the loaded view, because the result is dereferenced unchecked. A
    // paused animation still counts as running in QML, which is why the pause test reads a second
    // property.
    bool running(const QString& animation) const { return item<QObject>(animation)->property("running").toBool(); }

    // Declaration order matters: the manager is built from these services and the view model from
    // the manager, and destruction runs the other way round.
    FakeModelManagerServices modelServices;
    ModelManager manager{modelServices.services()};
    std::unique_ptr<ModelLoadingViewModel> loading = std::make_unique<ModelLoadingViewModel>(*state, manager);
};

// Whether the item is in the screen reader's tree below the interface.
bool isReadBelow(QAccessibleInterface* interface, const QObject* item) {
    // Both the first lookup and child() can give null, which counts as not found.
    if (!interface)
        return false;
    // The starting interface counts as well as its descendants.
    if (interface->object() == item)
        return true;
    // The search goes depth first and ends at the first match.
    for (int i = 0; i < interface->childCount(); ++i) {
        if (isReadBelow(interface->child(i), item))
            return true;
    }
    return false;
}

// The token is a pointer to a palette getter, so one helper serves different colours. Expected
// values come from the palette itself, and a changed shade needs no edit in the tests.
QColor lightColor(QColor (DesignPalette::*token)() const) {
    return (DesignPalette::forAppearance(false)->*token)();
}

} // namespace

// One window goes through loading, failure and loading again, so each block depends on the state
// the one before it left.
TEST(ModelLoadingView, pulsesAndBreathesUntilAnErrorArrivesAndStaysStillAfterARetry) {
    ModelLoadingWindow window;
    QQuickItem* symbol = window.item(u"modelLoadingSymbol"_s);
    QQuickItem* pulseRing = window.item(u"modelLoadingPulseRing"_s);
    QQuickItem* track = window.item(u"modelLoadingTrackRing"_s);
    // Later lines dereference these items, so a missing one ends the test here instead of crashing
    // it.
    ASSERT_TRUE(symbol && pulseRing && track);
    EXPECT_TRUE(window.running(u"modelLoadingPulse"_s));
    EXPECT_TRUE(window.running(u"modelLoadingBreathing"_s));
    EXPECT_TRUE(pulseRing->isVisible());
    EXPECT_EQ(symbol->property("text").toString(), SymbolMap::glyph(u"murmurscribe.waveform"_s));
    // `border` is a grouped property: its colour is read through the object it returns.
    EXPECT_EQ(track->property("border").value<QObject*>()->property("color").value<QColor>(),
              lightColor(&DesignPalette::subtleBorder));

    window.state->setModelLoadError(u"The model could not be loaded."_s);
    window.settle();
    EXPECT_FALSE(window.running(u"modelLoadingPulse"_s));
    EXPECT_FALSE(window.running(u"modelLoadingBreathing"_s));
    // Stopping an animation leaves its target at the value it had reached, so the resting scales
    // are checked apart from the running flags.
    EXPECT_DOUBLE_EQ(window.root()->property("pulseScale").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(symbol->scale(), 0.97);
    EXPECT_FALSE(pulseRing->isVisible());
    EXPECT_EQ(symbol->property("text").toString(), SymbolMap::glyph(u"exclamationmark.triangle"_s));
    EXPECT_EQ(symbol->property("color").value<QColor>(), lightColor(&DesignPalette::errorRed));
    QColor failedTrack = lightColor(&DesignPalette::errorRed);
    // Scales the token's own alpha instead of replacing it: an opaque red ends at 0.3.
    failedTrack.setAlphaF(failedTrack.alphaF() * 0.3f);
    EXPECT_EQ(track->property("border").value<QObject*>()->property("color").value<QColor>(), failedTrack);

    // A retry clears the error: the view loads again, without its motion.
    window.state->setModelLoadError(std::nullopt);
    window.settle();
    EXPECT_TRUE(window.item(u"modelLoadingStatus"_s)->isVisible());
    EXPECT_FALSE(window.running(u"modelLoadingPulse"_s));
    EXPECT_FALSE(window.running(u"modelLoadingBreathing"_s));
}

// Where nobody sees the view (its window minimised or hidden, or the view
// itself not shown) its pulse and breathing pause where they are and go on
// when it shows again: each of their frames redraws the whole window.
TEST(ModelLoadingView, pausesItsMotionWhereNobodySeesIt) {
    ModelLoadingWindow window;
    const auto paused = [&](const QString& animation) {
        return window.item<QObject>(animation)->property("paused").toBool();
    };
    // The order is pulse running, pulse paused, breathing running, breathing paused; the two
    // expected vectors below follow it.
    const auto state = [&] {
        return std::vector<bool> {window.running(u"modelLoadingPulse"_s), paused(u"modelLoadingPulse"_s),
                                  window.running(u"modelLoadingBreathing"_s), paused(u"modelLoadingBreathing"_s)};
    };
    const std::vector<bool> moving {true, false, true, false};
    // Running has to stay true here. A stopped animation would report false and start over later,
    // where a paused one goes on from its place.
    const std::vector<bool> pausedWhereItWas {true, true, true, true};
    EXPECT_EQ(state(), moving);

    // Each pair is a way to put the view out of sight and its undo. The undo must be complete,
    // because the next pair starts from the same window.
    const std::vector<std::pair<std::function<void()>, std::function<void()>>> unseen {
        {[&] { window.view->showMinimized(); }, [&] { window.view->showNormal(); }},
        {[&] { window.view->hide(); }, [&] { window.view->show(); }},
        {[&] { window.root()->setVisible(false); }, [&] { window.root()->setVisible(true); }},
    };
    for (std::size_t i = 0; i < unseen.size(); ++i) {
        unseen[i].first();
        window.settle();
        // The printed index names the way: 0 is minimised, 1 a hidden window, 2 an invisible root
        // item.
        EXPECT_EQ(state(), pausedWhereItWas) << i;
        unseen[i].second();
        window.settle();
        EXPECT_EQ(state(), moving) << i;
    }
}

// The error is there before the view is created, so this catches motion that starts on creation,
// which the first test cannot.
TEST(ModelLoadingView, aViewShownWithAnErrorNeverStartsItsMotion) {
    ModelLoadingWindow window(true);
    EXPECT_FALSE(window.running(u"modelLoadingPulse"_s));
    EXPECT_FALSE(window.running(u"modelLoadingBreathing"_s));
    EXPECT_TRUE(window.item(u"modelLoadingError"_s)->isVisible());
    EXPECT_FALSE(window.item(u"modelLoadingProgressArc"_s)->isVisible());
}

TEST(ModelLoadingView, readsTheStatusWithItsPercentageOnlyOnceTheLoadHasProgressed) {
    ModelLoadingWindow window;
    QQuickItem* status = window.item(u"modelLoadingStatus"_s);
    ASSERT_TRUE(status);
    // Qt owns the interface, so nothing deletes it here, and the same pointer is read again after
    // the progress changes.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(status);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name),
              modelLoadDiagnosticPhaseLoadingText(ModelLoadDiagnosticPhase::loading));
    // Without progress the description is empty, not "0%".
    EXPECT_EQ(accessible->text(QAccessible::Description), QString());
    EXPECT_DOUBLE_EQ(window.root()->property("displayedProgress").toDouble(), 0);
    // With nothing to draw the arc's canvas stays out of the frame.
    QQuickItem* arc = window.item(u"modelLoadingProgressArc"_s);
    ASSERT_TRUE(arc);
    EXPECT_FALSE(arc->isVisible());

    window.state->progressTicker->setModelLoadingProgress(0.6);
    window.settle();
    // The spoken percentage is already at its new value after settling, while the drawn progress
    // is animated towards it; hence a plain check here and a wait for the arc.
    EXPECT_EQ(accessible->text(QAccessible::Description), u"60%"_s);
    // The arc follows over 0.3 s.
    EXPECT_TRUE(spinUntil([&] { return qFuzzyCompare(window.root()->property("displayedProgress").toDouble(), 0.6); }));
    EXPECT_TRUE(arc->isVisible());
    // The icon group is decoration only.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(window.view.get());
    // Finding the status first proves that the walk reaches the view's items. Without it the check
    // on the icon would also pass on an empty tree.
    ASSERT_TRUE(isReadBelow(tree, status));
    EXPECT_FALSE(isReadBelow(tree, window.item(u"modelLoadingIcon"_s)));
}

TEST(ModelLoadingView, showsTheHintAndTheDiskWarningWhileLoading) {
    ModelLoadingWindow window;
    QQuickItem* hint = window.item(u"modelLoadingHint"_s);
    QQuickItem* warning = window.item(u"modelLoadingDiskWarning"_s);
    ASSERT_TRUE(hint && warning);
    // Checked before the notice is set, so that the warning's later appearance comes from the
    // changes below.
    EXPECT_FALSE(warning->isVisible());
    window.state->setModelLoadDiagnosticPhase(ModelLoadDiagnosticPhase::suspectedRepeatedOptimization);
    window.state->setActiveBackend(u"parakeet"_s);
    // The notice carries the backend it is about, here the one just made active.
    window.state->setModelLoadDiskSpaceNotice(ModelLoadDiskSpaceNotice{ASRBackend::parakeet, u"Only 1 GB left"_s});
    window.settle();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->property("text").toString(),
              modelLoadDiagnosticPhaseGuidanceText(ModelLoadDiagnosticPhase::suspectedRepeatedOptimization));
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(window.item(u"modelLoadingDiskWarningText"_s)->property("text").toString(), u"Only 1 GB left"_s);
}

TEST(ModelLoadingView, aFailureOffersItsActionsAndHidesThemWhileTheyRun) {
    ModelLoadingWindow window(true);
    QQuickItem* retry = window.item(u"modelLoadingRetryButton"_s);
    QQuickItem* pair = window.item(u"modelLoadingRetryAndRedownload"_s);
    QQuickItem* progress = window.item(u"modelLoadingRedownloadProgress"_s);
    ASSERT_TRUE(retry && pair && progress);
    // With no model marked for a re-download, the failure offers the single retry button and not
    // the pair.
    EXPECT_TRUE(retry->isVisible());
    EXPECT_FALSE(pair->isVisible());
    EXPECT_FALSE(progress->isVisible());

    // A damaged Virevid model: Retry beside Re-download.
    window.state->setActiveBackend(u"virevid"_s);
    // The marked model is also the current one, under the active backend. All of it is set before
    // settling, so the view is judged on the complete case.
    window.state->setCurrentModel(VirevidModel::largeTurbo);
    window.state->setVirevidModelNeedingRedownload(VirevidModel::largeTurbo);
    window.settle();
    EXPECT_FALSE(retry->isVisible());
    EXPECT_TRUE(pair->isVisible());
    window.state->setRetryingModelLoad(true);
    window.settle();
    // During a retry the two buttons are checked for being disabled; the hidden pair belongs to
    // the re-download below.
    EXPECT_FALSE(window.item(u"modelLoadingSecondaryRetryButton"_s)->isEnabled());
    EXPECT_FALSE(window.item(u"modelLoadingRedownloadButton"_s)->isEnabled());
    // Cleared first, so that the re-download flag alone accounts for what follows.
    window.state->setRetryingModelLoad(false);

    // Its re-download runs: the status line, no buttons.
    window.state->setRedownloadingVirevidModel(true);
    window.settle();
    EXPECT_FALSE(pair->isVisible());
    EXPECT_TRUE(progress->isVisible());
    // The test sets the flag but installs nothing, so the expected text is the one for a model
    // that is not installed.
    EXPECT_EQ(window.item(u"modelLoadingRedownloadStatus"_s)->property("text").toString(),
              redownloadStatusText(ModelInstallationState::notInstalled()));
}

TEST(ModelLoadingView, anEmptyErrorStillShowsTheFailureAndRetryRuns) {
    ModelLoadingWindow window;
    window.state->setActiveBackend(u"parakeet"_s);
    window.state->setModelLoadError(u""_s);
    window.settle();
    QQuickItem* error = window.item(u"modelLoadingError"_s);
    QQuickItem* retry = window.item(u"modelLoadingRetryButton"_s);
    ASSERT_TRUE(error && retry);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("text").toString(), QString());
    EXPECT_TRUE(retry->isVisible());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(retry);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Retry"_s);

    // The click goes to the window at the button's centre in scene coordinates, so it takes the
    // usual event path and would miss a button covered by another item.
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {},
                      retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
    window.settle();
    // The flag is still set after settling, which shows that the click got through the view model
    // to the state.
    EXPECT_TRUE(window.state->isRetryingModelLoad());
    // The error went with the retry: the view loads again.
    EXPECT_FALSE(error->isVisible());
    EXPECT_TRUE(window.item(u"modelLoadingStatus"_s)->isVisible());
}
