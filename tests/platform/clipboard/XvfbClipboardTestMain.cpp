// The main of the clipboard tests: a private X server, the xcb platform, and
// the mode in which the program plays another application that copies.
#include "XvfbClipboard.h"

#include "support/PrivateXvfbMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <unistd.h>

#include <cstdio>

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
    if (argc == 3 && qstrcmp(argv[1], "--own-clipboard") == 0) {
        QStandardPaths::setTestModeEnabled(true);
        return ownClipboard(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    return runTestsOnPrivateXvfb<QGuiApplication>(argc, argv, g_xvfbAvailable);
}
