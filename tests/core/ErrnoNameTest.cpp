/*
 * Checks that errnoName turns known errno values into their symbols and an unknown one into its
 * digits.
 */
#include "core/ErrnoName.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

TEST(ErrnoName, givesTheSymbolicNameOrTheNumber) {
    EXPECT_EQ(errnoName(ENOENT), u"ENOENT"_s);
    EXPECT_EQ(errnoName(ENOSPC), u"ENOSPC"_s);
    EXPECT_EQ(errnoName(98765), u"98765"_s);
}
