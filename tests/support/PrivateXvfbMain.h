#pragma once

#include "support/PrivateTestHome.h"
#include "support/PrivateXvfb.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

// The main of a test program that runs on an X server of its own: Xvfb is
// started before the application so that the xcb platform finds it; without
// Xvfb the tests run offscreen and `onXvfb` stays false (they skip what needs
// the server). Listing the tests needs no display.
template <typename Application>
int runTestsOnPrivateXvfb(int argc, char** argv, bool& onXvfb) {
    const PrivateTestHome home;
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        QCoreApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    std::unique_ptr<PrivateXvfb> server;
    if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        server = std::make_unique<PrivateXvfb>();
        qputenv("DISPLAY", server->display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        onXvfb = true;
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        Application app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
