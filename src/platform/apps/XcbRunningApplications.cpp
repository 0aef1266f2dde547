#include "platform/apps/XcbRunningApplications.h"

#include "core/Log.h"
#include "platform/apps/ApplicationIdentifiers.h"
#include "platform/process/ProcessInstances.h"
#include "platform/xcb/XcbConnection.h"

#include <QSet>

#include <cerrno>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kRunningApplicationsTag = u"RunningApplications";

// EWMH's source indication of a pager: window managers honour the request
// without their focus-stealing checks, as the user's own choice.
constexpr quint32 kSourceIndicationPager = 2;

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash > 0 ? path.left(slash) : QString();
}

} // namespace

struct XcbRunningApplications::Impl {
    Impl(const QString& displayName, QString ownIdentifier)
        : x(displayName), ownIdentifier(std::move(ownIdentifier)) {}
    ~Impl() {
        if (timestampWindow != XCB_WINDOW_NONE)
            xcb_destroy_window(x.get(), timestampWindow);
    }

    bool usable() const { return x.isConnected() && !x.hasError(); }
    std::optional<qint32> processOf(xcb_window_t window) const;
    QList<xcb_window_t> clientWindowsBottomToTop() const;
    std::optional<xcb_window_t> topWindowOf(const ApplicationTarget& target) const;
    std::optional<xcb_window_t> activeWindow() const;
    std::optional<RunningApplication> application(qint32 processID, xcb_window_t window) const;
    xcb_timestamp_t serverTime();

    XcbConnection x;
    QString ownIdentifier;
    xcb_atom_t activeWindowAtom = XCB_ATOM_NONE;
    xcb_atom_t pidAtom = XCB_ATOM_NONE;
    xcb_atom_t clientListAtom = XCB_ATOM_NONE;
    xcb_atom_t clientListStackingAtom = XCB_ATOM_NONE;
    xcb_atom_t gtkApplicationIdAtom = XCB_ATOM_NONE;
    xcb_atom_t kdeDesktopFileAtom = XCB_ATOM_NONE;
    xcb_atom_t timestampAtom = XCB_ATOM_NONE;
    xcb_window_t timestampWindow = XCB_WINDOW_NONE;
};

std::optional<qint32> XcbRunningApplications::Impl::processOf(xcb_window_t window) const {
    const std::optional<quint32> pid = x.cardinal(window, pidAtom, XCB_ATOM_CARDINAL);
    if (!pid || *pid == 0 || *pid > quint32(INT32_MAX))
        return std::nullopt;
    return static_cast<qint32>(*pid);
}

QList<xcb_window_t> XcbRunningApplications::Impl::clientWindowsBottomToTop() const {
    if (x.hasProperty(x.root(), clientListStackingAtom))
        return x.cardinals(x.root(), clientListStackingAtom, XCB_ATOM_WINDOW);
    if (x.hasProperty(x.root(), clientListAtom))
        return x.cardinals(x.root(), clientListAtom, XCB_ATOM_WINDOW);
    // No window manager: the root's children are the top-level windows, in
    // stacking order; only the mapped ones are on the screen.
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    QList<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(count);
    for (int i = 0; i < count; ++i)
        cookies.append(xcb_get_window_attributes(x.get(), children[i]));
    QList<xcb_window_t> mapped;
    for (int i = 0; i < count; ++i) {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x.get(), cookies[i], nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            mapped.append(children[i]);
    }
    return mapped;
}

std::optional<xcb_window_t> XcbRunningApplications::Impl::topWindowOf(const ApplicationTarget& target) const {
    if (target.processID == 0 && target.windowID != XCB_WINDOW_NONE) {
        // A window without a process is its application while it is listed
        // and still names none.
        const QList<xcb_window_t> windows = clientWindowsBottomToTop();
        if (windows.contains(target.windowID) && !processOf(target.windowID))
            return target.windowID;
        return std::nullopt;
    }
    const qint32 processID = target.processID;
    // A window outlives its process for a moment, and a crashed client's
    // windows stay listed until the server notices.
    if (processID <= 0 || !ProcessInstances::ownerOf(processID))
        return std::nullopt;
    const QList<xcb_window_t> windows = clientWindowsBottomToTop();
    for (auto window = windows.crbegin(); window != windows.crend(); ++window) {
        if (processOf(*window) == processID)
            return *window;
    }
    return std::nullopt;
}

std::optional<xcb_window_t> XcbRunningApplications::Impl::activeWindow() const {
    if (x.hasProperty(x.root(), activeWindowAtom)) {
        const std::optional<quint32> window = x.cardinal(x.root(), activeWindowAtom, XCB_ATOM_WINDOW);
        if (!window || *window == XCB_WINDOW_NONE)
            return std::nullopt;
        // The window manager updates the property only when it next moves
        // the focus, so for a while it names a window that has gone; and the
        // server hands a client that quit's ids to the next one that
        // connects, so that name can stand for a new client's window the
        // window manager has not mapped yet, let alone focused. Only a
        // window on the screen is in front.
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), *window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return std::nullopt;
        return *window;
    }
    // No window manager keeps the property: the window that holds the
    // keyboard focus, or the nearest of its ancestors that names a process,
    // else the top-level window that holds it (one that names none).
    const XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
    if (!focus)
        return std::nullopt;
    xcb_window_t window = focus->focus;
    while (window != XCB_WINDOW_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != x.root()) {
        if (processOf(window))
            return window;
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), window), nullptr));
        if (!tree)
            break;
        if (tree->parent == x.root())
            return window;
        window = tree->parent;
    }
    return std::nullopt;
}

std::optional<RunningApplication> XcbRunningApplications::Impl::application(qint32 processID,
                                                                           xcb_window_t window) const {
    // A process id of 0 is an application known by its window alone: its
    // executable is unknown, its window class still names it.
    if (processID != 0 && !ProcessInstances::ownerOf(processID))
        return std::nullopt;
    ApplicationIdentity identity;
    if (processID != 0)
        identity.executablePath = ProcessInstances::executablePath(processID).value_or(QString());
    if (const std::optional<QByteArray> wmClass = x.bytes(window, XCB_ATOM_WM_CLASS)) {
        // "instance\0class\0"
        const QList<QByteArray> parts = wmClass->split('\0');
        identity.windowInstance = QString::fromLocal8Bit(parts.value(0));
        identity.windowClass = QString::fromLocal8Bit(parts.value(1));
    }
    std::optional<QByteArray> desktopFile = x.bytes(window, gtkApplicationIdAtom);
    if (!desktopFile || desktopFile->isEmpty())
        desktopFile = x.bytes(window, kdeDesktopFileAtom);
    identity.desktopFileId = QString::fromUtf8(desktopFile.value_or(QByteArray()));

    RunningApplication application;
    application.processID = processID;
    application.bundleIdentifier = processID == static_cast<qint32>(::getpid())
                                       ? ownIdentifier
                                       : ApplicationIdentifiers::bundleIdentifier(identity);
    application.bundlePath = folderOf(identity.executablePath);
    application.windowID = processID == 0 ? window : 0;
    return application;
}

xcb_timestamp_t XcbRunningApplications::Impl::serverTime() {
    // The server stamps the notification of a property change with its own
    // clock: appending nothing to a property of a window of our own asks
    // for the time without changing anything.
    if (timestampWindow == XCB_WINDOW_NONE) {
        timestampWindow = xcb_generate_id(x.get());
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, timestampWindow, x.root(), -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    }
    xcb_change_property(x.get(), XCB_PROP_MODE_APPEND, timestampWindow, timestampAtom, XCB_ATOM_INTEGER, 32, 0,
                        nullptr);
    xcb_flush(x.get());
    // Only the helper window's events are selected on this connection.
    while (xcb_generic_event_t* event = xcb_wait_for_event(x.get())) {
        const XcbReply<xcb_generic_event_t> owned(event);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->window == timestampWindow && notify->atom == timestampAtom)
                return notify->time;
        }
    }
    return XCB_CURRENT_TIME;
}

XcbRunningApplications::XcbRunningApplications(const QString& displayName, const QString& ownIdentifier)
    : m_impl(std::make_unique<Impl>(displayName,
                                    ownIdentifier.isEmpty() ? ApplicationIdentifiers::kOwn.toString() : ownIdentifier)) {
    if (!m_impl->x.isConnected()) {
        logLine(kRunningApplicationsTag, u"cannot connect to the X server; no other application is seen"_s);
        return;
    }
    Impl& impl = *m_impl;
    impl.activeWindowAtom = impl.x.atom("_NET_ACTIVE_WINDOW");
    impl.pidAtom = impl.x.atom("_NET_WM_PID");
    impl.clientListAtom = impl.x.atom("_NET_CLIENT_LIST");
    impl.clientListStackingAtom = impl.x.atom("_NET_CLIENT_LIST_STACKING");
    impl.gtkApplicationIdAtom = impl.x.atom("_GTK_APPLICATION_ID");
    impl.kdeDesktopFileAtom = impl.x.atom("_KDE_NET_WM_DESKTOP_FILE");
    impl.timestampAtom = impl.x.atom("_MURMURSCRIBE_TIMESTAMP");
}

XcbRunningApplications::~XcbRunningApplications() = default;

std::optional<RunningApplication> XcbRunningApplications::frontmostApplication() const {
    if (!m_impl->usable())
        return std::nullopt;
    const std::optional<xcb_window_t> window = m_impl->activeWindow();
    if (!window)
        return std::nullopt;
    // A window that names no process (Tk publishes no _NET_WM_PID) is the
    // application itself, known by that window.
    return m_impl->application(m_impl->processOf(*window).value_or(0), *window);
}

std::optional<RunningApplication> XcbRunningApplications::runningApplication(const ApplicationTarget& target) const {
    if (!m_impl->usable() || !target.isValid())
        return std::nullopt;
    const std::optional<xcb_window_t> window = m_impl->topWindowOf(target);
    if (!window)
        return std::nullopt;
    return m_impl->application(target.processID, *window);
}

bool XcbRunningApplications::activate(const ApplicationTarget& target) {
    if (!m_impl->usable() || !target.isValid())
        return false;
    const std::optional<xcb_window_t> window = m_impl->topWindowOf(target);
    if (!window)
        return false;
    Impl& impl = *m_impl;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = *window;
    message.type = impl.activeWindowAtom;
    message.data.data32[0] = kSourceIndicationPager;
    message.data.data32[1] = impl.serverTime();
    message.data.data32[2] = impl.activeWindow().value_or(XCB_WINDOW_NONE);
    xcb_send_event(impl.x.get(), 0, impl.x.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    impl.x.sync();
    return !impl.x.hasError();
}

int XcbRunningApplications::setFrontmost(const ApplicationTarget& target) {
    if (!m_impl->usable())
        return ENXIO;
    const std::optional<xcb_window_t> window = target.isValid() ? m_impl->topWindowOf(target) : std::nullopt;
    if (!window)
        return ESRCH;
    xcb_connection_t* connection = m_impl->x.get();
    // Under a window manager the restack reaches it as a request, which it
    // honours for the window's frame; without one it applies at once.
    const quint32 above = XCB_STACK_MODE_ABOVE;
    const xcb_void_cookie_t raise =
        xcb_configure_window_checked(connection, *window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    const xcb_void_cookie_t focus =
        xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, *window, XCB_CURRENT_TIME);
    for (const xcb_void_cookie_t cookie : {raise, focus}) {
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        if (!error)
            continue;
        switch (error->error_code) {
        case XCB_WINDOW:
            return ESRCH;
        case XCB_MATCH:
            return EINVAL;
        default:
            return EIO;
        }
    }
    return m_impl->x.hasError() ? EIO : 0;
}

qint32 XcbRunningApplications::currentProcessID() const {
    return static_cast<qint32>(::getpid());
}

int XcbRunningApplications::runningInstancesOfOwnIdentifier() const {
    QSet<qint32> instances {currentProcessID()};
    if (!m_impl->usable())
        return 1;
    for (const xcb_window_t window : m_impl->clientWindowsBottomToTop()) {
        const std::optional<qint32> processID = m_impl->processOf(window);
        if (!processID || instances.contains(*processID))
            continue;
        const std::optional<RunningApplication> application = m_impl->application(*processID, window);
        if (application && application->bundleIdentifier == m_impl->ownIdentifier)
            instances.insert(*processID);
    }
    return static_cast<int>(instances.size());
}
