// The main of the clipboard tests: a private X server, the xcb platform, and
// the mode in which the program plays another application that copies.
#include "XvfbClipboard.h"

#include "support/PrivateXvfb.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

bool g_xvfbAvailable = false;

// Owns the clipboard with the text until standard input closes; the event
// loop serves the other clients' requests for it meanwhile.
int ownClipboard(int argc, char** argv, const QString& text) {
    QGuiApplication app(argc, argv);
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return QGuiApplication::exec();
}

} // namespace

bool xvfbClipboardAvailable() {
    return g_xvfbAvailable;
}

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    if (argc == 3 && qstrcmp(argv[1], "--own-clipboard") == 0)
        return ownClipboard(argc, argv, QString::fromLocal8Bit(argv[2]));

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
        g_xvfbAvailable = true;
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
