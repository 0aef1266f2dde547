/*
 * Builds a prompt as an ordered list of markup and text parts, with both public append methods
 * sharing one merging step.
 */
#include "llm/ChatPrompt.h"

ChatPrompt ChatPrompt::plainText(const QString& text) {
    ChatPrompt prompt;
    prompt.appendText(text);
    return prompt;
}

ChatPrompt& ChatPrompt::appendMarkup(QStringView markup) {
    return append(ChatPromptPart::Kind::markup, markup);
}

ChatPrompt& ChatPrompt::appendText(QStringView text) {
    return append(ChatPromptPart::Kind::text, text);
}

ChatPrompt& ChatPrompt::append(ChatPromptPart::Kind kind, QStringView content) {
    // Skipping empty text also lets the markup on either side of it merge: "a", an empty text and
    // "b" become one markup part "ab".
    if (content.isEmpty())
        return *this;
    if (!m_parts.empty() && m_parts.back().kind == kind)
        m_parts.back().content.append(content);
    else
        m_parts.push_back({kind, content.toString()});
    return *this;
}

QString ChatPrompt::text() const {
    QString whole;
    for (const ChatPromptPart& part : m_parts)
        whole.append(part.content);
    return whole;
}
