#pragma once

#include "llm/ChatPrompt.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The prompt layouts of the three model families we know (ChatML for Qwen,
// Llama 3, Gemma): a request becomes one prompt in the family's markup, the
// strings at which a streamed answer is cut, and the clean-up of a finished
// answer. Stateless; usable from any thread. A model file's own template is
// never consulted.
class LLMChatTemplate {
public:
    // One earlier turn: the role text ("user", "assistant") and its content.
    struct Turn {
        QString role;
        QString content;

        bool operator==(const Turn&) const = default;
    };

    virtual ~LLMChatTemplate() = default;

    // The prompt as parts, markup apart from the texts given, oldest turn
    // first. A system text that is absent or empty counts as none.
    virtual ChatPrompt buildPromptParts(const std::optional<QString>& system, const QList<Turn>& history,
                                        const QString& user) const = 0;
    // The same prompt as one string.
    QString buildPrompt(const std::optional<QString>& system, const QList<Turn>& history, const QString& user) const {
        return buildPromptParts(system, history, user).text();
    }
    virtual QStringList stopSequences() const = 0;
    // The finished answer cleaned; by default unchanged.
    virtual QString cleanOutput(const QString& answer) const { return answer; }
    // The template's type name, as log lines show it ("GemmaChatTemplate").
    virtual QString typeName() const = 0;
};

class QwenChatTemplate final : public LLMChatTemplate {
public:
    ChatPrompt buildPromptParts(const std::optional<QString>& system, const QList<Turn>& history,
                                const QString& user) const override;
    QStringList stopSequences() const override;
    // stripThinkBlock.
    QString cleanOutput(const QString& answer) const override;
    QString typeName() const override;
};

class LlamaChatTemplate final : public LLMChatTemplate {
public:
    ChatPrompt buildPromptParts(const std::optional<QString>& system, const QList<Turn>& history,
                                const QString& user) const override;
    QStringList stopSequences() const override;
    QString typeName() const override;
};

// Gemma has no system turn: the system text travels in the first user turn.
class GemmaChatTemplate final : public LLMChatTemplate {
public:
    ChatPrompt buildPromptParts(const std::optional<QString>& system, const QList<Turn>& history,
                                const QString& user) const override;
    QStringList stopSequences() const override;
    QString typeName() const override;
};

// The template for a catalogue model id (none counts as empty), by a
// case-sensitive prefix: "qwen" ChatML, "gemma" Gemma, "llama" Llama 3, and
// Gemma for every other id. The instances live for the whole process.
const LLMChatTemplate& chatTemplateForModelID(const std::optional<QString>& modelID);

// An answer with "<think>" becomes the text after the first "</think>",
// trimmed, or empty when the block is never closed; any other answer is
// returned as it is, untrimmed.
QString stripThinkBlock(const QString& answer);
