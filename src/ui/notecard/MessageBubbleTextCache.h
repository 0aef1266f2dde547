#pragma once

#include <QString>

#include <optional>

// One note card's memo of texts derived from its note on every render: each
// entry remembers its last input and result only, so a card rendered again
// with the same text does no work, and the fields are plain so filling them
// never asks for another render. GUI thread; one per card.
class MessageBubbleTextCache {
public:
    // How often each entry computed rather than answered from its memo.
    struct Computations {
        int longText = 0;
        int meetingText = 0;
        int voiceOverTranslation = 0;

        bool operator==(const Computations&) const = default;
    };

    // More than 25 lines (line feeds plus one) or more than 1000
    // user-perceived characters.
    bool isLongText(const QString& text);
    // plainTextFromTimestampedText of the text.
    QString meetingText(const QString& text);
    // The text's paragraphs (splitTranscriptParagraphs), one per line.
    QString voiceOverTranslationText(const QString& text);

    const Computations& computations() const { return m_computations; }

private:
    std::optional<QString> m_longTextKey;
    bool m_longTextValue = false;
    std::optional<QString> m_meetingTextKey;
    QString m_meetingTextValue;
    std::optional<QString> m_voiceOverTranslationKey;
    QString m_voiceOverTranslationValue;
    Computations m_computations;
};
