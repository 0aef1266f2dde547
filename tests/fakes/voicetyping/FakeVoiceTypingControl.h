/*
 * Stands in for the control of voice typing: its operations only add an entry to one log, which
 * tests read back through calls() and count(). They change no other state, so a test checks which
 * operations were asked for and in what order.
 */
#pragma once

#include "fakes/CallRecorder.h"
#include "voicetyping/VoiceTypingControl.h"

#include <QStringList>

// Records "voiceTyping.<operation>" in its own list and in the shared recorder
// when one is given.
class FakeVoiceTypingControl final : public VoiceTypingControl {
public:
    explicit FakeVoiceTypingControl(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    void startFnKeyMonitor() override { m_log.note(QStringLiteral("voiceTyping.startFnKeyMonitor")); }
    void repairStaleAccessibilityGrantIfNeeded() override {
        m_log.note(QStringLiteral("voiceTyping.repairStaleAccessibilityGrantIfNeeded"));
    }
    void handleAppActivation() override { m_log.note(QStringLiteral("voiceTyping.handleAppActivation")); }

    QStringList calls() const { return m_log.calls(); }
    int count(const QString& call) const { return m_log.count(call); }

private:
    CallLog m_log;
};
