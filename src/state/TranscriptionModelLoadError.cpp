#include "state/TranscriptionModelLoadError.h"

using namespace Qt::Literals::StringLiterals;

// The load error may name a path, so the log detail carries only its length.
TranscriptionModelLoadError::TranscriptionModelLoadError(const QString& loadError)
    : Error(u"transcription_model_load_failed"_s, loadError,
            u"model load failed during the wait chars=%1"_s.arg(loadError.size())) {}

QString TranscriptionModelLoadError::errorDomain() const {
    return u"TranscriptionModelLoad"_s;
}
