#pragma once

#include "core/Error.h"

#include <QStringView>

// A failure of the Parakeet speech toolkit: the runtime is not built into
// this program, a decoder state could not be made, an inference failed, the
// toolkit's output could not be processed, or the model folder holds no
// weight file the toolkit can load.
class ParakeetRuntimeError final : public Error {
public:
    enum class Kind { runtimeUnavailable, decoderStateUnavailable, inferenceFailed, processingFailed, modelUnusable };

    static ParakeetRuntimeError runtimeUnavailable(QStringView operation);
    static ParakeetRuntimeError decoderStateUnavailable(const QString& detail);
    static ParakeetRuntimeError inferenceFailed(const QString& detail);
    static ParakeetRuntimeError processingFailed(const QString& detail);
    // `detail` is free of user content: the file check's problem and a
    // redacted path.
    static ParakeetRuntimeError modelUnusable(const QString& detail);

    Kind kind() const noexcept { return m_kind; }

private:
    ParakeetRuntimeError(Kind kind, QString code, QString userText, QString logDetail);
    Kind m_kind;
};
