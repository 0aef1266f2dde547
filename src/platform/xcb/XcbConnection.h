#pragma once

// A connection of our own to the X server with the few property reads the
// X11 layers share. Unlike the platform interfaces this header shows xcb's
// types: only the X11 implementations' .cpp files include it.

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/xcb/XcbReply.h"

#include <xcb/xcb.h>

#include <optional>

// The atom of `name` on a connection someone else owns (Qt's, for example);
// XCB_ATOM_NONE when the server cannot make it.
xcb_atom_t xcbInternAtom(xcb_connection_t* connection, const char* name);

class XcbConnection {
public:
    enum class Failure { none, noServer, noScreen };

    // Property reads ask for this many 32-bit units at most: 4 MiB, far more
    // than any window list or name the layers read.
    static constexpr quint32 kMaximumPropertyUnits = 1U << 20;

    // An empty display name means $DISPLAY. A connection that cannot be made
    // leaves isConnected() false and says why in failure().
    explicit XcbConnection(const QString& displayName);
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    bool isConnected() const { return m_failure == Failure::none; }
    // True also once a working connection has broken (the server went away).
    bool hasError() const;
    Failure failure() const { return m_failure; }
    xcb_connection_t* get() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    // XCB_ATOM_NONE when the server cannot make the atom.
    xcb_atom_t atom(const char* name) const;
    // Empty for an atom the server does not know.
    QByteArray atomName(xcb_atom_t atom) const;

    // The first 32-bit value of a property of that type; none when the window
    // has no such property (or went away meanwhile).
    std::optional<quint32> cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;
    // Every 32-bit value of a property of that type (window lists); empty
    // when there is none.
    QList<quint32> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;
    // The bytes of an 8-bit property of any type; none when the window has
    // no such property.
    std::optional<QByteArray> bytes(xcb_window_t window, xcb_atom_t property) const;
    // Whether the window has the property at all, of any type.
    bool hasProperty(xcb_window_t window, xcb_atom_t property) const;

    // Property reads in two halves, so that many of them share one round
    // trip: every request is sent first, then every reply is taken, each
    // exactly once. `type` may be XCB_GET_PROPERTY_TYPE_ANY; `longLength`
    // bounds the read in 32-bit units.
    xcb_get_property_cookie_t requestProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                              quint32 longLength = kMaximumPropertyUnits) const;
    // None for a window that went away meanwhile.
    XcbReply<xcb_get_property_reply_t> takeProperty(xcb_get_property_cookie_t cookie) const;
    // What cardinals() and bytes() make of a reply.
    static QList<quint32> cardinalsOf(const xcb_get_property_reply_t* reply, xcb_atom_t type);
    static std::optional<QByteArray> bytesOf(const xcb_get_property_reply_t* reply);

    // A round trip: the server has handled every request sent before it.
    void sync() const;

private:
    XcbReply<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                quint32 longLength) const;

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    Failure m_failure = Failure::noServer;
};
