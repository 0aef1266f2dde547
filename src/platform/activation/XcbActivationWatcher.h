#pragma once

#include "platform/activation/ApplicationActivationWatcher.h"

#include <memory>

// _NET_ACTIVE_WINDOW on the X root window, watched over a connection of its
// own (PropertyNotify); the active window's _NET_WM_PID names its
// application. A window of this process (by that pid, or one of the
// application's own QWindows) is never another application. The state at
// construction is the starting point and is not delivered. Without a
// connection nothing arrives (logged once). GUI thread.
class XcbActivationWatcher final : public ApplicationActivationWatcher {
    Q_OBJECT
public:
    // An empty display name means $DISPLAY.
    explicit XcbActivationWatcher(const QString& displayName = {}, QObject* parent = nullptr);
    ~XcbActivationWatcher() override;

    bool isWatching() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
