/*
 * Builds the kinds of speech library failure that callers throw. Each factory fixes a kind, a code
 * string and a translated sentence for the user, while the technical detail travels separately as
 * log text. The constructor is private, so other code cannot pair a kind with a different code.
 */
#include "runtimes/onnxspeech/OnnxSpeechError.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

OnnxSpeechError::OnnxSpeechError(Kind kind, QString code, QString userText, QString logDetail)
    : Error(std::move(code), std::move(userText), std::move(logDetail)), m_kind(kind) {
    // The base class gets the kind as a plain number, its position in the enum: modelUnusable
    // gives 1. Reordering Kind changes these numbers.
    setKindIndex(static_cast<int>(kind));
}

// Both versions go into the log detail only. They are filled in by one arg() call, so a "%2"
// inside the reported text is not replaced in turn.
OnnxSpeechError OnnxSpeechError::versionMismatch(const QString& reported, const QString& pinned) {
    return OnnxSpeechError(
        Kind::versionMismatch, u"library_version_mismatch"_s,
        QCoreApplication::translate("OnnxSpeechError",
                                    "The ONNX speech library installed with the program is not the version it was "
                                    "built for. Reinstall the program."),
        u"library version mismatch: the library reports \"%1\", the build needs \"%2\""_s.arg(reported, pinned));
}

OnnxSpeechError OnnxSpeechError::modelUnusable(const QString& detail) {
    return OnnxSpeechError(
        Kind::modelUnusable, u"model_unusable"_s,
        QCoreApplication::translate("OnnxSpeechError", "The speech model could not be loaded."), detail);
}

OnnxSpeechError OnnxSpeechError::inputRejected(const QString& detail) {
    return OnnxSpeechError(Kind::inputRejected, u"input_rejected"_s,
                           QCoreApplication::translate("OnnxSpeechError", "The audio could not be recognised."),
                           detail);
}

OnnxSpeechError OnnxSpeechError::resultUnreadable(const QString& detail) {
    return OnnxSpeechError(
        Kind::resultUnreadable, u"result_unreadable"_s,
        QCoreApplication::translate("OnnxSpeechError", "The speech recognition result could not be read."), detail);
}
