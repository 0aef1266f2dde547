#pragma once

#include "fakes/CallRecorder.h"
#include "ui/hud/FloatingRecorderControl.h"

// Records "recorder.closeWindow".
class FakeFloatingRecorderControl final : public FloatingRecorderControl {
public:
    explicit FakeFloatingRecorderControl(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    void closeWindow() override { m_log.note(QStringLiteral("recorder.closeWindow")); }

    QStringList calls() const { return m_log.calls(); }

private:
    CallLog m_log;
};
