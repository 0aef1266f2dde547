#include "core/OneShotTimers.h"

#include "fakes/core/FakeClock.h"
#include "support/SpinUntil.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

// An owner that arms one timer per click must not keep the handles of those
// that fired: a panel open all day would grow by one per click.
TEST(OneShotTimers, eachTimerLetsGoOfItsHandleWhenItFires) {
    FakeClock clock;
    QObject owner;
    OneShotTimers timers;
    std::vector<int> fired;
    for (int click = 0; click < 100; ++click)
        timers.start(clock, std::chrono::milliseconds(1000 + click), &owner, [&fired, click] { fired.push_back(click); });
    EXPECT_EQ(timers.waitingCount(), 100);

    clock.advance(1049ms);
    EXPECT_EQ(fired.size(), 50u);
    EXPECT_EQ(timers.waitingCount(), 50);

    clock.advance(1s);
    EXPECT_EQ(fired.size(), 100u);
    EXPECT_EQ(fired.front(), 0);
    EXPECT_EQ(fired.back(), 99);
    EXPECT_EQ(timers.waitingCount(), 0);
}

TEST(OneShotTimers, anActionMayEndTheOwnerOfTheSet) {
    FakeClock clock;
    struct Owner : QObject {
        OneShotTimers timers;
    };
    auto owner = std::make_unique<Owner>();
    bool later = false;
    owner->timers.start(clock, 10ms, owner.get(), [&owner] { owner.reset(); });
    owner->timers.start(clock, 20ms, owner.get(), [&later] { later = true; });
    clock.advance(100ms);
    EXPECT_EQ(owner, nullptr);
    // The second went with the set, so it never fired.
    EXPECT_FALSE(later);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST(OneShotTimers, firesOnTheQtTimerSourceAndDropsItsHandle) {
    QObject owner;
    OneShotTimers timers;
    bool fired = false;
    timers.start(QtTimerSource::shared(), 0ms, &owner, [&fired] { fired = true; });
    ASSERT_TRUE(spinUntil([&] { return fired; }));
    EXPECT_EQ(timers.waitingCount(), 0);
}
