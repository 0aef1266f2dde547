#include "SpinUntil.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

// A state that holds at one look and is gone at the next was reached: the
// wait reports it, and looks no more once it has seen it.
TEST(SpinUntil, aStateSeenOnceIsReachedThoughItIsGoneAtTheNextLook) {
    int looks = 0;
    EXPECT_TRUE(spinUntil([&] { return ++looks == 3; }));
    EXPECT_EQ(looks, 3);
}

TEST(SpinUntil, aStateNeverSeenIsNotReached) {
    EXPECT_FALSE(spinUntil([] { return false; }, 20ms));
}
