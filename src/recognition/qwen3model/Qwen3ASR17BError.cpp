/*
 * Builds the engine's errors, one factory per kind, through a private constructor that fills the
 * base class and this class together. The factories fix which code and which user text belong to a
 * kind, so callers supply nothing but the transcription failure's message.
 */
#include "recognition/qwen3model/Qwen3ASR17BError.h"

#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char* kContext = "Qwen3ASR17BError";
constexpr LocalizedText kRuntimeUnavailable {kContext, "qwen3_runtime_unavailable", "Qwen3 runtime is unavailable",
                                             "Qwen3-ASR cannot run on this system."};
constexpr LocalizedText kNotDownloaded {kContext, "qwen3_not_downloaded", "Qwen3 model is not downloaded",
                                        "The Qwen3-ASR model is not downloaded."};
constexpr LocalizedText kBackendDisabled {kContext, "qwen3.backend_disabled", "Qwen3 is disabled after a confirmed crash",
                                          "Qwen3-ASR is turned off because it crashed the app."};

} // namespace

// The code serves twice, as the error's code and as its log detail, so it is copied into the base
// while the texts are moved.
Qwen3ASR17BError::Qwen3ASR17BError(Kind kind, QString code, QString userText, QString message)
    : Error(code, std::move(userText), code), m_kind(kind), m_message(std::move(message)) {
    // The base class holds the kind as a plain integer, so the enum's order decides the number
    // stored.
    setKindIndex(static_cast<int>(kind));
}

// The message may carry a library's or the file system's text; the log
// detail keeps to the code.
Qwen3ASR17BError Qwen3ASR17BError::transcriptionFailed(const QString& message) {
    // With the message "out of memory" the user text reads "Qwen3-ASR transcription failed: out of
    // memory", and message() returns the bare "out of memory".
    return {Kind::transcriptionFailed, u"transcription_failed"_s, u"Qwen3-ASR transcription failed: "_s + message,
            message};
}

Qwen3ASR17BError Qwen3ASR17BError::runtimeUnsupported() {
    return {Kind::runtimeUnsupported, u"qwen3_runtime_unavailable"_s, kRuntimeUnavailable.text()};
}

Qwen3ASR17BError Qwen3ASR17BError::modelNotLoaded() {
    return {Kind::modelNotLoaded, u"qwen3_not_downloaded"_s, kNotDownloaded.text()};
}

Qwen3ASR17BError Qwen3ASR17BError::backendDisabled() {
    return {Kind::backendDisabled, u"qwen3_backend_disabled"_s, kBackendDisabled.text()};
}

Qwen3ASR17BError Qwen3ASR17BError::generationLimitReached() {
    return {Kind::generationLimitReached, u"generation_limit_reached"_s,
            u"Qwen3-ASR reached the per-chunk token limit before completion"_s};
}
