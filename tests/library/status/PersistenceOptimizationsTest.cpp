#include "library/status/PersistenceOptimizations.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(PersistenceOptimizations, areOnUntilTheSettingTurnsThemOff) {
    EXPECT_EQ(PersistenceOptimizations::disabledSetting().name, u"persistenceOptimizationsDisabled"_s);
    EXPECT_FALSE(PersistenceOptimizations::disabledSetting().defaultValue);
    EXPECT_TRUE(PersistenceOptimizations::enabled());
    PersistenceOptimizations::setDisabled(true);
    EXPECT_FALSE(PersistenceOptimizations::enabled());
    PersistenceOptimizations::setDisabled(false);
    EXPECT_TRUE(PersistenceOptimizations::enabled());
}
