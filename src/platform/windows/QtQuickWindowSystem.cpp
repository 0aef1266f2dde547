/*
 * Opens, finds, raises and closes the application's QML windows, each under an identifier. One QML
 * engine builds them and a map owns them; a window leaves the map before it is destroyed. Opening
 * loads the source, prepares and places the window, connects its signals and only then shows it,
 * so that the first showing is announced too. The skip-taskbar switch is kept as a flag and
 * brought to X11 in two ways: as a property on a window that is not mapped, and as a request to
 * the window manager for one that is.
 */
#include "platform/windows/QtQuickWindowSystem.h"

#include "core/Log.h"
#include "platform/xcb/XcbConnection.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Null on any platform but xcb, which the callers take as nothing to set. The connection belongs
// to Qt and is not closed here.
xcb_connection_t* x11Connection() {
    if (QGuiApplication::platformName() != u"xcb"_s)
        return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// A withdrawn window carries its own _NET_WM_STATE, which the window manager
// reads when the window is mapped. Qt merges its own states into the
// existing property on map, so ours survives.
void setSkipTaskbarProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netWmState,
                            xcb_atom_t skipTaskbar, bool skip) {
    // The current list is read first because the write below replaces the whole property, and
    // states set by others must survive it. The length of 1024 counts 32-bit units, so up to 1024
    // atoms are read.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, netWmState, XCB_ATOM_ATOM, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::vector<xcb_atom_t> atoms;
    // A window without the property answers with format 0 and no type, so the list then starts out
    // empty.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The value length is in bytes: 12 bytes are 3 atoms.
        atoms.assign(data, data + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
    }
    // The caller owns an xcb reply, which is allocated with malloc. The atoms have been copied out
    // by now, and freeing null does nothing.
    std::free(reply);
    // Erasing before adding serves both directions and keeps the atom from appearing twice when
    // the switch is set again.
    std::erase(atoms, skipTaskbar);
    if (skip)
        atoms.push_back(skipTaskbar);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
}

// A mapped window's state belongs to the window manager: ask it.
void requestSkipTaskbar(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t netWmState,
                        xcb_atom_t skipTaskbar, bool skip) {
    constexpr uint32_t kRemove = 0;
    constexpr uint32_t kAdd = 1;
    constexpr uint32_t kSourceApplication = 1;
    xcb_client_message_event_t event;
    // The zeroes also count as content: data32[2] stays 0, which says that no second state changes
    // with this one.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = netWmState;
    event.data.data32[0] = skip ? kAdd : kRemove;
    event.data.data32[1] = skipTaskbar;
    event.data.data32[3] = kSourceApplication;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The request goes to the root window, where the window manager listens with these masks;
    // event.window says which window is meant. It is only queued here, and applySkipTaskbar
    // flushes it.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// Qt Quick's menu bar opens on Alt with a mnemonic, but not on a lone Alt
// tap as desktop toolkits do (Qt Widgets' QMenuBar watches for it itself),
// so each window watches its own key events for one. A focus change between
// the press and the release (an open menu closes on the press) is no tap.
class MenuKeyTapWatcher final : public QObject {
public:
    MenuKeyTapWatcher(QQuickWindow& window, std::function<void()> tapped)
        : QObject(&window), m_tapped(std::move(tapped)) {
        // The window is both parent and watched object, so the watcher is deleted with it and
        // needs no other owner.
        window.installEventFilter(this);
        connect(&window, &QQuickWindow::activeFocusItemChanged, this, [this] { m_armed = false; });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            // Any other key pressed while Alt is down disarms: for Alt+F, Alt arms, F disarms, and
            // the release of Alt is then no tap. Repeats of a held key leave the state as it is.
            if (!key->isAutoRepeat())
                m_armed = key->key() == Qt::Key_Alt && !(key->modifiers() & kOtherModifiers);
            break;
        }
        case QEvent::KeyRelease: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (key->isAutoRepeat())
                break;
            const bool tapped = m_armed && key->key() == Qt::Key_Alt;
            // Disarmed before the callback runs, so that nothing the callback sets off finds the
            // watcher still armed.
            m_armed = false;
            if (tapped)
                m_tapped();
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::Wheel:
        case QEvent::FocusOut:
        case QEvent::Hide:
            m_armed = false;
            break;
        default:
            break;
        }
        // The base returns false, so the window still receives every event; the watcher only looks
        // on.
        return QObject::eventFilter(watched, event);
    }

private:
    // Alt is not in this list because the press of Alt may itself be reported with the Alt
    // modifier.
    static constexpr Qt::KeyboardModifiers kOtherModifiers =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier;

    std::function<void()> m_tapped;
    bool m_armed = false;
};

QString describeErrors(const QList<QQmlError>& errors) {
    QStringList lines;
    for (const QQmlError& error : errors)
        lines.append(u"%1:%2 %3"_s.arg(error.line()).arg(error.column()).arg(error.description()));
    return lines.join(u"; "_s);
}

} // namespace

QtQuickWindowSystem::QtQuickWindowSystem(QObject* parent)
    : WindowSystem(parent), m_engine(std::make_unique<QQmlEngine>()) {
    // The application's QML modules are compiled into its resources at
    // qrc:/<module path>, which Qt 6.4 does not search by default; without
    // it only their C++ types would resolve, not their QML components.
    m_engine->addImportPath(u"qrc:/"_s);
}

// The windows were made by the engine and still use it, so they go first, whatever order the
// members are declared in.
QtQuickWindowSystem::~QtQuickWindowSystem() {
    m_windows.clear();
}

QQmlEngine& QtQuickWindowSystem::engine() {
    return *m_engine;
}

QQuickWindow* QtQuickWindowSystem::window(const QString& identifier) const {
    const auto found = m_windows.find(identifier);
    return found == m_windows.end() ? nullptr : found->second.get();
}

std::optional<QRect> QtQuickWindowSystem::primaryScreenAvailableGeometry() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

// Only starts the load. The component is held in m_preloads until createWindow needs the same
// source; a load error is not looked at here but shows up there.
void QtQuickWindowSystem::preloadSource(const QUrl& source) {
    m_preloads.push_back(std::make_unique<QQmlComponent>(m_engine.get(), source, QQmlComponent::Asynchronous));
}

std::unique_ptr<QQuickWindow> QtQuickWindowSystem::createWindow(const WindowSpec& spec) {
    // A source being preloaded is finished here: the engine's loader waits
    // for the load already under way rather than starting another.
    QQmlComponent component(m_engine.get(), spec.source, QQmlComponent::PreferSynchronous);
    // Dropped only now that the component above has joined the load. This comes before the error
    // checks, so a failed source does not keep its preload either.
    std::erase_if(m_preloads, [&spec](const std::unique_ptr<QQmlComponent>& preload) {
        return preload->url() == spec.source;
    });
    // PreferSynchronous is a preference only: a source from the network, for instance, can still
    // be loading. That counts as a failure, since this method does not wait.
    if (component.isLoading()) {
        logLine(u"Windows", u"window source must load synchronously id=%1"_s.arg(spec.identifier));
        return nullptr;
    }
    if (component.isError()) {
        logLine(u"Windows", u"cannot load window id=%1 errors=%2"_s.arg(spec.identifier, describeErrors(component.errors())));
        return nullptr;
    }
    std::unique_ptr<QObject> object(component.createWithInitialProperties(spec.initialProperties));
    if (!object) {
        logLine(u"Windows", u"cannot create window id=%1 errors=%2"_s.arg(spec.identifier, describeErrors(component.errors())));
        return nullptr;
    }
    // Keeps the QML garbage collector from deleting a window that the unique_ptr owns.
    QQmlEngine::setObjectOwnership(object.get(), QQmlEngine::CppOwnership);
    auto* quickWindow = qobject_cast<QQuickWindow*>(object.get());
    if (!quickWindow) {
        logLine(u"Windows", u"window root is not a Window id=%1"_s.arg(spec.identifier));
        return nullptr;
    }
    // Until the cast has succeeded, object owns the root and deletes one that is not a window.
    // From here the same object is owned through the returned pointer.
    object.release();
    return std::unique_ptr<QQuickWindow>(quickWindow);
}

// An identifier that is already open is only raised; title, size, position and prepare from the
// new spec are not applied to it. Returns false when the window could not be created, and nothing
// is added to the map then.
bool QtQuickWindowSystem::openWindow(const WindowSpec& spec) {
    if (m_windows.contains(spec.identifier))
        return raiseWindow(spec.identifier);

    std::unique_ptr<QQuickWindow> created = createWindow(spec);
    if (!created)
        return false;
    // Moving the pointer into the map does not move the window, so this reference stays good.
    QQuickWindow& opened = *created;
    m_windows.emplace(spec.identifier, std::move(created));
    // Runs before the title, size and position are set, so values given in the spec win over those
    // set in prepare. The window can already be found by its identifier.
    if (spec.prepare)
        spec.prepare(opened);

    if (!spec.title.isEmpty())
        opened.setTitle(spec.title);
    // A default QSize is -1 by -1 and not valid, which leaves the size from the QML in place.
    if (spec.defaultSize.isValid())
        opened.resize(spec.defaultSize);
    if (spec.centerOnScreen) {
        if (const std::optional<QRect> screen = primaryScreenAvailableGeometry()) {
            // Comes after the resize, since it uses the final size. On a screen of 1920x1080 at
            // 0,0 the center is 959,539, and a window of 800x600 lands at 560,240.
            QRect frame(QPoint(0, 0), opened.size());
            frame.moveCenter(screen->center());
            opened.setPosition(frame.topLeft());
        }
    }
    // Written as a property because the window manager reads it on mapping; the handler below asks
    // again once the window is shown.
    if (m_skipTaskbar)
        applySkipTaskbar(opened, false);

    // The lambdas outlive this call and the spec may not, so they hold a copy of the identifier.
    const QString identifier = spec.identifier;
    new MenuKeyTapWatcher(opened, [this, identifier] { Q_EMIT menuKeyTapped(identifier); });
    // Connected before show(), so the first showing is reported like each later one. The window is
    // looked up again by identifier, which finds nothing once closeWindow has taken it out of the
    // map.
    connect(&opened, &QWindow::visibleChanged, this, [this, identifier](bool visible) {
        if (!visible)
            return;
        if (m_skipTaskbar) {
            if (QQuickWindow* shown = window(identifier))
                applySkipTaskbar(*shown, true);
        }
        Q_EMIT windowShown(identifier);
    });
    // A QML root with "visible: true" was shown while it was being created.
    const bool shownByQml = opened.isVisible();
    opened.show();
    opened.raise();
    opened.requestActivate();
    // For a window already visible, show() changes nothing and visibleChanged stays silent, so the
    // signal is sent by hand.
    if (shownByQml)
        Q_EMIT windowShown(identifier);
    return true;
}

bool QtQuickWindowSystem::hasWindow(const QString& identifier) const {
    return m_windows.contains(identifier);
}

bool QtQuickWindowSystem::isVisible(const QString& identifier) const {
    const QQuickWindow* found = window(identifier);
    return found && found->isVisible();
}

bool QtQuickWindowSystem::raiseWindow(const QString& identifier) {
    QQuickWindow* found = window(identifier);
    if (!found)
        return false;
    // A minimised window may still count as visible, so this is tested first. A window that is on
    // screen, maximized for instance, keeps its state and is only raised.
    if (found->windowStates() & Qt::WindowMinimized)
        found->showNormal();
    else if (!found->isVisible())
        found->show();
    found->raise();
    found->requestActivate();
    return true;
}

// The geometry leaves out the window manager's frame, as does setPosition in moveWindow, so a
// position read here can be given back there.
std::optional<QRect> QtQuickWindowSystem::windowGeometry(const QString& identifier) const {
    const QQuickWindow* found = window(identifier);
    if (!found)
        return std::nullopt;
    return found->geometry();
}

void QtQuickWindowSystem::moveWindow(const QString& identifier, QPoint topLeft) {
    if (QQuickWindow* found = window(identifier))
        found->setPosition(topLeft);
}

std::optional<QRect> QtQuickWindowSystem::availableGeometryOfWindowScreen(const QString& identifier) const {
    const QQuickWindow* found = window(identifier);
    if (!found || !found->screen())
        return std::nullopt;
    return found->screen()->availableGeometry();
}

void QtQuickWindowSystem::closeWindow(const QString& identifier) {
    const auto found = m_windows.find(identifier);
    if (found == m_windows.end())
        return;
    // Out of the map first: destroying the window hides it, and nothing
    // reacting to that may find it half destroyed.
    std::unique_ptr<QQuickWindow> closing = std::move(found->second);
    m_windows.erase(found);
    closing.reset();
}

void QtQuickWindowSystem::setSkipTaskbar(bool skip) {
    if (m_skipTaskbar == skip)
        return;
    // Stored before the platform is checked; openWindow reads the flag for windows that are
    // created later.
    m_skipTaskbar = skip;
    if (!x11Connection()) {
        // Only switching it on is worth a line in the log, and only once per window system.
        if (skip && !m_loggedSkipTaskbarUnsupported) {
            m_loggedSkipTaskbarUnsupported = true;
            logLine(u"Windows", u"skip-taskbar not supported on this platform");
        }
        return;
    }
    for (const auto& [identifier, window] : m_windows)
        applySkipTaskbar(*window, window->isVisible());
}

void QtQuickWindowSystem::applySkipTaskbar(QQuickWindow& window, bool mapped) {
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    // One X connection per process, so the atoms never change.
    static const xcb_atom_t netWmState = xcbInternAtom(connection, "_NET_WM_STATE");
    static const xcb_atom_t skipTaskbar = xcbInternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (netWmState == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;
    // winId() creates the native window if there is none yet, so the property has a window to go
    // on even before the first show.
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (mapped)
        requestSkipTaskbar(connection, id, netWmState, skipTaskbar, m_skipTaskbar);
    else
        setSkipTaskbarProperty(connection, id, netWmState, skipTaskbar, m_skipTaskbar);
    // xcb buffers its requests; without the flush the change could wait until something else is
    // sent.
    xcb_flush(connection);
}
