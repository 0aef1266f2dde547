/*
 * Opens a short-lived connection of its own, asks for three extensions by name and answers true
 * when at least one is present. The connection closes on return.
 */
#include "platform/xcb/XcbDirectRendering.h"

#include "platform/xcb/XcbConnection.h"

#include <array>
#include <cstring>

std::optional<bool> x11ServerOffersDirectRendering(const QString& displayName) {
    const XcbConnection connection(displayName);
    if (!connection.isConnected())
        return std::nullopt;
    constexpr std::array kExtensions{"DRI3", "DRI2", "NV-GLX"};
    std::array<xcb_query_extension_cookie_t, kExtensions.size()> cookies{};
    // Every question first, so the three share one round trip.
    for (std::size_t i = 0; i < kExtensions.size(); ++i)
        cookies[i] = xcb_query_extension(connection.get(), static_cast<uint16_t>(std::strlen(kExtensions[i])),
                                         kExtensions[i]);
    bool offered = false;
    for (const xcb_query_extension_cookie_t cookie : cookies) {
        const XcbReply<xcb_query_extension_reply_t> reply(
            xcb_query_extension_reply(connection.get(), cookie, nullptr));
        // Once offered is true only the test is skipped; the loop still takes every remaining
        // reply.
        offered = offered || (reply && reply->present);
    }
    // A connection that broke midway yields null replies, which would otherwise pass for a server
    // without these extensions.
    if (connection.hasError())
        return std::nullopt;
    return offered;
}
