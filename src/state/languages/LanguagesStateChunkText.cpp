// The finishing of recognised text with the app state's settings: the
// filler-word switch and the selected transcription language. GUI thread.
#include "state/languages/LanguagesState.h"

#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "text/ChunkTextFinishing.h"
#include "text/TranscriptTextRules.h"

std::optional<QString> LanguagesState::finishChunkText(const QString& text,
                                                       const std::optional<QString>& timestampedText,
                                                       bool paragraphsFromTimestamps) const {
    // Read afresh for each chunk, so a changed switch or language applies from the next one. The
    // leading :: on the call below is needed, as the plain name would find this member instead of
    // the free function.
    const ChunkTextFinishingSettings settings{m_state.removeFillerWordsEnabled(), selectedLanguage()};
    return ::finishChunkText(text, timestampedText, paragraphsFromTimestamps, settings,
                             m_services.transcriptTextRules);
}

std::optional<QString> LanguagesState::finishConvertedChunkText(const QString& text, const QString& timestampedText,
                                                                TranscriptionLanguage language,
                                                                bool systemIsTraditionalChinese,
                                                                bool paragraphsFromTimestamps) const {
    // Conversion comes first, so the finishing rules work on the converted characters. The
    // language argument steers the conversion alone; finishing uses the selected language.
    const TranscriptTextRules::ScriptConversion converted =
        m_services.transcriptTextRules.convertChineseScript(text, timestampedText, language, systemIsTraditionalChinese);
    std::optional<QString> timed;
    if (!converted.timestampedText.isEmpty())
        timed = converted.timestampedText;
    return finishChunkText(converted.text, timed, paragraphsFromTimestamps);
}

std::optional<QString> LanguagesState::finishDictationText(const QString& text,
                                                           const std::optional<QString>& timestampedText) const {
    // The settings are built here because the member finishChunkText has no way to set
    // keepsNumbersWithoutLetters, without which a dictation of just "42" could be lost. The fixed
    // true re-applies the breaks of the timestamped lines.
    ChunkTextFinishingSettings settings{m_state.removeFillerWordsEnabled(), selectedLanguage()};
    settings.keepsNumbersWithoutLetters = true;
    return ::finishChunkText(text, timestampedText, true, settings, m_services.transcriptTextRules);
}
