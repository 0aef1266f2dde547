/*
 * Checks the demonstration mode, which walks the badge through an invented update without network
 * or installation. A command-line argument turns it on, and timers on the fake clock then drive it
 * from idle to available, through a download to ready, and back to the start after a confirmation.
 * Each test moves time by exact steps, so a phase that comes a millisecond early is caught.
 */
#include "app/update/GentleUpdaterDriver.h"

#include "app/update/UpdateHarness.h"
#include "fakes/platform/FakeUpdateTransport.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;
using Phase = UpdateBadgeModel::Phase;

namespace {

const QString kDemoLine =
    u"[GentleUpdater] DEMO mode active — badge states are fake, nothing will be installed"_s;

// The demonstration runs on the fake clock alone; its badge changes arrive
// once the test lets queued calls run.
struct Demo {
    // The transport is declared before the harness because the harness is built from it. The first
    // argument is the program's name, as on a real command line.
    explicit Demo(QStringList arguments) : harness(transport, QUrl(u"https://updates.example.com"_s), arguments) {}

    // Moving the clock fires the timers, and delivering posted events then applies the badge
    // changes they queued. A step of zero is enough to deliver calls that are already waiting.
    void advance(std::chrono::milliseconds step) {
        harness.clock.advance(step);
        QCoreApplication::sendPostedEvents();
    }

    FakeUpdateTransport transport;
    UpdateHarness harness;
    LogCapture log;
};

} // namespace

TEST(UpdateBadgeDemo, showsAnInventedUpdateTwoSecondsAfterTheStart) {
    Demo demo({u"murmurscribe"_s, u"-UpdateBadgeDemo"_s});
    demo.harness.driver().activateDemoIfRequested();
    EXPECT_TRUE(demo.log.contains(kDemoLine));
    // Idle at 1999 ms and available at 2000 ms pins the delay from both sides.
    demo.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(demo.harness.badge.phase(), Phase::idle());
    demo.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(demo.harness.badge.phase(), Phase::available(u"1.6.2"_s));
}

TEST(UpdateBadgeDemo, runsTheDownloadInFiftyStepsThenShowsReady) {
    Demo demo({u"murmurscribe"_s, u"-UpdateBadgeDemo"_s});
    demo.harness.driver().activateDemoIfRequested();
    demo.advance(std::chrono::seconds(2));
    // Drops the phases up to available, so that the count further down covers the download alone.
    demo.harness.phases.clear();

    demo.harness.driver().startUpdateFromBadge();
    demo.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(demo.harness.badge.phase(), Phase::downloading(std::nullopt));
    // Steps 1 to 49 give 0.02 to 0.98, and the fiftieth, after the loop, gives exactly 1.0, five
    // seconds after the click.
    for (int step = 1; step < 50; ++step) {
        demo.advance(std::chrono::milliseconds(100));
        ASSERT_EQ(demo.harness.badge.kind(), UpdateBadgeModel::Kind::downloading) << step;
        ASSERT_NEAR(demo.harness.badge.progress(), step * 0.02, 1e-9) << step;
    }
    demo.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(demo.harness.badge.phase(), Phase::downloading(1.0));
    // One phase of unknown progress plus fifty steps. An extra or skipped badge change would go
    // unnoticed by the checks on single values.
    EXPECT_EQ(demo.harness.phases.size(), 51);
    // The full badge stays for 1500 ms before it turns ready, again tested one millisecond to
    // either side.
    demo.advance(std::chrono::milliseconds(1499));
    EXPECT_EQ(demo.harness.badge.phase(), Phase::downloading(1.0));
    demo.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(demo.harness.badge.phase(), Phase::ready(u"1.6.2"_s));
    // The run is over: no timer keeps firing.
    EXPECT_EQ(demo.harness.clock.pendingTimerCount(), 0);
    // Nothing real was asked for.
    EXPECT_TRUE(demo.transport.requested.isEmpty());
}

TEST(UpdateBadgeDemo, confirmingStartsTheDemonstrationOverWithoutInstalling) {
    Demo demo({u"murmurscribe"_s, u"-UpdateBadgeDemo"_s});
    demo.harness.driver().activateDemoIfRequested();
    // Confirms before the first two seconds have passed, so the timer from the activation is still
    // pending.
    demo.harness.driver().confirmInstall(u"1.6.2"_s);
    ASSERT_EQ(demo.harness.dialogs.count(), 1);
    EXPECT_EQ(demo.harness.dialogs.last().buttons, (QStringList{u"Install and Restart"_s, u"Later"_s}));
    demo.harness.dialogs.press(0);
    demo.advance(std::chrono::milliseconds(0));
    EXPECT_EQ(demo.harness.badge.phase(), Phase::idle());
    // Only 1500 ms have gone by since the activation, too few for its own delay of 2000 ms. The
    // version shown here must therefore come from the new start after the confirmation.
    demo.advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(demo.harness.badge.phase(), Phase::available(u"1.6.2"_s));
    EXPECT_TRUE(demo.harness.desktop.opened.isEmpty());
    EXPECT_TRUE(demo.transport.requested.isEmpty());
}

TEST(UpdateBadgeDemo, doesNothingWithoutItsArgument) {
    // Two near misses, one with a letter too many and one without the dash: the argument has to
    // match as a whole.
    Demo demo({u"murmurscribe"_s, u"-UpdateBadgeDemoX"_s, u"UpdateBadgeDemo"_s});
    demo.harness.driver().activateDemoIfRequested();
    // Well past the two seconds after which an active demonstration would show its update.
    demo.advance(std::chrono::seconds(5));
    EXPECT_FALSE(demo.log.contains(kDemoLine));
    EXPECT_FALSE(demo.harness.driver().isDemoMode());
    EXPECT_EQ(demo.harness.badge.phase(), Phase::idle());
    EXPECT_EQ(demo.harness.clock.pendingTimerCount(), 0);
}
