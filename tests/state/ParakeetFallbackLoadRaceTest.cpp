#include "state/ParakeetFallbackLoadRace.h"

#include "state/VirevidState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

using Outcome = ParakeetFallbackLoadOutcome;

// The load finishing after its time-out already resolved the race changes
// nothing: the waiter keeps the time-out.
TEST(ParakeetFallbackLoadRace, lateLoadAfterTheTimeoutIsIgnored) {
    ParakeetFallbackLoadRace race;
    std::vector<Outcome::Kind> delivered;
    race.wait([&](const Outcome& outcome) { delivered.push_back(outcome.kind()); });
    EXPECT_TRUE(delivered.empty());

    race.resolve(Outcome::timedOut());
    race.resolve(Outcome::loaded(nullptr));
    race.resolve(Outcome::cancelled());
    EXPECT_EQ(delivered, std::vector<Outcome::Kind>{Outcome::Kind::timedOut});
}

TEST(ParakeetFallbackLoadRace, waiterArrivingAfterTheOutcomeResumesAtOnce) {
    ParakeetFallbackLoadRace race;
    race.resolve(Outcome::failed(u"parakeet_load_not_started"_s));
    race.resolve(Outcome::timedOut());
    std::optional<Outcome> delivered;
    race.wait([&](const Outcome& outcome) { delivered = outcome; });
    ASSERT_TRUE(delivered.has_value());
    EXPECT_EQ(delivered->kind(), Outcome::Kind::failed);
    EXPECT_EQ(delivered->reason(), u"parakeet_load_not_started"_s);
}

// The continuation runs outside the lock: it may resolve the race again (as
// a cancellation racing the load would) without deadlocking, and is still
// resumed only once.
TEST(ParakeetFallbackLoadRace, continuationMayTouchTheRaceAndRunsOnce) {
    ParakeetFallbackLoadRace race;
    int calls = 0;
    race.wait([&](const Outcome&) {
        ++calls;
        race.resolve(Outcome::cancelled());
    });
    race.resolve(Outcome::timedOut());
    EXPECT_EQ(calls, 1);
}

TEST(ParakeetFallbackLoadRace, concurrentOutcomesResumeTheWaiterExactlyOnce) {
    for (int round = 0; round < 50; ++round) {
        ParakeetFallbackLoadRace race;
        std::atomic<int> calls{0};
        race.wait([&](const Outcome&) { calls.fetch_add(1); });
        std::vector<std::thread> resolvers;
        for (int i = 0; i < 4; ++i) {
            resolvers.emplace_back([&race, i] {
                race.resolve(i % 2 ? Outcome::timedOut() : Outcome::cancelled());
            });
        }
        for (std::thread& resolver : resolvers)
            resolver.join();
        ASSERT_EQ(calls.load(), 1) << "round " << round;
    }
}
