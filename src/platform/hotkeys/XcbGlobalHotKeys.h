#pragma once

#include "platform/hotkeys/GlobalHotKeys.h"

#include <QString>

#include <memory>

// Hot keys of an X11 session: passive key grabs on the root window over an
// xcb connection of its own, with the Caps Lock and Num Lock variants of
// each combination, so that a lock that is on does not hide the press.
// Command and Control are both X's Control, Option is Alt, Shift is Shift.
// A connection that cannot be made or breaks makes every registration fail.
// GUI thread.
class XcbGlobalHotKeys final : public GlobalHotKeys {
public:
    // "" for $DISPLAY.
    explicit XcbGlobalHotKeys(const QString& displayName);
    ~XcbGlobalHotKeys() override;
    XcbGlobalHotKeys(const XcbGlobalHotKeys&) = delete;
    XcbGlobalHotKeys& operator=(const XcbGlobalHotKeys&) = delete;

    Registration registerHotKey(quint32 virtualKeyCode, quint32 modifierFlags,
                                std::function<void()> onPressed) override;
    void unregisterHotKey(HotKeyId id) override;
    bool hasServer() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
