#pragma once

#include "text/IcuRegex.h"
#include "text/TranscriptionLanguage.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class DominantLanguageRecognizer;

// Hesitation sounds and verbal fillers taken out of finished transcripts by
// per-language patterns, words or East Asian characters said three or more
// times in a row collapsed to one, and the spaces and marks left behind
// tidied. The tables and expressions are built once per process and then only
// read, so every function may run on any thread. The recogniser is asked only
// when the language has to be detected.
namespace FillerWordRemover {

// Language code to its filler patterns, in the order they are applied.
const QHash<QString, QStringList>& fillerPatterns();
// The same table compiled case-insensitive.
const QHash<QString, QList<IcuRegex>>& compiledPatterns();

QString removeFillerWords(const QString& text, TranscriptionLanguage language,
                          const DominantLanguageRecognizer& recognizer);
// The same for timestamped lines: the "[…]" prefix of each line is kept, and
// a line with nothing left after it is dropped. Timed lines are cut as
// every reader of the timed text cuts them (timedTranscriptLines), so the
// words after a line break inside a line are cleaned, kept and dropped with
// it.
QString removeFillerWordsPreservingTimestamps(const QString& text, TranscriptionLanguage language,
                                              const DominantLanguageRecognizer& recognizer);

// The steps of the two above.
QString languageCode(const QString& text, TranscriptionLanguage language, const DominantLanguageRecognizer& recognizer);
QString detectLanguageCode(const QString& text, const DominantLanguageRecognizer& recognizer);
QString removeMatches(const QString& text, const QStringList& patterns);
QString collapseRepeats(const QString& text);
QString tidy(const QString& text);

} // namespace FillerWordRemover
