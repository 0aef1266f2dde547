/*
 * Checks that a program version returns its stored version and build, and the caller's own
 * fallback word for each when it was default-constructed.
 */
#include "diagnosticsreport/ProgramVersion.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(ProgramVersion, namesAMissingValueWithTheCallersWord) {
    const ProgramVersion known{u"0.1.0"_s, u"42"_s};
    EXPECT_EQ(known.versionOr(u"unknown"), u"0.1.0"_s);
    EXPECT_EQ(known.buildOr(u"?"), u"42"_s);
    const ProgramVersion missing;
    EXPECT_EQ(missing.versionOr(u"unknown"), u"unknown"_s);
    EXPECT_EQ(missing.buildOr(u"?"), u"?"_s);
}
