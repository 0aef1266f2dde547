#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// A prompt as its template wrote it: the template's own markup and the texts
// it was given (system text, earlier turns, the user's message), in order.
// Only markup may turn into a model's special tokens; a transcript or a
// message that spells a marker stays plain text, so it cannot forge a turn.
struct ChatPromptPart {
    enum class Kind { markup, text };
    Kind kind = Kind::text;
    QString content;

    bool operator==(const ChatPromptPart&) const = default;
};

class ChatPrompt {
public:
    ChatPrompt() = default;
    // A prompt of one plain text and no markup.
    static ChatPrompt plainText(const QString& text);

    // Empty pieces are dropped and a piece of the same kind as the last one
    // joins it, so the parts alternate between markup and text.
    ChatPrompt& appendMarkup(QStringView markup);
    ChatPrompt& appendText(QStringView text);

    const std::vector<ChatPromptPart>& parts() const { return m_parts; }
    // The whole prompt as one string, for log lines and length checks.
    QString text() const;

    bool operator==(const ChatPrompt&) const = default;

private:
    ChatPrompt& append(ChatPromptPart::Kind kind, QStringView content);
    std::vector<ChatPromptPart> m_parts;
};
