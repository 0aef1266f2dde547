/*
 * Turns a request into the prompt layout of one of three model families, and picks the family from
 * the model id. Each builder writes its own markers as markup and the caller's strings as text,
 * then ends with an opened answer turn for the model to continue. The stop strings are the markers
 * that would close that turn or open another, plus the think tag for Qwen.
 */
#include "llm/ChatPromptTemplates.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool hasSystemText(const std::optional<QString>& system) {
    return system.has_value() && !system->isEmpty();
}

} // namespace

ChatPrompt QwenChatTemplate::buildPromptParts(const std::optional<QString>& system, const QList<Turn>& history,
                                              const QString& user) const {
    ChatPrompt prompt;
    prompt.appendMarkup(u"<|im_start|>system\n");
    // This layout has a system turn in every case; without a system text the default sentence
    // fills it, written as markup because it belongs to the template.
    if (hasSystemText(system))
        prompt.appendText(*system);
    else
        prompt.appendMarkup(u"You are a helpful assistant.");
    prompt.appendMarkup(u"<|im_end|>\n");
    for (const Turn& turn : history) {
        // Any role other than "user" is written as an assistant turn.
        prompt.appendMarkup(turn.role == u"user" ? u"<|im_start|>user\n" : u"<|im_start|>assistant\n");
        prompt.appendText(turn.content);
        prompt.appendMarkup(u"<|im_end|>\n");
    }
    prompt.appendMarkup(u"<|im_start|>user\n");
    prompt.appendText(user);
    prompt.appendMarkup(u"<|im_end|>\n");
    prompt.appendMarkup(u"<|im_start|>assistant\n");
    return prompt;
}

QStringList QwenChatTemplate::stopSequences() const {
    return {u"<|im_end|>"_s, u"<|im_start|>"_s, u"<think>"_s};
}

QString QwenChatTemplate::cleanOutput(const QString& answer) const {
    return stripThinkBlock(answer);
}

QString QwenChatTemplate::typeName() const {
    return u"QwenChatTemplate"_s;
}

ChatPrompt LlamaChatTemplate::buildPromptParts(const std::optional<QString>& system, const QList<Turn>& history,
                                               const QString& user) const {
    ChatPrompt prompt;
    prompt.appendMarkup(u"<|begin_of_text|>");
    // Without a system text the whole system turn is left out; no default sentence takes its
    // place.
    if (hasSystemText(system)) {
        prompt.appendMarkup(u"<|start_header_id|>system<|end_header_id|>\n\n");
        prompt.appendText(*system);
        prompt.appendMarkup(u"<|eot_id|>");
    }
    for (const Turn& turn : history) {
        // The role text is the caller's, so it is text, never markup.
        prompt.appendMarkup(u"<|start_header_id|>");
        prompt.appendText(turn.role);
        prompt.appendMarkup(u"<|end_header_id|>\n\n");
        prompt.appendText(turn.content);
        prompt.appendMarkup(u"<|eot_id|>");
    }
    prompt.appendMarkup(u"<|start_header_id|>user<|end_header_id|>\n\n");
    prompt.appendText(user);
    prompt.appendMarkup(u"<|eot_id|>");
    prompt.appendMarkup(u"<|start_header_id|>assistant<|end_header_id|>\n\n");
    return prompt;
}

QStringList LlamaChatTemplate::stopSequences() const {
    return {u"<|eot_id|>"_s, u"<|start_header_id|>"_s};
}

QString LlamaChatTemplate::typeName() const {
    return u"LlamaChatTemplate"_s;
}

ChatPrompt GemmaChatTemplate::buildPromptParts(const std::optional<QString>& system, const QList<Turn>& history,
                                               const QString& user) const {
    // The system text waits for the first user turn; a model turn before it
    // leaves it waiting.
    bool pending = hasSystemText(system);
    // Clears the flag once used, so the system text appears at most once. With system "S" and a
    // first user turn "a", that turn reads "S", a blank line, then "a".
    const auto appendPendingSystem = [&](ChatPrompt& prompt) {
        if (!pending)
            return;
        prompt.appendText(*system);
        prompt.appendMarkup(u"\n\n");
        pending = false;
    };
    ChatPrompt prompt;
    for (const Turn& turn : history) {
        const bool isUser = turn.role == u"user";
        prompt.appendMarkup(isUser ? u"<start_of_turn>user\n" : u"<start_of_turn>model\n");
        if (isUser)
            appendPendingSystem(prompt);
        prompt.appendText(turn.content);
        prompt.appendMarkup(u"<end_of_turn>\n");
    }
    prompt.appendMarkup(u"<start_of_turn>user\n");
    // Still pending when the history holds no user turn; the new message is then the first one and
    // carries the system text.
    appendPendingSystem(prompt);
    prompt.appendText(user);
    prompt.appendMarkup(u"<end_of_turn>\n");
    prompt.appendMarkup(u"<start_of_turn>model\n");
    return prompt;
}

QStringList GemmaChatTemplate::stopSequences() const {
    return {u"<end_of_turn>"_s, u"<start_of_turn>"_s};
}

QString GemmaChatTemplate::typeName() const {
    return u"GemmaChatTemplate"_s;
}

// The instances are function-local statics, so callers may keep the reference across a suspension.
const LLMChatTemplate& chatTemplateForModelID(const std::optional<QString>& modelID) {
    static const QwenChatTemplate qwen;
    static const GemmaChatTemplate gemma;
    static const LlamaChatTemplate llama;
    const QString id = modelID.value_or(QString());
    if (id.startsWith(u"qwen"))
        return qwen;
    if (id.startsWith(u"gemma"))
        return gemma;
    if (id.startsWith(u"llama"))
        return llama;
    return gemma;
}

QString stripThinkBlock(const QString& answer) {
    if (!answer.contains(u"<think>"))
        return answer;
    const qsizetype close = answer.indexOf(u"</think>");
    // An unclosed block means the answer ended while still thinking, so there is no answer text to
    // show.
    if (close < 0)
        return QString();
    // 8 is the length of "</think>". In "<think>a</think> Hi" the closing tag starts at 8, so the
    // text from 16 on, " Hi", is trimmed to "Hi".
    return answer.mid(close + 8).trimmed();
}
