#pragma once

#include "core/Error.h"

// The SenseVoice engine's errors; the user text is the description.
class SenseVoiceError final : public Error {
public:
    enum class Kind { transcriptionFailed, modelNotLoaded, backendDisabled };

    // "SenseVoice transcription failed: " followed by `message`.
    static SenseVoiceError transcriptionFailed(const QString& message);
    static SenseVoiceError modelNotLoaded();
    // The crash breaker has turned the engine off on this machine.
    static SenseVoiceError backendDisabled();

    Kind kind() const noexcept { return m_kind; }
    // What followed the prefix of a transcriptionFailed; empty otherwise.
    const QString& message() const noexcept { return m_message; }

private:
    SenseVoiceError(Kind kind, QString code, QString userText, QString logDetail, QString message = {});

    Kind m_kind;
    QString m_message;
};
