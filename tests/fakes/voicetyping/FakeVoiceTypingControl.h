#pragma once

#include "voicetyping/VoiceTypingControl.h"

#include <QStringList>

// Records "voiceTyping.<operation>" in its own list and in a shared call list
// when one is given.
class FakeVoiceTypingControl final : public VoiceTypingControl {
public:
    explicit FakeVoiceTypingControl(QStringList* sharedCalls = nullptr) : m_shared(sharedCalls) {}

    void installFnKeyHandlers() override { note(QStringLiteral("voiceTyping.installFnKeyHandlers")); }
    void startFnKeyMonitor() override { note(QStringLiteral("voiceTyping.startFnKeyMonitor")); }
    void repairStaleAccessibilityGrantIfNeeded() override {
        note(QStringLiteral("voiceTyping.repairStaleAccessibilityGrantIfNeeded"));
    }
    void handleAppActivation() override { note(QStringLiteral("voiceTyping.handleAppActivation")); }

    QStringList calls() const { return m_calls; }

private:
    void note(const QString& call) {
        m_calls.append(call);
        if (m_shared)
            m_shared->append(call);
    }

    QStringList* m_shared = nullptr;
    QStringList m_calls;
};
