/*
 * Turns changes of the X server's active window into a signal when another application becomes
 * active. Construction connects, selects property changes on the root window, takes a first
 * reading and only then listens on the connection's descriptor, so that a change made in between
 * is still queued. Each wakeup drains the queue, reads the active window anew and compares it with
 * the stored reading, which decides whether to emit. If connecting fails, no notifier is made, and
 * isWatching() answers from that.
 */
#include "platform/activation/XcbActivationWatcher.h"

#include "core/Log.h"
#include "platform/xcb/XcbActiveWindow.h"
#include "platform/xcb/XcbConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <cstdlib>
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
    // The notifier has to stop watching the descriptor before the connection it belongs to goes
    // away.
    ~Impl() { notifier.reset(); }

    bool connect(const QString& displayName);
    std::optional<ActiveApplication> readActive();
    bool isOwnQtWindow(xcb_window_t window) const;
    void processEvents();

    XcbActivationWatcher& owner;
    std::unique_ptr<XcbConnection> x;
    std::unique_ptr<XcbActiveWindow> activeWindow;
    std::unique_ptr<QSocketNotifier> notifier;
    // The last reading, against which the next one is compared; empty while nobody or this process
    // is active.
    std::optional<ActiveApplication> active;
};

bool XcbActivationWatcher::Impl::connect(const QString& displayName) {
    x = std::make_unique<XcbConnection>(displayName);
    if (x->failure() == XcbConnection::Failure::noServer) {
        logLine(kXcbActivationWatcherTag, u"cannot connect to the X server; activations of other applications are not watched"_s);
        return false;
    }
    if (x->failure() == XcbConnection::Failure::noScreen) {
        logLine(kXcbActivationWatcherTag, u"the X server has no such screen; activations of other applications are not watched"_s);
        return false;
    }
    activeWindow = std::make_unique<XcbActiveWindow>(*x);
    if (!activeWindow->isUsable()) {
        logLine(kXcbActivationWatcherTag, u"cannot look up the window properties; activations of other applications are not watched"_s);
        return false;
    }
    // Property changes of the root window can be selected by any number of
    // clients, the window manager among them.
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x->get(), x->root(), XCB_CW_EVENT_MASK, &mask);
    // xcb buffers requests, so without the flush the selection could wait unsent and changes made
    // meanwhile would raise no event.
    xcb_flush(x->get());
    return true;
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
    const std::optional<XcbActiveWindow::Active> now = activeWindow->read();
    // The window check comes before the process check because it also recognises an own window
    // that names no process.
    if (!now || isOwnQtWindow(now->window))
        return std::nullopt;
    if (now->processID) {
        if (*now->processID == QCoreApplication::applicationPid())
            return std::nullopt;
        // The window is left out on purpose: two windows of process 500 both become {500, none}
        // and compare equal, so moving between them is no activation.
        return ActiveApplication {*now->processID, XCB_WINDOW_NONE};
    }
    return ActiveApplication {0, now->window};
}

void XcbActivationWatcher::Impl::processEvents() {
    // Replies read during the checks may queue further events without the
    // descriptor becoming readable again, so the queue is drained to the end.
    for (;;) {
        bool activeChanged = false;
        // Several changes in one batch lead to a single read below, so an application that was
        // active only briefly in between may go unreported.
        while (xcb_generic_event_t* event = xcb_poll_for_event(x->get())) {
            // The top bit marks events sent by another client; masking it lets 156 (128 + 28)
            // count as PropertyNotify, 28, like a plain one.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                activeChanged = activeChanged ||
                                (notify->window == x->root() && notify->atom == activeWindow->activeWindowAtom());
            }
            std::free(event);
        }
        if (!activeChanged)
            break;
        const std::optional<ActiveApplication> now = readActive();
        // An empty reading is stored but not delivered, so going from process 500 to an own window
        // and back to 500 emits for 500 again.
        const bool delivered = now && now != active;
        active = now;
        if (delivered)
            Q_EMIT owner.otherApplicationActivated(now->processId);
    }
    // xcb_poll_for_event returns null for a broken connection as well as for an empty queue, so
    // the error has to be asked for separately.
    if (x->hasError()) {
        notifier.reset();
        logLine(kXcbActivationWatcherTag, u"the connection to the X server ended; activations of other applications are no longer watched"_s);
    }
}

XcbActivationWatcher::XcbActivationWatcher(const QString& displayName, QObject* parent)
    : ApplicationActivationWatcher(parent), m_impl(std::make_unique<Impl>(*this)) {
    if (!m_impl->connect(displayName))
        return;
    m_impl->active = m_impl->readActive();
    m_impl->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_impl->x->get()),
                                                         QSocketNotifier::Read);
    QObject::connect(m_impl->notifier.get(), &QSocketNotifier::activated, this, [this] { m_impl->processEvents(); });
    // Events that arrived with the replies above are already in the queue.
    m_impl->processEvents();
}

XcbActivationWatcher::~XcbActivationWatcher() = default;

bool XcbActivationWatcher::isWatching() const {
    return m_impl->notifier != nullptr;
}
