/*
 * Builds the SenseVoice failures, each with a stable code, a text for the user and a detail for
 * the log. The factories choose these parts and the private-style constructor passes them to the
 * base Error, keeping the kind and the raw message here.
 */
#include "recognition/sensevoice/SenseVoiceError.h"

#include "core/LocalizedText.h"
#include "core/Redaction.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kBackendDisabled{
    "SenseVoiceError", "sensevoice.backend_disabled",
    "Shown when SenseVoice is turned off after repeated crashes on this machine",
    "SenseVoice has been turned off on this computer because it crashed repeatedly. Choose another speech engine."};

} // namespace

SenseVoiceError::SenseVoiceError(Kind kind, QString code, QString userText, QString logDetail, QString message)
    : Error(std::move(code), std::move(userText), std::move(logDetail)), m_kind(kind), m_message(std::move(message)) {
    setKindIndex(static_cast<int>(kind));
}

// The message may quote a native library's text, which can name the model's
// path; the log detail carries it only in redacted form.
SenseVoiceError SenseVoiceError::transcriptionFailed(const QString& message) {
    // The raw message goes into the user text and m_message, so only the log detail is fit for
    // logging. "audio is empty" reads "SenseVoice transcription failed: audio is empty" to the
    // user.
    return {Kind::transcriptionFailed, u"transcription_failed"_s,
            QCoreApplication::translate("SenseVoiceError", "SenseVoice transcription failed: %1").arg(message),
            u"transcription_failed: "_s + redactedPathsInText(message), message};
}

SenseVoiceError SenseVoiceError::modelNotLoaded() {
    // Carries no message of its own; the log detail is just the code.
    return {Kind::modelNotLoaded, u"model_not_loaded"_s,
            QCoreApplication::translate("SenseVoiceError", "SenseVoice model not loaded"), u"model_not_loaded"_s};
}

SenseVoiceError SenseVoiceError::backendDisabled() {
    return {Kind::backendDisabled, u"backend_disabled"_s, kBackendDisabled.text(), u"backend_disabled"_s};
}
