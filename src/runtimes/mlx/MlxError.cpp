/*
 * Fills in the code, user text and log detail that both MLX error types pass to Error.
 * MlxLoaderError's constructor is private, so callers go through its factories, which keep each
 * kind paired with its own code and translated user text.
 */
#include "runtimes/mlx/MlxError.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

// The same text serves as user text and log detail; description() reads it back from the latter.
MlxError::MlxError(const QString& description) : Error(u"mlx_error"_s, description, description) {}

MlxLoaderError::MlxLoaderError(Kind kind, QString code, QString userText, QString logDetail)
    : Error(std::move(code), std::move(userText), std::move(logDetail)), m_kind(kind) {
    // The index is the enumerator's position, runtimeUnavailable 0 to generationFailed 3, so
    // reordering Kind changes it.
    setKindIndex(static_cast<int>(kind));
}

// `operation` appears only in the log detail; the user text stays general.
MlxLoaderError MlxLoaderError::runtimeUnavailable(QStringView operation) {
    return MlxLoaderError(
        Kind::runtimeUnavailable, u"mlx_runtime_unavailable"_s,
        QCoreApplication::translate("MlxLoaderError", "The MLX speech runtime is not available in this build."),
        u"runtime unavailable: %1 needs the MLX speech model library, which this build does not include"_s.arg(
            operation));
}

MlxLoaderError MlxLoaderError::unreadableModel(const QString& detail) {
    return MlxLoaderError(Kind::unreadableModel, u"mlx_model_unreadable"_s,
                          QCoreApplication::translate("MlxLoaderError", "The speech model files could not be read."),
                          detail);
}

MlxLoaderError MlxLoaderError::invalidConfiguration(const QString& detail) {
    return MlxLoaderError(Kind::invalidConfiguration, u"mlx_model_configuration_invalid"_s,
                          QCoreApplication::translate("MlxLoaderError", "The speech model's configuration is not valid."),
                          detail);
}

MlxLoaderError MlxLoaderError::generationFailed(const QString& detail) {
    return MlxLoaderError(Kind::generationFailed, u"mlx_generation_failed"_s,
                          QCoreApplication::translate("MlxLoaderError", "The speech model could not produce a result."),
                          detail);
}
