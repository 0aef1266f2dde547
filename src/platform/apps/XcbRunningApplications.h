#pragma once

#include "platform/apps/RunningApplications.h"

#include <memory>

// The running applications as the X server's window list shows them, over a
// connection of its own: an application is a process (_NET_WM_PID) with a
// top-level window that still runs under /proc, or a listed top-level window
// that names no process (a Tk window), known by that window. The window manager's lists
// (_NET_CLIENT_LIST_STACKING, _NET_ACTIVE_WINDOW) are read where it keeps
// them; without one the root window's mapped children and the keyboard
// focus stand in. Without a display nothing is frontmost or running and
// every request fails. GUI thread.
class XcbRunningApplications final : public RunningApplications {
public:
    // An empty display name means $DISPLAY. `ownIdentifier` is what this
    // process is known by, whatever its windows say.
    explicit XcbRunningApplications(const QString& displayName = {}, const QString& ownIdentifier = {});
    ~XcbRunningApplications() override;

    // The application of the active window, while that window is on the
    // screen: the window manager's name for it lags behind.
    std::optional<RunningApplication> frontmostApplication() const override;
    std::optional<RunningApplication> runningApplication(const ApplicationTarget& target) const override;
    // The EWMH activation request for the target's topmost window, sent as
    // a pager would (source indication 2) with a current server time.
    bool activate(const ApplicationTarget& target) override;
    // Raises the target's topmost window and gives it the keyboard focus.
    // ESRCH when the target has no window, EINVAL when the window cannot
    // take the focus (not viewable), ENXIO without a display, EIO for any
    // other refusal of the server.
    int setFrontmost(const ApplicationTarget& target) override;
    qint32 currentProcessID() const override;
    int runningInstancesOfOwnIdentifier() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
