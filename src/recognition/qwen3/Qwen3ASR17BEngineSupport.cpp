/*
 * Sorts a caught exception into what may leave the engine unchanged and what is wrapped as its own
 * error, and fills in the settings for one decoding run.
 */
#include "recognition/qwen3/Qwen3ASR17BEngineSupport.h"

#include "core/CancelledError.h"
#include "core/Error.h"
#include "recognition/qwen3/Qwen3ASR17BContext.h"
#include "recognition/qwen3model/Qwen3ASR17BError.h"

QString qwen3FailureDescription(const std::exception_ptr& failure) {
    QString description;
    visitError(failure, [&](const std::exception& held) {
        // Our own errors carry text meant for the user, while what() is the fallback for library
        // exceptions.
        const auto* ours = dynamic_cast<const Error*>(&held);
        description = ours ? ours->userText() : QString::fromUtf8(held.what());
    });
    return description;
}

std::exception_ptr qwen3EngineFailure(const std::exception_ptr& failure) {
    bool passes = false;
    visitError(failure, [&](const std::exception& held) {
        passes = dynamic_cast<const CancelledError*>(&held) || dynamic_cast<const Qwen3ASR17BError*>(&held);
    });
    // The same pointer goes back, so a caller can still tell a cancellation or a specific error
    // kind apart.
    if (passes)
        return failure;
    return std::make_exception_ptr(Qwen3ASR17BError::transcriptionFailed(qwen3FailureDescription(failure)));
}

Qwen3AsrGenerationSettings qwen3GenerationSettings(std::optional<QString> language) {
    Qwen3AsrGenerationSettings settings;
    settings.maxNewTokens = Qwen3ASR17BContext::kMaximumNewTokens;
    settings.context = QString();
    settings.language = std::move(language);
    settings.temperature = 0;
    // A penalty of 1 is the neutral factor.
    settings.repetitionPenalty = 1;
    settings.chunkDurationSeconds = 30;
    settings.minimumChunkDurationSeconds = 1;
    settings.repetitionContextSize = 32;
    return settings;
}
