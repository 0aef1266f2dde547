#include "platform/activation/XcbActivationWatcher.h"

#include "core/Log.h"
#include "platform/xcb/XcbReply.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kXcbActivationWatcherTag = u"ApplicationActivationWatcher";

// Who is active: an application by its process, or by its window where the
// window names no process; nobody, or this process, when empty.
struct ActiveApplication {
    qint64 processId = 0;
    xcb_window_t window = XCB_WINDOW_NONE;
    bool operator==(const ActiveApplication&) const = default;
};

} // namespace

struct XcbActivationWatcher::Impl {
    explicit Impl(XcbActivationWatcher& owner) : owner(owner) {}
    ~Impl() {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    bool connect(const QString& displayName);
    xcb_atom_t atom(const char* name);
    std::optional<quint32> cardinalProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
    std::optional<ActiveApplication> readActive();
    bool isOwnQtWindow(xcb_window_t window) const;
    void processEvents();

    XcbActivationWatcher& owner;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t activeWindowAtom = XCB_ATOM_NONE;
    xcb_atom_t pidAtom = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> notifier;
    std::optional<ActiveApplication> active;
};

bool XcbActivationWatcher::Impl::connect(const QString& displayName) {
    const QByteArray display = QFile::encodeName(displayName);
    int screenNumber = 0;
    connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        logLine(kXcbActivationWatcherTag, u"cannot connect to the X server; activations of other applications are not watched"_s);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        logLine(kXcbActivationWatcherTag, u"the X server has no such screen; activations of other applications are not watched"_s);
        return false;
    }
    root = screens.data->root;
    activeWindowAtom = atom("_NET_ACTIVE_WINDOW");
    pidAtom = atom("_NET_WM_PID");
    if (activeWindowAtom == XCB_ATOM_NONE || pidAtom == XCB_ATOM_NONE) {
        logLine(kXcbActivationWatcherTag, u"cannot look up the window properties; activations of other applications are not watched"_s);
        return false;
    }
    // Property changes of the root window can be selected by any number of
    // clients, the window manager among them.
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    return true;
}

xcb_atom_t XcbActivationWatcher::Impl::atom(const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<quint32> XcbActivationWatcher::Impl::cardinalProperty(xcb_window_t window, xcb_atom_t property,
                                                                    xcb_atom_t type) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, type, 0, 1);
    xcb_generic_error_t* error = nullptr;
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
    // A window that went away in the meantime answers with an error.
    std::free(error);
    if (!reply || reply->type != type || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    quint32 value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

bool XcbActivationWatcher::Impl::isOwnQtWindow(xcb_window_t window) const {
    // Only windows that exist on the server: winId() would create the others.
    for (QWindow* own : QGuiApplication::allWindows()) {
        if (own->handle() && own->winId() == window)
            return true;
    }
    return false;
}

std::optional<ActiveApplication> XcbActivationWatcher::Impl::readActive() {
    const std::optional<quint32> window = cardinalProperty(root, activeWindowAtom, XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE || isOwnQtWindow(*window))
        return std::nullopt;
    const std::optional<quint32> processId = cardinalProperty(*window, pidAtom, XCB_ATOM_CARDINAL);
    if (processId && *processId != 0) {
        if (static_cast<qint64>(*processId) == QCoreApplication::applicationPid())
            return std::nullopt;
        return ActiveApplication {static_cast<qint64>(*processId), XCB_WINDOW_NONE};
    }
    return ActiveApplication {0, *window};
}

void XcbActivationWatcher::Impl::processEvents() {
    // Replies read during the checks may queue further events without the
    // descriptor becoming readable again, so the queue is drained to the end.
    for (;;) {
        bool activeChanged = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                activeChanged = activeChanged || (notify->window == root && notify->atom == activeWindowAtom);
            }
            std::free(event);
        }
        if (!activeChanged)
            break;
        const std::optional<ActiveApplication> now = readActive();
        const bool delivered = now && now != active;
        active = now;
        if (delivered)
            Q_EMIT owner.otherApplicationActivated(now->processId);
    }
    if (xcb_connection_has_error(connection)) {
        notifier.reset();
        logLine(kXcbActivationWatcherTag, u"the connection to the X server ended; activations of other applications are no longer watched"_s);
    }
}

XcbActivationWatcher::XcbActivationWatcher(const QString& displayName, QObject* parent)
    : ApplicationActivationWatcher(parent), m_impl(std::make_unique<Impl>(*this)) {
    if (!m_impl->connect(displayName))
        return;
    m_impl->active = m_impl->readActive();
    m_impl->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_impl->connection),
                                                         QSocketNotifier::Read);
    QObject::connect(m_impl->notifier.get(), &QSocketNotifier::activated, this, [this] { m_impl->processEvents(); });
    // Events that arrived with the replies above are already in the queue.
    m_impl->processEvents();
}

XcbActivationWatcher::~XcbActivationWatcher() = default;

bool XcbActivationWatcher::isWatching() const {
    return m_impl->notifier != nullptr;
}
