#pragma once

#include "core/Error.h"

// The Qwen3-ASR engine's errors. The user text is the description that
// dialogs and the note's failure detail show. It sits with the model folder's
// checks because the marker writer raises one of them and the engine, above
// it, raises them all.
class Qwen3ASR17BError final : public Error {
public:
    enum class Kind { transcriptionFailed, runtimeUnsupported, modelNotLoaded, backendDisabled, generationLimitReached };

    // `message` is the failure's own description.
    static Qwen3ASR17BError transcriptionFailed(const QString& message);
    static Qwen3ASR17BError runtimeUnsupported();
    static Qwen3ASR17BError modelNotLoaded();
    static Qwen3ASR17BError backendDisabled();
    static Qwen3ASR17BError generationLimitReached();

    Kind kind() const noexcept { return m_kind; }
    // The transcriptionFailed message; empty for the other kinds.
    const QString& message() const noexcept { return m_message; }
    const QString& errorDescription() const noexcept { return userText(); }

private:
    Qwen3ASR17BError(Kind kind, QString code, QString userText, QString message = {});

    Kind m_kind;
    QString m_message;
};
