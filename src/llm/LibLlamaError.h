#pragma once

#include "core/Error.h"

#include <QString>

// A failure of the language model actor. The description is English and not
// localised (the LLM service shows it inside its own localised texts); it is
// the user text. The log detail is the same with the model's path redacted.
class LibLlamaError final : public Error {
public:
    enum class Kind {
        modelNotFound,
        failedToLoadModel,
        failedToCreateContext,
        generationFailed,
        contextTooLarge,
        bridgeNotLinked,
    };

    static LibLlamaError modelNotFound(const QString& path);
    // `detail` is the bridge's fixed English text, or "unknown".
    static LibLlamaError failedToLoadModel(const QString& detail);
    static LibLlamaError failedToCreateContext(const QString& detail);
    static LibLlamaError generationFailed(const QString& detail);
    static LibLlamaError contextTooLarge(qint64 promptTokens, qint64 budget, qint64 nCtx);
    static LibLlamaError bridgeNotLinked();

    Kind kind() const noexcept { return m_kind; }
    const QString& description() const noexcept { return userText(); }
    // The path of modelNotFound, the detail of the three failures; empty for
    // the others.
    const QString& detail() const noexcept { return m_detail; }
    // The figures of contextTooLarge; 0 for the others.
    qint64 promptTokens() const noexcept { return m_promptTokens; }
    qint64 budget() const noexcept { return m_budget; }
    qint64 nCtx() const noexcept { return m_nCtx; }

private:
    LibLlamaError(Kind kind, QString code, QString description, QString logDetail, QString detail);

    Kind m_kind;
    QString m_detail;
    qint64 m_promptTokens = 0;
    qint64 m_budget = 0;
    qint64 m_nCtx = 0;
};
