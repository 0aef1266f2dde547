#include "platform/windows/XcbScreenWindowList.h"

#include "platform/xcb/XcbConnection.h"

#include <QList>

namespace {

QString ownerFromWmClass(const QByteArray& value) {
    // "instance\0class\0"
    const QList<QByteArray> parts = value.split('\0');
    const QByteArray instance = parts.value(0);
    const QByteArray className = parts.value(1);
    return QString::fromUtf8(className.isEmpty() ? instance : className);
}

} // namespace

struct XcbScreenWindowList::Impl {
    explicit Impl(const QString& displayName) : x(displayName) {
        if (!x.isConnected())
            return;
        clientList = x.atom("_NET_CLIENT_LIST");
        windowType = x.atom("_NET_WM_WINDOW_TYPE");
        typeNormal = x.atom("_NET_WM_WINDOW_TYPE_NORMAL");
        typeDesktop = x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        state = x.atom("_NET_WM_STATE");
        stateHidden = x.atom("_NET_WM_STATE_HIDDEN");
        frameExtents = x.atom("_NET_FRAME_EXTENTS");
    }

    bool usable() const { return x.isConnected() && !x.hasError(); }
    QList<xcb_window_t> clients() const;
    std::optional<ScreenWindow> describe(xcb_window_t window) const;

    XcbConnection x;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t windowType = XCB_ATOM_NONE;
    xcb_atom_t typeNormal = XCB_ATOM_NONE;
    xcb_atom_t typeDesktop = XCB_ATOM_NONE;
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t stateHidden = XCB_ATOM_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
};

QList<xcb_window_t> XcbScreenWindowList::Impl::clients() const {
    if (x.hasProperty(x.root(), clientList))
        return x.cardinals(x.root(), clientList, XCB_ATOM_WINDOW);
    // No window manager: the root's children are the top-level windows.
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), x.root()), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return QList<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

std::optional<ScreenWindow> XcbScreenWindowList::Impl::describe(xcb_window_t window) const {
    xcb_connection_t* c = x.get();
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(c, window);
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, window);
    const xcb_translate_coordinates_cookie_t positionCookie = xcb_translate_coordinates(c, window, x.root(), 0, 0);
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    const XcbReply<xcb_translate_coordinates_reply_t> position(
        xcb_translate_coordinates_reply(c, positionCookie, nullptr));
    // A window that went away meanwhile answers none of these.
    if (!attributes || !geometry || !position)
        return std::nullopt;
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
        return std::nullopt;
    if (x.cardinals(window, state, XCB_ATOM_ATOM).contains(stateHidden))
        return std::nullopt;
    const QList<quint32> types = x.cardinals(window, windowType, XCB_ATOM_ATOM);
    if (types.contains(typeDesktop))
        return std::nullopt;

    ScreenWindow described;
    described.ownerName = ownerFromWmClass(x.bytes(window, XCB_ATOM_WM_CLASS).value_or(QByteArray()));
    // The first type the window names is the one it wants; an untyped
    // top-level window is a normal one.
    described.layer = types.isEmpty() || types.front() == typeNormal ? 0 : 1;
    // The border is part of what the user sees of the window; the
    // translated origin lies inside it.
    const int border = geometry->border_width;
    QRect bounds(position->dst_x - border, position->dst_y - border, geometry->width + 2 * border,
                 geometry->height + 2 * border);
    // A window manager's frame (title bar, borders) is part of the window
    // as the user sees it, as it is of the window bounds on other systems.
    const QList<quint32> extents = x.cardinals(window, frameExtents, XCB_ATOM_CARDINAL);
    if (extents.size() == 4)
        bounds.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    described.bounds = bounds;
    return described;
}

XcbScreenWindowList::XcbScreenWindowList(const QString& displayName) : m_impl(std::make_unique<Impl>(displayName)) {}

XcbScreenWindowList::~XcbScreenWindowList() = default;

bool XcbScreenWindowList::isConnected() const {
    return m_impl->usable();
}

std::vector<ScreenWindow> XcbScreenWindowList::onScreenWindows() const {
    std::vector<ScreenWindow> windows;
    if (!m_impl->usable())
        return windows;
    for (const xcb_window_t window : m_impl->clients()) {
        if (std::optional<ScreenWindow> described = m_impl->describe(window))
            windows.push_back(std::move(*described));
    }
    return windows;
}
