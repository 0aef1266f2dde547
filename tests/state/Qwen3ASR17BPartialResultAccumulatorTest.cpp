#include "state/Qwen3ASR17BPartialResultAccumulator.h"

#include "fakes/core/FakeClock.h"
#include "support/PrintTo.h"

#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kInterval = 0.08;

} // namespace

// The first result goes out at once; results arriving while a publication
// is pending replace what it will carry; the next waits out the interval.
TEST(PartialResultAccumulator, publishesTheNewestResultAtMostOncePerInterval) {
    FakeClock clock;
    PartialResultAccumulator<QString> accumulator(clock);
    EXPECT_EQ(accumulator.offer(u"he"_s, kInterval), 0.0);
    clock.advance(0.02);
    EXPECT_EQ(accumulator.offer(u"hello"_s, kInterval), std::nullopt);
    EXPECT_EQ(accumulator.take(kInterval), u"hello"_s);

    clock.advance(0.03);
    const std::optional<double> delay = accumulator.offer(u"hello wor"_s, kInterval);
    ASSERT_TRUE(delay.has_value());
    EXPECT_NEAR(*delay, 0.05, 1e-9);
    clock.advance(*delay);
    EXPECT_EQ(accumulator.take(kInterval), u"hello wor"_s);

    // Long after the last publication the wait is capped at nothing.
    clock.advance(5);
    EXPECT_EQ(accumulator.offer(u"hello world"_s, kInterval), 0.0);
}

TEST(PartialResultAccumulator, publishesNothingAfterClose) {
    FakeClock clock;
    PartialResultAccumulator<QString> accumulator(clock);
    ASSERT_EQ(accumulator.offer(u"partial"_s, kInterval), 0.0);
    accumulator.close();
    EXPECT_EQ(accumulator.take(kInterval), std::nullopt);
    EXPECT_EQ(accumulator.offer(u"late"_s, kInterval), std::nullopt);
    EXPECT_EQ(accumulator.take(kInterval), std::nullopt);
}

// The engine offers from its own thread: however many results race in, only
// one publication is pending at a time.
TEST(PartialResultAccumulator, concurrentOffersScheduleOnePublication) {
    FakeClock clock;
    PartialResultAccumulator<int> accumulator(clock);
    std::atomic<int> scheduled{0};
    std::vector<std::thread> engines;
    for (int t = 0; t < 4; ++t) {
        engines.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                if (accumulator.offer(t * 1000 + i, kInterval))
                    scheduled.fetch_add(1);
            }
        });
    }
    for (std::thread& engine : engines)
        engine.join();
    EXPECT_EQ(scheduled.load(), 1);
    EXPECT_TRUE(accumulator.take(kInterval).has_value());
}

// The run's failure path keeps the newest result; a publication that was
// pending then carries nothing, and no later result is taken.
TEST(PartialResultAccumulator, closeTakingLatestHandsBackTheNewestResult) {
    FakeClock clock;
    PartialResultAccumulator<QString> accumulator(clock);
    EXPECT_EQ(accumulator.closeTakingLatest().has_value(), false) << "a result before any was offered";

    PartialResultAccumulator<QString> running(clock);
    ASSERT_EQ(running.offer(u"one"_s, kInterval), 0.0);
    EXPECT_EQ(running.offer(u"one two"_s, kInterval), std::nullopt);
    EXPECT_EQ(running.closeTakingLatest(), u"one two"_s);
    EXPECT_EQ(running.take(kInterval), std::nullopt) << "the pending publication still carried a result";
    EXPECT_EQ(running.offer(u"one two three"_s, kInterval), std::nullopt);
    EXPECT_EQ(running.closeTakingLatest(), u"one two"_s) << "a result offered after the close was kept";
}

// The engine keeps offering from its thread while the run closes: what the
// close handed back is the last result ever kept, so nothing offered after
// it can be lost or slip in.
TEST(PartialResultAccumulator, closeTakingLatestRacesWithOffers) {
    for (int round = 0; round < 50; ++round) {
        FakeClock clock;
        PartialResultAccumulator<int> accumulator(clock);
        std::atomic<bool> started{false};
        std::thread engine([&] {
            for (int i = 1; i <= 20000; ++i) {
                accumulator.offer(i, kInterval);
                started.store(true);
            }
        });
        while (!started.load()) {
        }
        const std::optional<int> kept = accumulator.closeTakingLatest();
        engine.join();
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(accumulator.closeTakingLatest(), kept) << "round " << round;
        EXPECT_EQ(accumulator.take(kInterval), std::nullopt);
    }
}
