#include "voicetyping/TargetRestore.h"

#include "FakeTimeDriver.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/apps/FakeRunningApplications.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <stop_token>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr qint32 kTarget = 100;
constexpr qint32 kOther = 200;

struct RestoreScene {
    RestoreScene() {
        applications.add(kTarget, u"org.example.Target"_s);
        applications.add(kOther, u"org.example.Other"_s);
        applications.frontmostPID = kOther;
        applications.onFrontmostRead = [this](int) { readsAt.append(elapsed()); };
    }
    qint64 elapsed() const { return time.elapsedMilliseconds(1000.0); }

    FakeClock clock;
    FakeTimeDriver time{clock};
    FakeRunningApplications applications;
    QList<qint64> readsAt;
};

QList<qint64> everyStepUpTo(qint64 last) {
    QList<qint64> times;
    for (qint64 at = 0; at <= last; at += 20)
        times.append(at);
    return times;
}

} // namespace

// The sleeps are counted in 20 ms steps: a 300 ms wait checks at 0, 20, ...
// 280 and 300 and no more.
TEST(TargetRestore, waitingChecksEveryTwentyMillisecondsUpToTheTimeout) {
    RestoreScene scene;

    EXPECT_FALSE(scene.time.run(waitUntilFrontmost(scene.applications, scene.clock, kTarget, 300ms)));

    EXPECT_EQ(scene.readsAt, everyStepUpTo(300));
    EXPECT_EQ(scene.readsAt.size(), 16);
}

TEST(TargetRestore, waitingEndsAtTheFirstCheckThatFindsTheTarget) {
    struct Case {
        const char* name;
        std::chrono::nanoseconds timeout;
        std::optional<std::chrono::milliseconds> frontAt;
        bool expected;
        QList<qint64> readsAt;
    };
    const Case cases[] = {
        {"zero time-out, not in front", 0ns, std::nullopt, false, {0}},
        {"in front at once", 300ms, 0ms, true, {0}},
        {"comes to the front at 90 ms", 300ms, 90ms, true, {0, 20, 40, 60, 80, 100}},
        {"comes to the front at the last check", 300ms, 290ms, true, everyStepUpTo(300)},
        {"too late", 300ms, 310ms, false, everyStepUpTo(300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreScene scene;
        std::unique_ptr<TimerSource::Timer> bringFront;
        if (c.frontAt == 0ms)
            scene.applications.frontmostPID = kTarget;
        else if (c.frontAt)
            bringFront =
                scene.clock.singleShot(*c.frontAt, nullptr, [&] { scene.applications.frontmostPID = kTarget; });

        EXPECT_EQ(scene.time.run(waitUntilFrontmost(scene.applications, scene.clock, kTarget, c.timeout)),
                  c.expected);

        EXPECT_EQ(scene.readsAt, c.readsAt);
    }
}

TEST(TargetRestore, aStopEndsTheWaitWithOneMoreCheck) {
    RestoreScene scene;
    std::stop_source stop;
    const auto started =
        scene.time.start(waitUntilFrontmost(scene.applications, scene.clock, kTarget, 300ms, stop.get_token()));
    scene.time.advance(50ms);
    stop.request_stop();
    scene.time.settle();

    ASSERT_TRUE(started.done());
    EXPECT_FALSE(started.result());
    EXPECT_EQ(scene.readsAt, (QList<qint64>{0, 20, 40, 50}));
}

// Activation first, then the direct raise; the failure code tells whether
// either request was taken at all.
TEST(TargetRestore, eachRestoreEndsWithItsOutcomeAfterItsWaits) {
    struct Case {
        const char* name;
        bool running;
        bool activateAccepted;
        bool frontOnActivate;
        bool frontOnSetFrontmost;
        int setFrontmostError;
        std::optional<QString> outcome;
        QList<ApplicationTarget> frontmostSets;
        qint64 tookMilliseconds;
    };
    const Case cases[] = {
        {"activated", true, true, true, false, 0, std::nullopt, {}, 0},
        {"raised directly", true, true, false, true, 0, std::nullopt, {kTarget}, 300},
        {"raised directly after a refused activation", true, false, false, true, 0, std::nullopt, {kTarget}, 300},
        {"quit", false, true, true, true, 0, u"target_app_gone"_s, {}, 0},
        {"accepted but never in front", true, true, false, false, 0, u"target_restore_timed_out"_s, {kTarget}, 1500},
        {"raise done but never in front", true, false, false, false, 0, u"target_restore_timed_out"_s, {kTarget},
         1500},
        {"both refused", true, false, false, false, EPERM, u"target_restore_failed"_s, {kTarget}, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreScene scene;
        if (!c.running)
            scene.applications.quit(kTarget);
        scene.applications.activateAccepted = c.activateAccepted;
        scene.applications.frontOnActivate = c.frontOnActivate;
        scene.applications.frontOnSetFrontmost = c.frontOnSetFrontmost;
        scene.applications.setFrontmostError = c.setFrontmostError;

        EXPECT_EQ(scene.time.run(restoreTargetApp(scene.applications, scene.clock, kTarget)), c.outcome);

        EXPECT_EQ(scene.applications.activations, c.running ? QList<ApplicationTarget>{kTarget} : QList<ApplicationTarget>{});
        EXPECT_EQ(scene.applications.frontmostSets, c.frontmostSets);
        EXPECT_EQ(scene.elapsed(), c.tookMilliseconds);
    }
}
