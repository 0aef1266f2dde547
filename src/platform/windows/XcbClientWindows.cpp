/*
 * Reads the client windows of an X11 display, and the owner of the active one, through property
 * requests. clientWindows() first gets the window list and the current desktop from the root
 * window, then sends the requests for every window in one pass and collects the replies in a
 * second. Impl holds the connection, the atoms looked up once at construction and the reader of
 * the active window. ClientWindowRequests carries the cookies from request() to take(), which must
 * get the same withBounds value.
 */
#include "platform/windows/XcbClientWindows.h"

#include "platform/xcb/XcbActiveWindow.h"
#include "platform/xcb/XcbConnection.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace {

// _NET_WM_DESKTOP of a window shown on every desktop.
constexpr quint32 kAllDesktops = 0xFFFFFFFF;

// A title is a line of text; a client that puts megabytes into its name
// costs no more than this many 32-bit units (16 KiB) per window.
constexpr quint32 kTitleUnits = 4096;
constexpr quint32 kClassUnits = 256;
// Also in 32-bit units, so one unit holds one atom or cardinal and a list is read up to its eighth
// entry.
constexpr quint32 kListUnits = 8;

// The fields keep XCB_ATOM_NONE when the connection fails. They are not used then, because the
// public methods that send requests check usable() first.
struct ClientWindowAtoms {
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t clientListStacking = XCB_ATOM_NONE;
    xcb_atom_t currentDesktop = XCB_ATOM_NONE;
    xcb_atom_t windowDesktop = XCB_ATOM_NONE;
    xcb_atom_t processID = XCB_ATOM_NONE;
    xcb_atom_t name = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t compoundText = XCB_ATOM_NONE;
    xcb_atom_t windowType = XCB_ATOM_NONE;
    xcb_atom_t typeNormal = XCB_ATOM_NONE;
    xcb_atom_t typeDesktop = XCB_ATOM_NONE;
    xcb_atom_t typeDock = XCB_ATOM_NONE;
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t stateHidden = XCB_ATOM_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
};

// Everything asked of one window, sent before any reply is read.
struct ClientWindowRequests {
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_get_window_attributes_cookie_t attributes {};
    xcb_get_property_cookie_t processID {};
    xcb_get_property_cookie_t netName {};
    xcb_get_property_cookie_t wmName {};
    xcb_get_property_cookie_t wmClass {};
    xcb_get_property_cookie_t type {};
    xcb_get_property_cookie_t state {};
    xcb_get_property_cookie_t desktop {};
    // Only with bounds.
    xcb_get_geometry_cookie_t geometry {};
    xcb_translate_coordinates_cookie_t position {};
    xcb_get_property_cookie_t frameExtents {};
};

ClientWindowOwner ownerFromWmClass(std::optional<qint32> processID, const std::optional<QByteArray>& wmClass) {
    ClientWindowOwner owner;
    owner.processID = processID;
    if (wmClass) {
        // "instance\0class\0"
        const QList<QByteArray> parts = wmClass->split('\0');
        // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty rest. value() gives an empty
        // array for a missing part, so a property without any null sets the instance and leaves
        // the class empty.
        owner.windowInstance = QString::fromUtf8(parts.value(0));
        owner.windowClass = QString::fromUtf8(parts.value(1));
    }
    return owner;
}

// A text property in the encoding its type names. Compound text is read
// only where it holds no escape sequence, which makes it Latin-1; text in
// any other encoding cannot be read.
std::optional<QString> textOf(const xcb_get_property_reply_t* reply, const ClientWindowAtoms& atoms) {
    std::optional<QByteArray> bytes = XcbConnection::bytesOf(reply);
    if (!bytes)
        return std::nullopt;
    // Some clients count the terminating null in the length.
    while (bytes->endsWith('\0'))
        bytes->chop(1);
    // Nothing but nulls counts as no title, which lets take() go on to the other name property.
    if (bytes->isEmpty())
        return std::nullopt;
    // Reading the type needs a reply, and only a reply can have supplied the bytes checked above.
    const xcb_atom_t type = reply->type;
    if (type == atoms.utf8String)
        return QString::fromUtf8(*bytes);
    if (type == XCB_ATOM_STRING || (type == atoms.compoundText && !bytes->contains('\x1b')))
        return QString::fromLatin1(*bytes);
    return std::nullopt;
}

// The first entry alone decides: a dialog type followed by the normal type gives other, not
// normal.
ClientWindowType typeOf(const QList<quint32>& types, const ClientWindowAtoms& atoms) {
    if (types.isEmpty() || types.front() == atoms.typeNormal)
        return ClientWindowType::normal;
    if (types.front() == atoms.typeDesktop)
        return ClientWindowType::desktop;
    if (types.front() == atoms.typeDock)
        return ClientWindowType::dock;
    return ClientWindowType::other;
}

} // namespace

QString ClientWindowOwner::wmClassName() const {
    return windowClass.isEmpty() ? windowInstance : windowClass;
}

struct XcbClientWindows::Impl {
    explicit Impl(const QString& displayName) : x(displayName), active(x) {
        if (!x.isConnected())
            return;
        atoms.clientList = x.atom("_NET_CLIENT_LIST");
        atoms.clientListStacking = x.atom("_NET_CLIENT_LIST_STACKING");
        atoms.currentDesktop = x.atom("_NET_CURRENT_DESKTOP");
        atoms.windowDesktop = x.atom("_NET_WM_DESKTOP");
        atoms.processID = x.atom("_NET_WM_PID");
        atoms.name = x.atom("_NET_WM_NAME");
        atoms.utf8String = x.atom("UTF8_STRING");
        atoms.compoundText = x.atom("COMPOUND_TEXT");
        atoms.windowType = x.atom("_NET_WM_WINDOW_TYPE");
        atoms.typeNormal = x.atom("_NET_WM_WINDOW_TYPE_NORMAL");
        atoms.typeDesktop = x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        atoms.typeDock = x.atom("_NET_WM_WINDOW_TYPE_DOCK");
        atoms.state = x.atom("_NET_WM_STATE");
        atoms.stateHidden = x.atom("_NET_WM_STATE_HIDDEN");
        atoms.frameExtents = x.atom("_NET_FRAME_EXTENTS");
    }

    // Tested before anything is sent. Reading the window list tests hasError() once more
    // afterwards, because the connection can break between a request and its reply.
    bool usable() const { return x.isConnected() && !x.hasError(); }

    struct ClientList {
        QList<xcb_window_t> windows;
        // Without a window manager: override-redirect windows (menus,
        // tooltips) are nobody's client windows.
        bool fromRootChildren = false;
        // None when the root window names no current desktop; take() then leaves desktops out of
        // the visibility test.
        std::optional<quint32> currentDesktop;
    };
    std::optional<ClientList> clientList() const;
    ClientWindowRequests request(xcb_window_t window, bool withBounds) const;
    std::optional<ClientWindow> take(const ClientWindowRequests& requests, bool withBounds,
                                     const ClientList& list) const;

    // Must stay declared before active, which is constructed from it: members are initialised in
    // the order of their declaration.
    XcbConnection x;
    XcbActiveWindow active;
    ClientWindowAtoms atoms;
};

// Tries three sources in turn: the stacking list, the plain client list, the root window's
// children. The property requests go out together and share one round trip; the tree query costs
// another and is made only when neither list is present. The result is none only when that query
// fails too.
std::optional<XcbClientWindows::Impl::ClientList> XcbClientWindows::Impl::clientList() const {
    const xcb_get_property_cookie_t stackingCookie =
        x.requestProperty(x.root(), atoms.clientListStacking, XCB_ATOM_WINDOW);
    const xcb_get_property_cookie_t listCookie = x.requestProperty(x.root(), atoms.clientList, XCB_ATOM_WINDOW);
    const xcb_get_property_cookie_t desktopCookie =
        x.requestProperty(x.root(), atoms.currentDesktop, XCB_ATOM_CARDINAL, kListUnits);
    // All three replies are taken before the first early return, so that none stays queued on the
    // connection.
    const XcbReply<xcb_get_property_reply_t> stacking = x.takeProperty(stackingCookie);
    const XcbReply<xcb_get_property_reply_t> listed = x.takeProperty(listCookie);
    const XcbReply<xcb_get_property_reply_t> desktop = x.takeProperty(desktopCookie);

    ClientList list;
    const QList<quint32> current = XcbConnection::cardinalsOf(desktop.get(), XCB_ATOM_CARDINAL);
    if (!current.isEmpty())
        list.currentDesktop = current.front();
    // Tests for the property, not for entries: a window manager without clients publishes an empty
    // list, and that is the answer. Falling through to the root's children would then report
    // windows that are nobody's clients. An absent property comes back with type none and fails
    // the test.
    const auto present = [](const XcbReply<xcb_get_property_reply_t>& reply) {
        return reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32;
    };
    if (present(stacking)) {
        // Bottom to top: the topmost first, as the user sees them.
        list.windows = XcbConnection::cardinalsOf(stacking.get(), XCB_ATOM_WINDOW);
        std::reverse(list.windows.begin(), list.windows.end());
        return list;
    }
    if (present(listed)) {
        // This list follows the order in which windows were first mapped and says nothing about
        // stacking, so it is not reversed.
        list.windows = XcbConnection::cardinalsOf(listed.get(), XCB_ATOM_WINDOW);
        return list;
    }
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr));
    if (!tree)
        return std::nullopt;
    // The pointer leads into the reply's memory, so the entries are copied into the list while
    // tree is alive. The server names the bottommost child first, hence the reversal.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    list.windows = QList<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
    std::reverse(list.windows.begin(), list.windows.end());
    list.fromRootChildren = true;
    return list;
}

ClientWindowRequests XcbClientWindows::Impl::request(xcb_window_t window, bool withBounds) const {
    xcb_connection_t* c = x.get();
    ClientWindowRequests requests;
    requests.window = window;
    requests.attributes = xcb_get_window_attributes(c, window);
    requests.processID = x.requestProperty(window, atoms.processID, XCB_ATOM_CARDINAL, 1);
    // Both names are asked for with any type, because textOf() picks the decoding from the type
    // that comes back. With a fixed type, a property of another type would arrive without its
    // value.
    requests.netName = x.requestProperty(window, atoms.name, XCB_GET_PROPERTY_TYPE_ANY, kTitleUnits);
    requests.wmName = x.requestProperty(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, kTitleUnits);
    requests.wmClass = x.requestProperty(window, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, kClassUnits);
    requests.type = x.requestProperty(window, atoms.windowType, XCB_ATOM_ATOM, kListUnits);
    // Room for 32 atoms: a window can carry several states at once, and the hidden one may stand
    // anywhere among them.
    requests.state = x.requestProperty(window, atoms.state, XCB_ATOM_ATOM, kListUnits * 4);
    requests.desktop = x.requestProperty(window, atoms.windowDesktop, XCB_ATOM_CARDINAL, 1);
    if (withBounds) {
        requests.geometry = xcb_get_geometry(c, window);
        // Translates the window's own origin to root coordinates. The position in the geometry
        // reply is relative to the parent, which may be a window manager's frame.
        requests.position = xcb_translate_coordinates(c, window, x.root(), 0, 0);
        requests.frameExtents = x.requestProperty(window, atoms.frameExtents, XCB_ATOM_CARDINAL, 4);
    }
    return requests;
}

std::optional<ClientWindow> XcbClientWindows::Impl::take(const ClientWindowRequests& requests, bool withBounds,
                                                         const ClientList& list) const {
    xcb_connection_t* c = x.get();
    // Every reply is taken, also those of a window that went away, so that
    // none is left behind on the connection.
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, requests.attributes, nullptr));
    const XcbReply<xcb_get_property_reply_t> processID = x.takeProperty(requests.processID);
    const XcbReply<xcb_get_property_reply_t> netName = x.takeProperty(requests.netName);
    const XcbReply<xcb_get_property_reply_t> wmName = x.takeProperty(requests.wmName);
    const XcbReply<xcb_get_property_reply_t> wmClass = x.takeProperty(requests.wmClass);
    const XcbReply<xcb_get_property_reply_t> type = x.takeProperty(requests.type);
    const XcbReply<xcb_get_property_reply_t> state = x.takeProperty(requests.state);
    const XcbReply<xcb_get_property_reply_t> desktop = x.takeProperty(requests.desktop);
    XcbReply<xcb_get_geometry_reply_t> geometry;
    XcbReply<xcb_translate_coordinates_reply_t> position;
    XcbReply<xcb_get_property_reply_t> frameExtents;
    if (withBounds) {
        geometry.reset(xcb_get_geometry_reply(c, requests.geometry, nullptr));
        position.reset(xcb_translate_coordinates_reply(c, requests.position, nullptr));
        frameExtents = x.takeProperty(requests.frameExtents);
    }
    // Without these replies the window is gone or cannot be described. A missing property, by
    // contrast, does not drop the window; it only leaves its field at a default or none.
    if (!attributes || (withBounds && (!geometry || !position)))
        return std::nullopt;
    if (list.fromRootChildren && attributes->override_redirect)
        return std::nullopt;

    ClientWindow window;
    window.id = requests.window;
    const QList<quint32> processIDs = XcbConnection::cardinalsOf(processID.get(), XCB_ATOM_CARDINAL);
    window.owner = ownerFromWmClass(
        xcbProcessIDFromCardinal(processIDs.isEmpty() ? std::nullopt : std::optional<quint32>(processIDs.front())),
        XcbConnection::bytesOf(wmClass.get()));
    window.title = textOf(netName.get(), atoms);
    // WM_NAME was requested along with the rest although it is often not needed: asking only now
    // would cost a further round trip for each such window.
    if (!window.title)
        window.title = textOf(wmName.get(), atoms);
    window.type = typeOf(XcbConnection::cardinalsOf(type.get(), XCB_ATOM_ATOM), atoms);

    // Viewable means that the window and all its ancestors are mapped. An input-only window can be
    // viewable too, yet it never draws anything.
    const bool viewable =
        attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->_class != XCB_WINDOW_CLASS_INPUT_ONLY;
    // A minimised window may stay mapped, so the map state alone does not tell.
    const bool hidden = XcbConnection::cardinalsOf(state.get(), XCB_ATOM_ATOM).contains(atoms.stateHidden);
    const QList<quint32> desktops = XcbConnection::cardinalsOf(desktop.get(), XCB_ATOM_CARDINAL);
    // A window the window manager has put on no desktop, or a display
    // without desktops, shows it wherever it is mapped.
    const bool onCurrentDesktop = !list.currentDesktop || desktops.isEmpty() || desktops.front() == kAllDesktops ||
                                  desktops.front() == *list.currentDesktop;
    // With current desktop 1, a mapped window on desktop 0 is off screen, one on 1 or on all
    // desktops is on screen. Windows off screen are still returned, with the flag false.
    window.isOnScreen = viewable && !hidden && onCurrentDesktop;

    if (withBounds) {
        // The border is part of what the user sees of the window; the
        // translated origin lies inside it.
        const int border = geometry->border_width;
        // Width and height in the geometry leave the border out, so it is added on both sides. An
        // origin of (102, 52), a border of 2 and a size of 400 x 300 give (100, 50) and 404 x 304.
        QRect bounds(position->dst_x - border, position->dst_y - border, geometry->width + 2 * border,
                     geometry->height + 2 * border);
        // A window manager's frame (title bar, borders) is part of the
        // window as the user sees it, as it is of the window bounds on other
        // systems.
        const QList<quint32> extents = XcbConnection::cardinalsOf(frameExtents.get(), XCB_ATOM_CARDINAL);
        // The property holds left, right, top, bottom, while adjust() takes left, top, right,
        // bottom, hence the crossed indexes. Extents of 4, 4, 30, 4 turn (100, 50), 404 x 304 into
        // (96, 20), 412 x 338. The conversion to int comes before the minus, since negating an
        // unsigned value would wrap.
        if (extents.size() == 4)
            bounds.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
        window.bounds = bounds;
    }
    return window;
}

XcbClientWindows::XcbClientWindows(const QString& displayName) : m_impl(std::make_unique<Impl>(displayName)) {}

// Defined here because the unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
XcbClientWindows::~XcbClientWindows() = default;

bool XcbClientWindows::isConnected() const {
    return m_impl->usable();
}

std::optional<std::vector<ClientWindow>> XcbClientWindows::clientWindows(bool withBounds) const {
    if (!m_impl->usable())
        return std::nullopt;
    const std::optional<Impl::ClientList> list = m_impl->clientList();
    if (!list)
        return std::nullopt;
    std::vector<ClientWindowRequests> requests;
    requests.reserve(static_cast<size_t>(list->windows.size()));
    // Kept apart from the loop that reads: waiting for each window's replies before asking about
    // the next would cost a round trip per window.
    for (const xcb_window_t window : list->windows)
        requests.push_back(m_impl->request(window, withBounds));
    std::vector<ClientWindow> windows;
    windows.reserve(requests.size());
    for (const ClientWindowRequests& sent : requests) {
        if (std::optional<ClientWindow> window = m_impl->take(sent, withBounds, *list))
            windows.push_back(std::move(*window));
    }
    // A connection that broke during the read answered nothing true.
    if (m_impl->x.hasError())
        return std::nullopt;
    // May be empty, which means a list was read but held no window to report; a failure is none
    // instead. The order is that of the list.
    return windows;
}

// Reads the list and throws it away, so a call costs at least one round trip. The error test comes
// last because the read itself can bring a broken connection to light.
bool XcbClientWindows::canListClients() const {
    return m_impl->usable() && m_impl->clientList().has_value() && !m_impl->x.hasError();
}

std::optional<ClientWindowOwner> XcbClientWindows::activeWindowOwner() const {
    if (!m_impl->usable())
        return std::nullopt;
    const std::optional<XcbActiveWindow::Active> active = m_impl->active.read();
    if (!active)
        return std::nullopt;
    // A second exchange with the server, since the class can be requested only once the active
    // window is known. Where no class can be read, the names stay empty and the process ID is
    // still returned.
    const XcbReply<xcb_get_property_reply_t> wmClass =
        m_impl->x.takeProperty(m_impl->x.requestProperty(active->window, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY,
                                                          kClassUnits));
    return ownerFromWmClass(active->processID, XcbConnection::bytesOf(wmClass.get()));
}
