/*
 * Builds the Parakeet errors through one private constructor, so each kind keeps a fixed code and
 * a translated user text. What varies between two errors of a kind is the log detail, which the
 * caller supplies or, for a missing runtime, is composed from the operation's name.
 */
#include "runtimes/parakeet/ParakeetRuntimeError.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

ParakeetRuntimeError::ParakeetRuntimeError(Kind kind, QString code, QString userText, QString logDetail)
    : Error(std::move(code), std::move(userText), std::move(logDetail)), m_kind(kind) {
    // The index is the enumerator's position in Kind, so reordering Kind changes the index the
    // base class holds.
    setKindIndex(static_cast<int>(kind));
}

// The operation appears in the log detail only: "token text" gives "runtime unavailable: token
// text needs the Parakeet speech runtime, ...".
ParakeetRuntimeError ParakeetRuntimeError::runtimeUnavailable(QStringView operation) {
    return ParakeetRuntimeError(
        Kind::runtimeUnavailable, u"runtime_unavailable"_s,
        QCoreApplication::translate("ParakeetRuntimeError", "The Parakeet speech runtime is not available in this build."),
        u"runtime unavailable: %1 needs the Parakeet speech runtime, which this build does not include"_s.arg(
            operation));
}

ParakeetRuntimeError ParakeetRuntimeError::decoderStateUnavailable(const QString& detail) {
    return ParakeetRuntimeError(
        Kind::decoderStateUnavailable, u"decoder_state_unavailable"_s,
        QCoreApplication::translate("ParakeetRuntimeError", "The speech decoder could not be prepared."), detail);
}

ParakeetRuntimeError ParakeetRuntimeError::inferenceFailed(const QString& detail) {
    return ParakeetRuntimeError(Kind::inferenceFailed, u"inference_failed"_s,
                                QCoreApplication::translate("ParakeetRuntimeError", "Speech recognition failed."),
                                detail);
}

ParakeetRuntimeError ParakeetRuntimeError::processingFailed(const QString& detail) {
    return ParakeetRuntimeError(
        Kind::processingFailed, u"processing_failed"_s,
        QCoreApplication::translate("ParakeetRuntimeError", "The speech recognition result could not be processed."),
        detail);
}

// The detail is kept as given, so the caller must redact any path before passing it, as the open
// check does.
ParakeetRuntimeError ParakeetRuntimeError::modelUnusable(const QString& detail) {
    return ParakeetRuntimeError(
        Kind::modelUnusable, u"model_unusable"_s,
        QCoreApplication::translate("ParakeetRuntimeError", "The Parakeet model file is missing, damaged or incomplete."),
        detail);
}
