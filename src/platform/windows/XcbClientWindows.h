#pragma once

#include <QRect>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

// Who a client window says it belongs to.
struct ClientWindowOwner {
    // _NET_WM_PID; none where the window names no process.
    std::optional<qint32> processID;
    // The two halves of WM_CLASS.
    QString windowInstance;
    QString windowClass;
    bool operator==(const ClientWindowOwner&) const = default;

    // The class half of WM_CLASS, the instance half where the class is empty.
    QString wmClassName() const;
};

// The first type a window names in _NET_WM_WINDOW_TYPE is the one it wants;
// a window that names none is a normal one.
enum class ClientWindowType {
    normal,
    desktop,
    dock,
    other,
};

// One top-level window of any client as the window manager lists it.
struct ClientWindow {
    quint32 id = 0;
    ClientWindowOwner owner;
    // _NET_WM_NAME (UTF-8), else WM_NAME; none where neither is set or the
    // text's encoding cannot be read.
    std::optional<QString> title;
    ClientWindowType type = ClientWindowType::normal;
    // Viewable, not hidden (_NET_WM_STATE_HIDDEN) and on the current desktop
    // or on all of them.
    bool isOnScreen = false;
    // In root coordinates, the window manager's frame and the border
    // included; only when asked for.
    QRect bounds;
    bool operator==(const ClientWindow&) const = default;
};

// The client windows of an X11 display over a connection of its own: the
// window manager's _NET_CLIENT_LIST, in its stacking order topmost first
// where it keeps one (_NET_CLIENT_LIST_STACKING); without a window manager
// the root window's children that are not override-redirect. Every window's
// facts are asked for at once, so a list costs one round trip however many
// windows it holds. Any thread, one call at a time or several; no Qt GUI
// call.
class XcbClientWindows {
public:
    // An empty display name means $DISPLAY. Without a server every list is
    // none.
    explicit XcbClientWindows(const QString& displayName = {});
    ~XcbClientWindows();
    XcbClientWindows(const XcbClientWindows&) = delete;
    XcbClientWindows& operator=(const XcbClientWindows&) = delete;

    bool isConnected() const;

    // None when there is no connection or no list could be read. A window
    // that goes away during the read is left out.
    std::optional<std::vector<ClientWindow>> clientWindows(bool withBounds = false) const;
    // Whether a list of client windows can be read now.
    bool canListClients() const;
    // The owner of the active window as the activation watcher reads it
    // (_NET_ACTIVE_WINDOW); none when no window is active.
    std::optional<ClientWindowOwner> activeWindowOwner() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
