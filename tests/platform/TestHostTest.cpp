/*
 * Runs the test-host check in child processes that report through their exit code: the answer is
 * yes exactly when XCTestConfigurationFilePath exists in the environment, even with an empty
 * value, and the first answer is kept for the rest of the process. The last test stays in this
 * process and checks the log line written when a start-up step is skipped.
 */
#include "platform/testhost/TestHost.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

// Each death test re-runs this binary, so the flag is computed afresh in a
// process whose environment the test sets before the first use.
class TestHost : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TestHost, variableSetEvenEmptyMarksTheTestHost) {
    EXPECT_EXIT(
        {
            qputenv("XCTestConfigurationFilePath", QByteArray());
            std::exit(isHostedByTestRunner() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TestHost, missingVariableIsNoTestHost) {
    EXPECT_EXIT(
        {
            qunsetenv("XCTestConfigurationFilePath");
            std::exit(isHostedByTestRunner() ? 0 : 1);
        },
        ::testing::ExitedWithCode(1), "");
}

// The child exits with 0 only if the first answer was false and stays false after the variable
// appears.
TEST_F(TestHost, flagKeepsItsFirstValue) {
    EXPECT_EXIT(
        {
            qunsetenv("XCTestConfigurationFilePath");
            const bool first = isHostedByTestRunner();
            qputenv("XCTestConfigurationFilePath", "/tmp/config");
            std::exit(!first && !isHostedByTestRunner() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TestHost, skipLineNamesTheStep) {
    LogCapture log;
    logSkippedUnderTestHost(u"Sparkle updater start");
    EXPECT_EQ(log.lines(), QStringList{u"[AppRuntime] hosting XCTest — skipped Sparkle updater start"_s});
}
