#pragma once

#include "platform/windows/ScreenWindowList.h"

#include <QString>

#include <memory>

// The on-screen client windows of an X11 display (XcbClientWindows), with
// each window's bounds in root coordinates, topmost first. Normal windows
// (no type, or _NET_WM_WINDOW_TYPE_NORMAL) are layer 0, other types layer 1;
// desktop windows, unmapped, minimised ones and those on another desktop are
// left out; a window manager's frame counts as part of the window. The owner
// is the class part of WM_CLASS, the instance part where the class is empty.
// GUI thread.
class XcbScreenWindowList final : public ScreenWindowList {
public:
    // An empty display name means $DISPLAY. Without a server the list is
    // always empty.
    explicit XcbScreenWindowList(const QString& displayName = {});
    ~XcbScreenWindowList() override;
    XcbScreenWindowList(const XcbScreenWindowList&) = delete;
    XcbScreenWindowList& operator=(const XcbScreenWindowList&) = delete;

    bool isConnected() const;
    std::vector<ScreenWindow> onScreenWindows() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
