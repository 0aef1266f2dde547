// The main of the clipboard tests: a private X server, the xcb platform, and
// the roles in which the program plays another application on the clipboard.
#include "XvfbClipboard.h"

#include "support/PrivateXvfbMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool g_xvfbAvailable = false;

void say(const QByteArray& line) {
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

QClipboard::Mode modeNamed(const char* name) {
    return qstrcmp(name, "primary") == 0 ? QClipboard::Selection : QClipboard::Clipboard;
}

// Serves the selection until standard input closes; the event loop answers
// the other clients' requests meanwhile.
int serveUntilInputCloses(QGuiApplication& app) {
    say("ready");
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return QGuiApplication::exec();
}

int ownClipboard(int argc, char** argv, const QString& text) {
    QGuiApplication app(argc, argv);
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    return serveUntilInputCloses(app);
}

// --own-items <clipboard|primary> (<type> <base64>)...
int ownItems(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    auto* contents = new QMimeData;
    for (int i = 3; i + 1 < argc; i += 2)
        contents->setData(QString::fromUtf8(argv[i]), QByteArray::fromBase64(argv[i + 1]));
    QGuiApplication::clipboard()->setMimeData(contents, modeNamed(argv[2]));
    return serveUntilInputCloses(app);
}

// Prints "ready", then "<type> <base64>" per type the selection offers,
// then "end".
int readItems(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    say("ready");
    const QMimeData* contents = QGuiApplication::clipboard()->mimeData(modeNamed(argv[2]));
    if (contents) {
        for (const QString& format : contents->formats())
            say(format.toUtf8() + ' ' + contents->data(format).toBase64());
    }
    say("end");
    return 0;
}

// A clipboard manager: copies what the clipboard holds and serves it itself.
int takeOver(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* copy = new QMimeData;
    if (const QMimeData* contents = clipboard->mimeData(QClipboard::Clipboard)) {
        for (const QString& format : contents->formats())
            copy->setData(format, contents->data(format));
    }
    clipboard->setMimeData(copy, QClipboard::Clipboard);
    return serveUntilInputCloses(app);
}

// Owns CLIPBOARD over plain xcb and never reads a request.
int ownSilently() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_intern_atom_reply_t* clipboard =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 9, "CLIPBOARD"), nullptr);
    xcb_set_selection_owner(connection, window, clipboard->atom, XCB_CURRENT_TIME);
    std::free(clipboard);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    say("ready");
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    xcb_disconnect(connection);
    return 0;
}

} // namespace

bool xvfbClipboardAvailable() {
    return g_xvfbAvailable;
}

int main(int argc, char** argv) {
    if (argc >= 2 && argv[1][0] == '-' && argv[1][1] == '-' && std::strncmp(argv[1], "--gtest", 7) != 0) {
        QStandardPaths::setTestModeEnabled(true);
        if (argc == 3 && qstrcmp(argv[1], "--own-clipboard") == 0)
            return ownClipboard(argc, argv, QString::fromLocal8Bit(argv[2]));
        if (argc >= 3 && qstrcmp(argv[1], "--own-items") == 0)
            return ownItems(argc, argv);
        if (argc == 3 && qstrcmp(argv[1], "--read-items") == 0)
            return readItems(argc, argv);
        if (qstrcmp(argv[1], "--take-over") == 0)
            return takeOver(argc, argv);
        if (qstrcmp(argv[1], "--own-silently") == 0)
            return ownSilently();
    }
    return runTestsOnPrivateXvfb<QGuiApplication>(argc, argv, g_xvfbAvailable);
}
