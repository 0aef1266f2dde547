// The main of the screenshot tests: a private X server with Mesa's GL, so
// that shadows and other effects render as on a desktop.
#include "XvfbGui.h"

#include "support/PrivateXvfb.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace {
bool g_xvfbAvailable = false;
}

bool xvfbAvailable() {
    return g_xvfbAvailable;
}

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (::testing::GTEST_FLAG(list_tests)) {
        QCoreApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    std::unique_ptr<PrivateXvfb> server;
    if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        server = std::make_unique<PrivateXvfb>();
        qputenv("DISPLAY", server->display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("QT_QUICK_BACKEND");
        g_xvfbAvailable = true;
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
