// The main of the clipboard tests: a private X server, the xcb platform, and
// the roles in which the program plays another application on the clipboard.
#include "XvfbClipboard.h"

#include "platform/xcb/XcbConnection.h"
#include "support/PrivateXvfbMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace {

const PrivateXvfb* g_xvfb = nullptr;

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

// --own-pattern <type> <size>: one type of `size` bytes, too large for one
// property, so that it goes in increments.
int ownPattern(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    auto* contents = new QMimeData;
    contents->setData(QString::fromUtf8(argv[2]), patternBytes(QByteArray(argv[3]).toLongLong()));
    QGuiApplication::clipboard()->setMimeData(contents, QClipboard::Clipboard);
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

// Makes a window of its own the owner of CLIPBOARD, then says "ready".
xcb_window_t takeClipboard(const XcbConnection& x) {
    const xcb_window_t window = xcb_generate_id(x.get());
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(x.get(), window, x.atom("CLIPBOARD"), XCB_CURRENT_TIME);
    x.sync();
    say("ready");
    return window;
}

// Owns CLIPBOARD over plain xcb and never reads a request.
int ownSilently() {
    const XcbConnection x {QString()};
    if (!x.isConnected())
        return 1;
    takeClipboard(x);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

// --own-incrementally <type> <size> <chunk>: owns CLIPBOARD over plain xcb
// and sends `size` bytes of patternBytes under `type` in increments of
// `chunk` bytes (the INCR protocol), as toolkits do for large contents.
int ownIncrementally(const char* typeName, qsizetype size, qsizetype chunk) {
    const XcbConnection x {QString()};
    if (!x.isConnected())
        return 1;
    xcb_connection_t* connection = x.get();
    const xcb_atom_t targets = x.atom("TARGETS");
    const xcb_atom_t incr = x.atom("INCR");
    const xcb_atom_t type = x.atom(typeName);
    takeClipboard(x);

    const QByteArray contents = patternBytes(size);
    // The transfer under way: where it goes and how far it got; past the
    // end once the closing empty increment is out.
    xcb_window_t requestor = XCB_WINDOW_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    qsizetype sent = 0;
    pollfd descriptors[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const uint8_t kind = event->response_type & 0x7f;
            if (kind == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
                xcb_selection_notify_event_t notify {};
                notify.response_type = XCB_SELECTION_NOTIFY;
                notify.time = request->time;
                notify.requestor = request->requestor;
                notify.selection = request->selection;
                notify.target = request->target;
                notify.property = request->property;
                if (request->target == targets) {
                    const xcb_atom_t offered[] = {targets, type};
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                        XCB_ATOM_ATOM, 32, 2, offered);
                } else if (request->target == type) {
                    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(connection, request->requestor, XCB_CW_EVENT_MASK, &events);
                    const auto total = static_cast<uint32_t>(size);
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                        incr, 32, 1, &total);
                    requestor = request->requestor;
                    property = request->property;
                    sent = 0;
                } else {
                    notify.property = XCB_ATOM_NONE;
                }
                xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&notify));
            } else if (kind == XCB_PROPERTY_NOTIFY) {
                const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (changed->window == requestor && changed->atom == property &&
                    changed->state == XCB_PROPERTY_DELETE && sent <= size) {
                    const qsizetype length = std::min(chunk, size - sent);
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                                        static_cast<uint32_t>(length), contents.constData() + sent);
                    sent += length > 0 ? length : 1;
                }
            }
            std::free(event);
        }
        xcb_flush(connection);
        if (x.hasError() || ::poll(descriptors, 2, -1) < 0)
            break;
        if (descriptors[1].revents) {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
    }
    return 0;
}

} // namespace

bool xvfbClipboardAvailable() {
    return g_xvfb != nullptr;
}

int main(int argc, char** argv) {
    if (argc >= 2 && argv[1][0] == '-' && argv[1][1] == '-' && std::strncmp(argv[1], "--gtest", 7) != 0) {
        QStandardPaths::setTestModeEnabled(true);
        if (argc == 3 && qstrcmp(argv[1], "--own-clipboard") == 0)
            return ownClipboard(argc, argv, QString::fromLocal8Bit(argv[2]));
        if (argc >= 3 && qstrcmp(argv[1], "--own-items") == 0)
            return ownItems(argc, argv);
        if (argc == 4 && qstrcmp(argv[1], "--own-pattern") == 0)
            return ownPattern(argc, argv);
        if (argc == 3 && qstrcmp(argv[1], "--read-items") == 0)
            return readItems(argc, argv);
        if (qstrcmp(argv[1], "--take-over") == 0)
            return takeOver(argc, argv);
        if (argc == 5 && qstrcmp(argv[1], "--own-incrementally") == 0)
            return ownIncrementally(argv[2], QByteArray(argv[3]).toLongLong(), QByteArray(argv[4]).toLongLong());
        if (qstrcmp(argv[1], "--own-silently") == 0)
            return ownSilently();
    }
    return runTestsOnPrivateXvfb<QGuiApplication>(argc, argv, g_xvfb);
}
