/*
 * Builds the language model actor's errors. The factories are the only way in, because the
 * constructor is private; each fixes a kind, a snake_case code and the texts, and the constructor
 * passes the code and texts to the base class. The user and log texts are equal except where a
 * model path is involved.
 */
#include "llm/LibLlamaError.h"

#include "core/Redaction.h"

using namespace Qt::Literals::StringLiterals;

LibLlamaError::LibLlamaError(Kind kind, QString code, QString description, QString logDetail, QString detail)
    : Error(std::move(code), std::move(description), std::move(logDetail)), m_kind(kind),
      m_detail(std::move(detail)) {
    // The base gets the enum's position, modelNotFound being 0 and bridgeNotLinked 5, so
    // reordering Kind changes the reported number.
    setKindIndex(static_cast<int>(kind));
}

// The full path goes into the user text and detail(); the log text gets only its redacted form.
LibLlamaError LibLlamaError::modelNotFound(const QString& path) {
    return LibLlamaError(Kind::modelNotFound, u"model_not_found"_s, u"Model file not found at: "_s + path,
                         u"Model file not found at: "_s + redactedPath(path), path);
}

LibLlamaError LibLlamaError::failedToLoadModel(const QString& detail) {
    const QString description = u"Failed to load model: "_s + detail;
    return LibLlamaError(Kind::failedToLoadModel, u"failed_to_load_model"_s, description, description, detail);
}

LibLlamaError LibLlamaError::failedToCreateContext(const QString& detail) {
    const QString description = u"Failed to create context: "_s + detail;
    return LibLlamaError(Kind::failedToCreateContext, u"failed_to_create_context"_s, description, description,
                         detail);
}

LibLlamaError LibLlamaError::generationFailed(const QString& detail) {
    const QString description = u"Generation failed: "_s + detail;
    return LibLlamaError(Kind::generationFailed, u"generation_failed"_s, description, description, detail);
}

LibLlamaError LibLlamaError::contextTooLarge(qint64 promptTokens, qint64 budget, qint64 nCtx) {
    // Each arg fills the lowest marker left: 5000, 3500 and 4096 give "5000 tokens, budget is 3500
    // (n_ctx=4096)".
    const QString description =
        u"Prompt is too long: %1 tokens, budget is %2 (n_ctx=%3). Split or summarize in chunks."_s.arg(promptTokens)
            .arg(budget)
            .arg(nCtx);
    LibLlamaError error(Kind::contextTooLarge, u"context_too_large"_s, description, description, QString());
    // The constructor takes no figures, so they are set here; other kinds keep their zeros.
    error.m_promptTokens = promptTokens;
    error.m_budget = budget;
    error.m_nCtx = nCtx;
    return error;
}

LibLlamaError LibLlamaError::bridgeNotLinked() {
    const QString description =
        u"The llama inference library is not linked into this build, so no language model can run."_s;
    return LibLlamaError(Kind::bridgeNotLinked, u"bridge_not_linked"_s, description, description, QString());
}
