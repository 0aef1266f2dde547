#pragma once

#include "voicetyping/ModifierTriggerKey.h"

#include <QObject>

#include <optional>

class AccessibilityManager;
class FnKeyMonitor;

// What the main window shows of voice typing: whether the application may
// watch the keyboard, and the key that starts a dictation. `changed` fires
// when either may have changed. GUI thread.
class VoiceTypingReadiness : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VoiceTypingReadiness() override = default;
    virtual bool hasAccessibilityPermission() const = 0;
    // None while no key monitor exists, or while its key is one this system
    // cannot see.
    virtual std::optional<ModifierTriggerKey> triggerKey() const = 0;

Q_SIGNALS:
    void changed();
};

// No permission and no monitor, so the header never says voice typing is
// ready.
class NullVoiceTypingReadiness final : public VoiceTypingReadiness {
    Q_OBJECT
public:
    using VoiceTypingReadiness::VoiceTypingReadiness;
    bool hasAccessibilityPermission() const override { return false; }
    std::optional<ModifierTriggerKey> triggerKey() const override { return std::nullopt; }
};

// The Accessibility manager's published grant and the key monitor's trigger
// key. X11 never reports Fn, so a monitor keyed to Fn has no usable key.
class KeyMonitorVoiceTypingReadiness final : public VoiceTypingReadiness {
    Q_OBJECT
public:
    KeyMonitorVoiceTypingReadiness(const AccessibilityManager& accessibility, const FnKeyMonitor& monitor,
                                   QObject* parent = nullptr);
    bool hasAccessibilityPermission() const override;
    std::optional<ModifierTriggerKey> triggerKey() const override;

private:
    const AccessibilityManager& m_accessibility;
    const FnKeyMonitor& m_monitor;
};
