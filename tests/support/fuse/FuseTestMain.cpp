// The main of a test program that mounts the import test file system: the
// program re-executes itself in a private mount namespace first, then runs
// as every test main does.
#include "support/PrivateFuseMount.h"
#include "support/PrivateTestHome.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    enterPrivateMountNamespace(argc, argv);
    const PrivateTestHome home;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
