#pragma once

#include "voicetyping/ModifierTriggerKey.h"

#include <optional>

// What the main window shows of voice typing: whether the application may
// watch the keyboard, and the key that starts a dictation. GUI thread.
class VoiceTypingReadiness {
public:
    virtual ~VoiceTypingReadiness() = default;
    virtual bool hasAccessibilityPermission() const = 0;
    // None while no key monitor exists.
    virtual std::optional<ModifierTriggerKey> triggerKey() const = 0;
};

// Voice typing is not built yet: no permission and no monitor, so the header
// never says voice typing is ready.
class NullVoiceTypingReadiness final : public VoiceTypingReadiness {
public:
    bool hasAccessibilityPermission() const override { return false; }
    std::optional<ModifierTriggerKey> triggerKey() const override { return std::nullopt; }
};
