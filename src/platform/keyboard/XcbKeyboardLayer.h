#pragma once

#include "platform/keyboard/KeyEventPoster.h"
#include "platform/keyboard/KeyEventTap.h"
#include "platform/permissions/AccessibilityTrust.h"

#include <QString>

#include <memory>
#include <optional>

// The keyboard of an X11 session over one xcb connection of its own: a
// listen-only tap on XInput2 raw key events of the root window, key posting
// through XTEST, and the grant that both rest on. Its taps never see what
// its poster posts. A connection that breaks is opened again on the next
// check, tap or post. GUI thread.
class XcbKeyboardLayer final : public KeyEventTap, public KeyEventPoster, public AccessibilityTrust {
public:
    // The X display to use ("" for $DISPLAY); none for a session without
    // X11 (offscreen, Wayland), where nothing is watched, posted or granted.
    explicit XcbKeyboardLayer(std::optional<QString> displayName);
    ~XcbKeyboardLayer() override;
    XcbKeyboardLayer(const XcbKeyboardLayer&) = delete;
    XcbKeyboardLayer& operator=(const XcbKeyboardLayer&) = delete;

    std::unique_ptr<Tap> createListenOnlyTap(Handlers handlers) override;

    bool canPost() const override;
    bool postKeyStroke(quint16 virtualKeyCode, quint64 flags) override;
    bool postCharacter(const QString& character) override;
    bool postPasteChord(PasteChord chord) override;

    bool isProcessTrusted(bool prompt) override;

private:
    struct Impl;
    // Shared with the taps, which outlive it harmlessly.
    std::shared_ptr<Impl> m_impl;
};
