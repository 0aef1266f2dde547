// The main of the key layer's tests. With --text-field it is instead the
// application that receives typed text: a Qt text field on $DISPLAY that
// reports "ready" once it has the keyboard focus, then its text after each
// change (UTF-8 in hex), until standard input closes.
#include "support/PrivateTestHome.h"

#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

namespace {

int runTextField(int argc, char** argv) {
    QApplication app(argc, argv);
    QLineEdit field;
    field.resize(600, 40);
    field.show();
    QObject::connect(&field, &QLineEdit::textChanged, &field, [](const QString& text) {
        std::printf("text %s\n", text.toUtf8().toHex().constData());
        std::fflush(stdout);
    });
    // Without a window manager the window takes the focus itself, once
    // it is mapped.
    QTimer focus;
    QObject::connect(&focus, &QTimer::timeout, &field, [&field, &focus] {
        if (field.isActiveWindow() && field.hasFocus()) {
            focus.stop();
            std::puts("ready");
            std::fflush(stdout);
            return;
        }
        field.activateWindow();
        field.setFocus();
    });
    focus.start(20);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && qstrcmp(argv[1], "--text-field") == 0) {
        QStandardPaths::setTestModeEnabled(true);
        return runTextField(argc, argv);
    }
    const PrivateTestHome home;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
