#pragma once

#include "api/LocalApiControl.h"
#include "fakes/CallRecorder.h"

// Records "api.configure" and "api.shutdown".
class FakeLocalApiControl final : public LocalApiControl {
public:
    explicit FakeLocalApiControl(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    void configure() override { m_log.note(QStringLiteral("api.configure")); }
    void shutdown() override { m_log.note(QStringLiteral("api.shutdown")); }

    QStringList calls() const { return m_log.calls(); }

private:
    CallLog m_log;
};
