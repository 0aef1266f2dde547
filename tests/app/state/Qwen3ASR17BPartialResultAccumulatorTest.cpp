#include "app/state/Qwen3ASR17BPartialResultAccumulator.h"

#include "fakes/core/FakeClock.h"
#include "support/PrintTo.h"

#include <QString>

#include <gtest/gtest.h>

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
