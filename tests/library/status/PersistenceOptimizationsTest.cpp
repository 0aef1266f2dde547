/*
 * Checks a process-wide switch that starts on, and leaves it on again so later tests see the
 * default.
 */
#include "library/status/PersistenceOptimizations.h"

#include <gtest/gtest.h>

TEST(PersistenceOptimizations, areOnUntilSwitchedOff) {
    EXPECT_TRUE(PersistenceOptimizations::enabled());
    PersistenceOptimizations::setDisabled(true);
    EXPECT_FALSE(PersistenceOptimizations::enabled());
    PersistenceOptimizations::setDisabled(false);
    EXPECT_TRUE(PersistenceOptimizations::enabled());
}
