// The main of the video views' tests. The rules and the views found by
// object name run offscreen with the software renderer, as the other view
// tests do; the picture needs Qt Quick's GL scene graph, so a run that
// includes a window suite starts a private X server (Mesa's GL) first. CTest
// runs each suite in a process of its own, so each gets what it needs.
#include "VideoViewsOnXvfb.h"

#include "support/PrivateTestHome.h"
#include "support/PrivateXvfb.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const PrivateXvfb* g_server = nullptr;

bool runsWindowSuites() {
    const std::string filter = ::testing::GTEST_FLAG(filter);
    const std::string positive = filter.substr(0, filter.find('-'));
    return positive == "*" || positive.empty() || positive.find("OnXvfb") != std::string::npos;
}

} // namespace

const PrivateXvfb* videoViewsXServer() {
    return g_server;
}

int main(int argc, char** argv) {
    const PrivateTestHome home;
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        QCoreApplication app(argc, argv);
        return RUN_ALL_TESTS();
    }
    std::unique_ptr<PrivateXvfb> server;
    if (runsWindowSuites() && !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        try {
            server = std::make_unique<PrivateXvfb>();
        } catch (const std::exception&) {
            server.reset();
        }
    }
    if (server) {
        qputenv("DISPLAY", server->display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("QT_QUICK_BACKEND");
        g_server = server.get();
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    g_server = nullptr;
    return result;
}
