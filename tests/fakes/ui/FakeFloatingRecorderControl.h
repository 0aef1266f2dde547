#pragma once

#include "fakes/CallRecorder.h"
#include "ui/hud/FloatingRecorderControl.h"

// Records "recorder.closeWindow".
class FakeFloatingRecorderControl final : public FloatingRecorderControl {
public:
    explicit FakeFloatingRecorderControl(CallRecorder* recorder = nullptr) : m_recorder(recorder) {}

    void closeWindow() override {
        ++closeCalls;
        if (m_recorder)
            m_recorder->record(QStringLiteral("recorder.closeWindow"));
    }

    int closeCalls = 0;

private:
    CallRecorder* m_recorder = nullptr;
};
