#pragma once

#include "text/TranscriptTextRules.h"

#include <QStringList>

#include <functional>

class DominantLanguageRecognizer;

// The program's final text steps: FillerWordRemover's patterns, OpenCC's
// script conversion (convertChineseScript) and the paragraph rules of
// TextUtils. Safe on any thread without a lock of its own: the filler and
// paragraph expressions are compiled once and cloned for every use, each
// OpenCC converter serialises its conversions, the recogniser is stateless
// and the system's languages are read afresh on every call.
class StandardTranscriptTextRules final : public TranscriptTextRules {
public:
    // The system's preferred languages, the most preferred first (BCP 47).
    using PreferredLanguages = std::function<QStringList()>;

    // Over the system locale's languages.
    explicit StandardTranscriptTextRules(const DominantLanguageRecognizer& recognizer);
    StandardTranscriptTextRules(const DominantLanguageRecognizer& recognizer, PreferredLanguages preferredLanguages);

    QString removeFillerWords(const QString& text, TranscriptionLanguage language) const override;
    QString removeFillerWordsPreservingTimestamps(const QString& text, TranscriptionLanguage language) const override;
    bool isSystemLanguageTraditionalChinese() const override;
    ScriptConversion convertChineseScript(const QString& text, const QString& timestampedText,
                                          TranscriptionLanguage selected, bool systemIsTraditional) const override;
    QString formatTranscriptParagraphs(const QString& text,
                                       const std::optional<QString>& timestampedText) const override;

private:
    const DominantLanguageRecognizer& m_recognizer;
    const PreferredLanguages m_preferredLanguages;
};
