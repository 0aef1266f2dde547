#pragma once

#include "support/PrivateTestHome.h"
#include "support/PrivateXvfb.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

// The main of a test program that runs on an X server of its own: Xvfb is
// started before the application so that the xcb platform finds it; without
// Xvfb the tests run offscreen and `server` stays none (they skip what needs
// the server); while they run it names the server. Listing the tests needs
// no display.
template <typename Application>
int runTestsOnPrivateXvfb(int argc, char** argv, const PrivateXvfb*& server) {
    const PrivateTestHome home;
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        QCoreApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    std::unique_ptr<PrivateXvfb> ownServer;
    if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        ownServer = std::make_unique<PrivateXvfb>();
        qputenv("DISPLAY", ownServer->display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        server = ownServer.get();
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        Application app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    server = nullptr;
    return result;
}

