/*
 * Forwards each text step to a free function, lending the filler and script steps the one
 * recogniser given at construction. That recogniser is held by reference, so it must outlive this
 * object. The script conversion does not ask for the system's languages itself: it takes the
 * answer as an argument.
 */
#include "text/StandardTranscriptTextRules.h"

#include "text/ChineseScript.h"
#include "text/FillerWordRemover.h"
#include "text/TextUtils.h"

#include <QLocale>

StandardTranscriptTextRules::StandardTranscriptTextRules(const DominantLanguageRecognizer& recognizer)
    : StandardTranscriptTextRules(recognizer, [] { return QLocale::system().uiLanguages(); }) {}

StandardTranscriptTextRules::StandardTranscriptTextRules(const DominantLanguageRecognizer& recognizer,
                                                         PreferredLanguages preferredLanguages)
    : m_recognizer(recognizer), m_preferredLanguages(std::move(preferredLanguages)) {}

QString StandardTranscriptTextRules::removeFillerWords(const QString& text, TranscriptionLanguage language) const {
    return FillerWordRemover::removeFillerWords(text, language, m_recognizer);
}

QString StandardTranscriptTextRules::removeFillerWordsPreservingTimestamps(const QString& text,
                                                                           TranscriptionLanguage language) const {
    return FillerWordRemover::removeFillerWordsPreservingTimestamps(text, language, m_recognizer);
}

bool StandardTranscriptTextRules::isSystemLanguageTraditionalChinese() const {
    // An empty std::function would throw when called, so it counts as an empty language list. The
    // leading :: is needed, since the bare name would find this method, which takes no argument.
    return ::isSystemLanguageTraditionalChinese(m_preferredLanguages ? m_preferredLanguages() : QStringList());
}

TranscriptTextRules::ScriptConversion StandardTranscriptTextRules::convertChineseScript(
    const QString& text, const QString& timestampedText, TranscriptionLanguage selected,
    bool systemIsTraditional) const {
    // Both texts go through one call, with the stored recogniser added to the caller's choices;
    // the local result's strings are then moved out.
    ChineseScriptConversion converted =
        ::convertChineseScript(text, timestampedText, selected, systemIsTraditional, m_recognizer);
    return {std::move(converted.text), std::move(converted.timestampedText)};
}

QString StandardTranscriptTextRules::formatTranscriptParagraphs(const QString& text,
                                                                const std::optional<QString>& timestampedText) const {
    return TextUtils::formatTranscriptParagraphs(text, timestampedText);
}
