// The finishing of recognised text with the app state's settings: the
// filler-word switch and the selected transcription language. GUI thread.
#include "state/languages/LanguagesState.h"

#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "text/ChunkTextFinishing.h"

std::optional<QString> LanguagesState::finishChunkText(const QString& text,
                                                       const std::optional<QString>& timestampedText,
                                                       bool paragraphsFromTimestamps) const {
    const ChunkTextFinishingSettings settings{m_state.removeFillerWordsEnabled(), selectedLanguage()};
    return ::finishChunkText(text, timestampedText, paragraphsFromTimestamps, settings,
                             m_services.transcriptTextRules);
}
