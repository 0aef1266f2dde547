/*
 * Runs the linked tests under a core-only Qt application, with test-mode standard paths.
 */
#include "support/PrivateTestHome.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Declared before `app`, so it is destroyed after it.
    const PrivateTestHome home;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
