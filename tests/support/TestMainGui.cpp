#include "support/PrivateTestHome.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// UI test folders run on the offscreen platform (set by CTest); widgets are
// needed because dialogs and the tray go through QApplication.
int main(int argc, char** argv) {
    const PrivateTestHome home;
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
