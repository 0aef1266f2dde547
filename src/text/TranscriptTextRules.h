#pragma once

#include "text/TranscriptionLanguage.h"

#include <QString>

#include <optional>

// The final text steps of a transcript that other subsystems own: filler
// words, Chinese script and paragraphs. Any thread: the final text of a run
// is computed off the GUI thread.
class TranscriptTextRules {
public:
    struct ScriptConversion {
        QString text;
        QString timestampedText;
        bool operator==(const ScriptConversion&) const = default;
    };

    virtual ~TranscriptTextRules() = default;

    virtual QString removeFillerWords(const QString& text, TranscriptionLanguage language) const = 0;
    // Line by line, each line keeping its leading "[…]" time prefix.
    virtual QString removeFillerWordsPreservingTimestamps(const QString& text,
                                                          TranscriptionLanguage language) const = 0;
    virtual bool isSystemLanguageTraditionalChinese() const = 0;
    // Both texts in the script the language and the system ask for; a text
    // without Chinese comes back unchanged.
    virtual ScriptConversion convertChineseScript(const QString& text, const QString& timestampedText,
                                                  TranscriptionLanguage selected, bool systemIsTraditional) const = 0;
    virtual QString formatTranscriptParagraphs(const QString& text,
                                               const std::optional<QString>& timestampedText) const = 0;
};
