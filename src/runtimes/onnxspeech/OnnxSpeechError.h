#pragma once

#include "core/Error.h"

// A failure of the ONNX speech library: it reports another version than the
// one the build pinned, it refused a model folder, it was given input it
// cannot take, or its result could not be read. Log details never hold a
// path or recognised text.
class OnnxSpeechError final : public Error {
public:
    enum class Kind { versionMismatch, modelUnusable, inputRejected, resultUnreadable };

    static OnnxSpeechError versionMismatch(const QString& reported, const QString& pinned);
    static OnnxSpeechError modelUnusable(const QString& detail);
    static OnnxSpeechError inputRejected(const QString& detail);
    static OnnxSpeechError resultUnreadable(const QString& detail);

    Kind kind() const noexcept { return m_kind; }

private:
    OnnxSpeechError(Kind kind, QString code, QString userText, QString logDetail);
    Kind m_kind;
};
