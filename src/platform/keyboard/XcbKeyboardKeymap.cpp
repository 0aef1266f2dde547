/*
 * Answers each lookup with a blocking request to the X server and keeps no copy of the mapping
 * between calls.
 */
#include "platform/keyboard/KeyboardKeymap.h"

#include "platform/xcb/XcbConnection.h"

struct XcbKeyboardKeymap::Impl {
    explicit Impl(const QString& displayName) : connection(displayName) {}
    XcbConnection connection;
};

XcbKeyboardKeymap::XcbKeyboardKeymap(const QString& displayName) : m_impl(std::make_unique<Impl>(displayName)) {}

XcbKeyboardKeymap::~XcbKeyboardKeymap() = default;

std::optional<quint32> XcbKeyboardKeymap::firstLevelKeysym(quint32 x11KeyCode) const {
    xcb_connection_t* c = m_impl->connection.get();
    // Must come before xcb_get_setup, which returns null on a failed connection.
    if (!m_impl->connection.isConnected() || m_impl->connection.hasError())
        return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Checked before the cast below narrows the code to 8 bits: 294 would wrap to 38 and read
    // another key's row.
    if (x11KeyCode < setup->min_keycode || x11KeyCode > setup->max_keycode)
        return std::nullopt;
    // One key's row: the recorder asks once per press, and the answer
    // follows any layout switch made meanwhile.
    const XcbReply<xcb_get_keyboard_mapping_reply_t> reply(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, xcb_keycode_t(x11KeyCode), 1), nullptr));
    if (!reply || reply->keysyms_per_keycode == 0 || xcb_get_keyboard_mapping_keysyms_length(reply.get()) < 1)
        return std::nullopt;
    // Column 0 is the first group without Shift; the key's other columns are not consulted.
    const xcb_keysym_t keysym = xcb_get_keyboard_mapping_keysyms(reply.get())[0];
    if (keysym == 0) // NoSymbol
        return std::nullopt;
    return keysym;
}
