#pragma once

#include "api/LocalApiControl.h"
#include "fakes/CallRecorder.h"

#include <functional>

// Records "api.configure", "api.shutdown", "api.enable" and "api.disable".
class FakeLocalApiControl final : public LocalApiControl {
public:
    explicit FakeLocalApiControl(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    void configure() override { m_log.note(QStringLiteral("api.configure")); }
    void shutdown() override { m_log.note(QStringLiteral("api.shutdown")); }
    void enable() override { noteSwitch(QStringLiteral("api.enable")); }
    void disable() override { noteSwitch(QStringLiteral("api.disable")); }

    bool isAvailable() const override { return available; }

    QStringList calls() const { return m_log.calls(); }

    // False plays a build without a server.
    bool available = true;

    // Runs inside enable() and disable(), so a test can see what was in place
    // when the switch reached the server.
    std::function<void()> onSwitch;

private:
    void noteSwitch(const QString& call) {
        m_log.note(call);
        if (onSwitch)
            onSwitch();
    }

    CallLog m_log;
};
