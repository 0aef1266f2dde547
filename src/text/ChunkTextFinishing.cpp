/*
 * Turns raw recognised text into the text to keep, or into none when it amounts to silence.
 * Paragraphs are set first, then noise and repetitions are removed, and only the cleaned result is
 * tested for silence. Filler removal comes last and needs its own tests, because it can take away
 * everything that passed the earlier ones.
 */
#include "text/ChunkTextFinishing.h"

#include "core/Log.h"
#include "text/TextUtils.h"
#include "text/TranscriptCleanup.h"
#include "text/TranscriptTextRules.h"

using namespace Qt::Literals::StringLiterals;

std::optional<QString> finishChunkText(const QString& text, const std::optional<QString>& timestampedText,
                                       bool paragraphsFromTimestamps, const ChunkTextFinishingSettings& settings,
                                       const TranscriptTextRules& rules) {
    QString finished = text.trimmed();
    if (finished.isEmpty())
        return std::nullopt;
    finished = paragraphsFromTimestamps ? TextUtils::insertParagraphBreaksFromTimestamps(finished, timestampedText)
                                        : TextUtils::formatTranscriptParagraphs(finished, timestampedText);
    finished = TextUtils::stripLeadingDotsAndSpaces(finished).trimmed();
    finished = cleanTranscriptionText(finished).trimmed();
    finished = TextUtils::removeRepetitions(finished, 3, 1).trimmed();
    // The cleaning steps can consume the whole text, so emptiness is tested again.
    if (finished.isEmpty())
        return std::nullopt;
    if (isTextWithoutLetters(finished) &&
        !(settings.keepsNumbersWithoutLetters && containsLetterOrDecimalDigit(finished)))
        return std::nullopt;
    // Only the program's own texts: speech may well begin "Failed to" or
    // "Error:", and a window of it must not be lost.
    if (isProgramStatusText(finished))
        return std::nullopt;
    // With filler removal off the text leaves here, so the marker test below does not apply to it.
    if (!settings.removeFillerWords)
        return finished;

    const QString withoutFillers = rules.removeFillerWords(finished, settings.language).trimmed();
    if (withoutFillers.isEmpty())
        return std::nullopt;
    // The markers are dropped only for this test: an annotation's own letters must not pass for
    // speech, yet a text that is kept is returned with its markers.
    if (!containsLetterOrDecimalDigit(TextUtils::withoutNonSpeechMarkers(withoutFillers))) {
        logLine(u"MeetingASR", u"Chunk was only filler words: no letters or digits left after filler-word removal "
                               u"\u2014 treated as silence"_s);
        return std::nullopt;
    }
    return withoutFillers;
}
