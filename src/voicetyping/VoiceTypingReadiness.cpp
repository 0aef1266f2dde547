/*
 * Answers both questions from the accessibility manager and the key monitor at the time of asking
 * and merges their change signals into one, so no copy is kept here that could go stale.
 */
#include "voicetyping/VoiceTypingReadiness.h"

#include "voicetyping/AccessibilityManager.h"
#include "voicetyping/FnKeyMonitor.h"

KeyMonitorVoiceTypingReadiness::KeyMonitorVoiceTypingReadiness(const AccessibilityManager& accessibility,
                                                               const FnKeyMonitor& monitor, QObject* parent)
    : VoiceTypingReadiness(parent), m_accessibility(accessibility), m_monitor(monitor) {
    // Both objects are held by reference and must outlive this one; the connections themselves end
    // when either side is destroyed.
    connect(&accessibility, &AccessibilityManager::hasAccessibilityPermissionChanged, this,
            &VoiceTypingReadiness::changed);
    connect(&monitor, &FnKeyMonitor::triggerKeyChanged, this, &VoiceTypingReadiness::changed);
}

bool KeyMonitorVoiceTypingReadiness::hasAccessibilityPermission() const {
    return m_accessibility.hasAccessibilityPermission();
}

std::optional<ModifierTriggerKey> KeyMonitorVoiceTypingReadiness::triggerKey() const {
    const ModifierTriggerKey key = m_monitor.triggerKey();
    if (key == ModifierTriggerKey::fn)
        return std::nullopt;
    return key;
}
