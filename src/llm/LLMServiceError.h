#pragma once

#include "core/Error.h"

#include <QString>

// A failure of the language model service; the user text is what the chat
// panel shows. The three payloads are a path or a description that may name
// one, so they reach the user text (through a translation's placeholder)
// and never the log detail.
class LLMServiceError final : public Error {
public:
    enum class Kind { modelFileMissing, loadFailed, generationFailed, modelNotSelected, generationTimeout, cancelled };

    static LLMServiceError modelFileMissing(const QString& path);
    static LLMServiceError loadFailed(const QString& description);
    static LLMServiceError generationFailed(const QString& description);
    static LLMServiceError modelNotSelected();
    static LLMServiceError generationTimeout();
    static LLMServiceError cancelled();

    Kind kind() const noexcept { return m_kind; }
    // The path or description; empty for the other kinds.
    const QString& payload() const noexcept { return m_payload; }

private:
    LLMServiceError(Kind kind, QString code, QString userText, QString logDetail, QString payload);

    Kind m_kind;
    QString m_payload;
};
