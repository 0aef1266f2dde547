#include "text/ChunkTextFinishing.h"

#include "core/Log.h"
#include "text/IcuRegex.h"
#include "text/TextUtils.h"
#include "text/TranscriptCleanup.h"
#include "text/TranscriptTextRules.h"

#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace chunk_text_finishing {
namespace {

// Annotations a recogniser writes for what is not speech: asterisks, ASCII
// and full-width parentheses, square and lenticular brackets, music marks.
// A music mark may be left open at the end of a line.
const QList<IcuRegex>& annotationExpressions() {
    static const QList<IcuRegex> compiled = [] {
        QList<IcuRegex> list;
        for (const QStringView pattern : {u"\\*[^*\\n]*\\*", u"\\([^)\\n]*\\)", u"（[^）\\n]*）", u"\\[[^\\]\\n]*\\]",
                                          u"【[^】\\n]*】", u"♪[^♪\\n]*♪?", u"♫[^♫\\n]*♫?"}) {
            if (std::optional<IcuRegex> regex = IcuRegex::compile(pattern))
                list.append(std::move(*regex));
        }
        return list;
    }();
    return compiled;
}

// The text with every annotation turned into a space: only a test of what
// is left, never an answer.
QString withoutAnnotations(const QString& text) {
    QString probe = text;
    for (const IcuRegex& regex : annotationExpressions())
        probe = regex.replaceAll(probe, u" ");
    return probe;
}

} // namespace
} // namespace chunk_text_finishing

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
    if (finished.isEmpty() || isTextWithoutLetters(finished))
        return std::nullopt;
    // Only the program's own texts: speech may well begin "Failed to" or
    // "Error:", and a window of it must not be lost.
    if (isProgramStatusText(finished))
        return std::nullopt;
    if (!settings.removeFillerWords)
        return finished;

    const QString withoutFillers = rules.removeFillerWords(finished, settings.language).trimmed();
    if (withoutFillers.isEmpty())
        return std::nullopt;
    if (!containsLetterOrDecimalDigit(chunk_text_finishing::withoutAnnotations(withoutFillers))) {
        logLine(u"MeetingASR", u"Chunk was only filler words: no letters or digits left after filler-word removal "
                               u"\u2014 treated as silence"_s);
        return std::nullopt;
    }
    return withoutFillers;
}
