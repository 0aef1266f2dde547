#pragma once

#include <QUrl>
#include <QCoro/QCoroTask>

// The engine runs of the Parakeet, SenseVoice and Qwen3-ASR backends for the
// note being transcribed. A run that exists transcribes the note, stores its
// result or failure itself and fails only with errors the dispatch must pass
// on. GUI thread.
class EngineRuns {
public:
    enum class Outcome {
        // The run took the note over, whatever its result.
        ran,
        // This build has no run for the backend; nothing was touched.
        unavailable,
    };

    virtual ~EngineRuns() = default;
    virtual QCoro::Task<Outcome> runParakeetTranscription(QUrl audioFile) = 0;
    virtual QCoro::Task<Outcome> runSenseVoiceTranscription(QUrl audioFile) = 0;
    virtual QCoro::Task<Outcome> runQwen3ASRTranscription(QUrl audioFile) = 0;
};

// Until those runs exist every one answers that its engine is not available,
// so the note fails with that detail and never gets a text.
class NullEngineRuns final : public EngineRuns {
public:
    QCoro::Task<Outcome> runParakeetTranscription(QUrl) override { co_return Outcome::unavailable; }
    QCoro::Task<Outcome> runSenseVoiceTranscription(QUrl) override { co_return Outcome::unavailable; }
    QCoro::Task<Outcome> runQwen3ASRTranscription(QUrl) override { co_return Outcome::unavailable; }
};
