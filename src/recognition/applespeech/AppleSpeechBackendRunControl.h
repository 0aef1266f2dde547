#pragma once

#include "recognition/BackendRunControl.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"

#include <memory>

// The system speech engine's own cancellation, for the state that stops
// whatever engine work is running without a task handle to it.
class AppleSpeechBackendRunControl final : public BackendRunControl {
public:
    explicit AppleSpeechBackendRunControl(std::shared_ptr<AppleSpeechTranscriberEngine> engine)
        : m_engine(std::move(engine)) {}

    QCoro::Task<> cancelAppleSpeechActiveSession() override {
        // Held across the wait, so the engine outlives the cancellation.
        const std::shared_ptr<AppleSpeechTranscriberEngine> engine = m_engine;
        QCoro::Task<> cancelling = engine->cancelActiveSession();
        co_await std::move(cancelling);
    }

private:
    std::shared_ptr<AppleSpeechTranscriberEngine> m_engine;
};
