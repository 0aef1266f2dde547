#include "speakers/engine/Nemotron3Error.h"

#include "core/Redaction.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

// The messages may name the model folder, which lies under the home folder:
// the user reads it whole, the log detail only in its redacted form.
Nemotron3Error::Nemotron3Error(Kind kind, QString code, QString userText, QString message)
    : Error(std::move(code), std::move(userText), redactedPathsInText(message)), m_kind(kind),
      m_message(std::move(message)) {
    setKindIndex(static_cast<int>(kind));
}

Nemotron3Error Nemotron3Error::modelLoadFailed(const QString& message) {
    return Nemotron3Error(
        Kind::modelLoadFailed, u"nemotron3_model_load_failed"_s,
        QCoreApplication::translate("Nemotron3Error", "Failed to load Nemotron 3 diarization model: %1").arg(message),
        message);
}

Nemotron3Error Nemotron3Error::inferenceFailed(const QString& message) {
    return Nemotron3Error(
        Kind::inferenceFailed, u"nemotron3_inference_failed"_s,
        QCoreApplication::translate("Nemotron3Error", "Nemotron 3 diarization inference failed: %1").arg(message),
        message);
}

Nemotron3Error Nemotron3Error::invalidState(const QString& message) {
    return Nemotron3Error(
        Kind::invalidState, u"nemotron3_invalid_state"_s,
        QCoreApplication::translate("Nemotron3Error", "Invalid Nemotron 3 diarization state: %1").arg(message),
        message);
}
