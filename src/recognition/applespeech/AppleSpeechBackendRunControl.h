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

    QCoro::Task<> cancelAppleSpeechActiveSession(std::optional<QUuid> fileRunGeneration) override {
        // Held across the wait, so the engine outlives the cancellation.
        const std::shared_ptr<AppleSpeechTranscriberEngine> engine = m_engine;
        // A file run still being set up is not active yet, so stopping the
        // active session misses it: its generation, remembered, ends it as
        // stale before its analyser prepares. An active one is stopped.
        if (fileRunGeneration) {
            QCoro::Task<> abandoning = engine->cancelGeneration(*fileRunGeneration);
            co_await std::move(abandoning);
        }
        QCoro::Task<> cancelling = engine->cancelActiveSession();
        co_await std::move(cancelling);
    }

private:
    std::shared_ptr<AppleSpeechTranscriberEngine> m_engine;
};
