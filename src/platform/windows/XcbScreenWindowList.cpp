/*
 * Each call asks the wrapped XcbClientWindows again, filters what it returns and copies the rest
 * into ScreenWindow entries in the same order. Nothing is kept between calls except the connection
 * holder in Impl.
 */
#include "platform/windows/XcbScreenWindowList.h"

#include "platform/windows/XcbClientWindows.h"

struct XcbScreenWindowList::Impl {
    explicit Impl(const QString& displayName) : windows(displayName) {}
    XcbClientWindows windows;
};

XcbScreenWindowList::XcbScreenWindowList(const QString& displayName) : m_impl(std::make_unique<Impl>(displayName)) {}

// Defined here because unique_ptr can delete an Impl only where the type is complete.
XcbScreenWindowList::~XcbScreenWindowList() = default;

bool XcbScreenWindowList::isConnected() const {
    return m_impl->windows.isConnected();
}

std::vector<ScreenWindow> XcbScreenWindowList::onScreenWindows() const {
    std::vector<ScreenWindow> windows;
    const std::optional<std::vector<ClientWindow>> clients = m_impl->windows.clientWindows(true);
    // A failed query gives the same empty list as a screen without windows; isConnected() is the
    // separate question.
    if (!clients)
        return windows;
    for (const ClientWindow& client : *clients) {
        if (!client.isOnScreen || client.type == ClientWindowType::desktop)
            continue;
        ScreenWindow window;
        window.ownerName = client.owner.wmClassName();
        window.layer = client.type == ClientWindowType::normal ? 0 : 1;
        window.bounds = client.bounds;
        windows.push_back(std::move(window));
    }
    return windows;
}
