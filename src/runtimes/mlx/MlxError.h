#pragma once

#include "core/Error.h"

#include <QStringView>

// A failure of the MLX array framework: an operation raised it inside the
// error-capturing scope, or it was queued on the device's stream and surfaced
// at the next evaluation. Kept apart from the model library's own loader
// failures (MlxLoaderError), which the crash breakers do not count.
class MlxError final : public Error {
public:
    // `description` is MLX's own text, which the engines put in their
    // messages and the breakers record.
    explicit MlxError(const QString& description);

    const QString& description() const noexcept { return logDetail(); }
};

// A failure of the MLX speech model library outside MLX itself: a model
// folder it cannot read, a configuration it does not know, or no library at
// all in this build.
class MlxLoaderError final : public Error {
public:
    enum class Kind { runtimeUnavailable, unreadableModel, invalidConfiguration, generationFailed };

    static MlxLoaderError runtimeUnavailable(QStringView operation);
    static MlxLoaderError unreadableModel(const QString& detail);
    static MlxLoaderError invalidConfiguration(const QString& detail);
    static MlxLoaderError generationFailed(const QString& detail);

    Kind kind() const noexcept { return m_kind; }

private:
    MlxLoaderError(Kind kind, QString code, QString userText, QString logDetail);
    Kind m_kind;
};
