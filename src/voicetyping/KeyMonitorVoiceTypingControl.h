#pragma once

#include "voicetyping/VoiceTypingControl.h"

class AccessibilityManager;
class FnKeyMonitor;

// The launch and activation steps of the trigger-key monitor and its grant.
// What a press turns into is the dictation controller's, so the session
// steps stay those of the null control until it exists. GUI thread.
class KeyMonitorVoiceTypingControl final : public NullVoiceTypingControl {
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
