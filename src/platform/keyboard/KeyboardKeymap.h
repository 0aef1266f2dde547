#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// The X server's current keyboard mapping as a key recorder reads it: the
// keysym a key types on its first level, without modifiers. GUI thread.
class KeyboardKeymap {
public:
    virtual ~KeyboardKeymap() = default;
    // None for a key the mapping leaves empty, a code outside it, or when no
    // server answers.
    virtual std::optional<quint32> firstLevelKeysym(quint32 x11KeyCode) const = 0;
};

// The mapping of an X display over an xcb connection of its own, asked anew
// at each lookup so that a layout switch counts at the next key. Without a
// display every lookup answers none.
class XcbKeyboardKeymap final : public KeyboardKeymap {
public:
    // "" for $DISPLAY.
    explicit XcbKeyboardKeymap(const QString& displayName);
    ~XcbKeyboardKeymap() override;
    XcbKeyboardKeymap(const XcbKeyboardKeymap&) = delete;
    XcbKeyboardKeymap& operator=(const XcbKeyboardKeymap&) = delete;

    std::optional<quint32> firstLevelKeysym(quint32 x11KeyCode) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
