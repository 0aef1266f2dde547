/*
 * Forwards launch and activation calls to the key monitor and the accessibility manager, which it
 * borrows by reference and which must outlive it.
 */
#include "voicetyping/KeyMonitorVoiceTypingControl.h"

#include "voicetyping/AccessibilityManager.h"
#include "voicetyping/FnKeyMonitor.h"

void KeyMonitorVoiceTypingControl::startFnKeyMonitor() {
    m_monitor.start();
}

void KeyMonitorVoiceTypingControl::repairStaleAccessibilityGrantIfNeeded() {
    m_accessibility.repairStaleGrantIfNeeded();
}

void KeyMonitorVoiceTypingControl::handleAppActivation() {
    m_monitor.handleAppActivation();
}
