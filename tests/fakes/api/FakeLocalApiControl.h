#pragma once

#include "api/LocalApiControl.h"
#include "fakes/CallRecorder.h"

// Records "api.configure" and "api.shutdown".
class FakeLocalApiControl final : public LocalApiControl {
public:
    explicit FakeLocalApiControl(CallRecorder* recorder = nullptr) : m_recorder(recorder) {}

    void configure() override {
        ++configureCalls;
        if (m_recorder)
            m_recorder->record(QStringLiteral("api.configure"));
    }
    void shutdown() override {
        ++shutdownCalls;
        if (m_recorder)
            m_recorder->record(QStringLiteral("api.shutdown"));
    }

    int configureCalls = 0;
    int shutdownCalls = 0;

private:
    CallRecorder* m_recorder = nullptr;
};
