/*
 * Opens a connection, finds its root window and offers property reads on top of it. A read goes
 * through requestProperty() and takeProperty(), then cardinalsOf() or bytesOf() checks the reply
 * and copies the values out. Replies are owned by XcbReply, so they are freed on every path. A
 * failed read comes back as an empty result, not as an error.
 */
#include "platform/xcb/XcbConnection.h"

#include <QFile>

#include <cstring>

XcbConnection::XcbConnection(const QString& displayName) {
    const QByteArray display = QFile::encodeName(displayName);
    int screenNumber = 0;
    m_connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    // m_failure starts as noServer and turns to none only at the end, so this early return already
    // reports the right reason.
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // xcb_connect takes the screen number from the display name: ":0.1" gives 1, so one step leads
    // to the second screen. If the server has fewer screens, rem reaches 0 and the check below
    // reports noScreen, with the connection itself still open.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        m_failure = Failure::noScreen;
        return;
    }
    m_root = screens.data->root;
    m_failure = Failure::none;
}

XcbConnection::~XcbConnection() {
    // xcb_connect never returns null: a failed connection is freed the same way.
    xcb_disconnect(m_connection);
}

bool XcbConnection::hasError() const {
    return xcb_connection_has_error(m_connection) != 0;
}

xcb_atom_t xcbInternAtom(xcb_connection_t* connection, const char* name) {
    // The 0 is only_if_exists: the server creates a missing atom, so XCB_ATOM_NONE means that the
    // request failed, not that the name is new.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_atom_t XcbConnection::atom(const char* name) const {
    return xcbInternAtom(m_connection, name);
}

QByteArray XcbConnection::atomName(xcb_atom_t atom) const {
    const XcbReply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr));
    if (!reply)
        return {};
    // The name in the reply has no terminating zero, so its length must be passed along.
    return QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

XcbReply<xcb_get_property_reply_t> XcbConnection::property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                           quint32 longLength) const {
    return takeProperty(requestProperty(window, property, type, longLength));
}

xcb_get_property_cookie_t XcbConnection::requestProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                         quint32 longLength) const {
    // The first 0 leaves the property in place after the read, the second starts at its beginning.
    return xcb_get_property(m_connection, 0, window, property, type, 0, longLength);
}

XcbReply<xcb_get_property_reply_t> XcbConnection::takeProperty(xcb_get_property_cookie_t cookie) const {
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, &error));
    // A window that went away in the meantime answers with an error.
    std::free(error);
    return reply;
}

QList<quint32> XcbConnection::cardinalsOf(const xcb_get_property_reply_t* reply, xcb_atom_t type) {
    // Asked for a type the property doesn't have, the server still answers, with the real type and
    // no value; a missing property has type none and format 0. Both end here as an empty list.
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    // The length is in bytes: 12 bytes make 3 values.
    const int count = xcb_get_property_value_length(reply) / 4;
    QList<quint32> values(count);
    std::memcpy(values.data(), xcb_get_property_value(reply), static_cast<size_t>(count) * 4);
    return values;
}

std::optional<QByteArray> XcbConnection::bytesOf(const xcb_get_property_reply_t* reply) {
    // A property that exists but holds nothing passes this test and gives an empty array, which
    // differs from none.
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8)
        return std::nullopt;
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
}

std::optional<quint32> XcbConnection::cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    // Fetches the whole property and drops all but the first value.
    const QList<quint32> values = cardinals(window, property, type);
    if (values.isEmpty())
        return std::nullopt;
    return values.first();
}

QList<quint32> XcbConnection::cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    // The temporary reply lives until the end of this statement; cardinalsOf() has copied the
    // values by then.
    return cardinalsOf(this->property(window, property, type, kMaximumPropertyUnits).get(), type);
}

std::optional<QByteArray> XcbConnection::bytes(xcb_window_t window, xcb_atom_t property) const {
    return bytesOf(this->property(window, property, XCB_GET_PROPERTY_TYPE_ANY, kMaximumPropertyUnits).get());
}

bool XcbConnection::hasProperty(xcb_window_t window, xcb_atom_t property) const {
    // A length of 0 transfers no value, yet the reply still carries the type, which is enough to
    // tell.
    const XcbReply<xcb_get_property_reply_t> reply = this->property(window, property, XCB_GET_PROPERTY_TYPE_ANY, 0);
    return reply && reply->type != XCB_ATOM_NONE;
}

void XcbConnection::sync() const {
    // The focus itself is of no interest. The server handles a connection's requests in order, so
    // this reply proves that the earlier ones are done.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}
