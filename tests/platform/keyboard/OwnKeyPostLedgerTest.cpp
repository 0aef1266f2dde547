#include "platform/keyboard/OwnKeyPostLedger.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// Each posted event hides exactly one equal event, in any interleaving
// with other posters' events.
TEST(OwnKeyPostLedger, dropsEachOwnEventOnce) {
    const OwnKeyPostLedger::Clock::time_point start {};
    OwnKeyPostLedger ledger;
    ledger.record(105, false, start);
    ledger.record(37, true, start);
    ledger.record(37, false, start);
    ledger.record(105, true, start);

    EXPECT_TRUE(ledger.consume(105, false, start + 1ms));
    EXPECT_FALSE(ledger.consume(105, false, start + 1ms)) << "a second release is someone else's";
    EXPECT_FALSE(ledger.consume(50, true, start + 1ms));
    EXPECT_TRUE(ledger.consume(37, true, start + 1ms));
    EXPECT_TRUE(ledger.consume(37, false, start + 1ms));
    EXPECT_TRUE(ledger.consume(105, true, start + 1ms));
    EXPECT_TRUE(ledger.isEmpty());
    EXPECT_FALSE(ledger.consume(105, true, start + 1ms)) << "the user's own press after ours";
}

// An event of ours that never came back must not hide the user's key for
// long.
TEST(OwnKeyPostLedger, forgetsEventsThatDidNotComeBack) {
    const OwnKeyPostLedger::Clock::time_point start {};
    OwnKeyPostLedger ledger;
    ledger.record(105, false, start);
    ledger.record(105, true, start + 600ms);
    EXPECT_FALSE(ledger.consume(105, false, start + OwnKeyPostLedger::kLifetime));
    EXPECT_TRUE(ledger.consume(105, true, start + OwnKeyPostLedger::kLifetime));
    ledger.record(50, true, start + 2s);
    EXPECT_FALSE(ledger.consume(50, true, start + 2s + OwnKeyPostLedger::kLifetime + 1ms));
    EXPECT_TRUE(ledger.isEmpty());
}
