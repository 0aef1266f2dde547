#pragma once

#include "voicetyping/VoiceTypingControl.h"

class AccessibilityManager;
class FnKeyMonitor;

// The launch and activation steps of the trigger-key monitor and its grant.
// What a press turns into is the dictation controller's. GUI thread.
class KeyMonitorVoiceTypingControl final : public VoiceTypingControl {
public:
    KeyMonitorVoiceTypingControl(FnKeyMonitor& monitor, AccessibilityManager& accessibility)
        : m_monitor(monitor), m_accessibility(accessibility) {}

    void startFnKeyMonitor() override;
    void repairStaleAccessibilityGrantIfNeeded() override;
    void handleAppActivation() override;

private:
    FnKeyMonitor& m_monitor;
    AccessibilityManager& m_accessibility;
};
