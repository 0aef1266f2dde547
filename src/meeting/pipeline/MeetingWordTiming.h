#pragma once

#include "meeting/MeetingTimedWord.h"
#include "meeting/store/MeetingTimedSentence.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The word timings of a recognised meeting text carried onto the text that
// is kept, and grouped into timed sentences. Positions count UTF-16 units of
// the text. Everything is pure and may run on any thread; where timing cannot
// be trusted the result is none rather than a guess.
namespace MeetingWordTiming {

// The words moved onto `newText` when it is an ending of `oldText` (trailing
// whitespace of the old text aside): the words before that ending are
// dropped and the rest shifted. The same words when both texts are equal;
// none in every other case, or when no word remains.
std::optional<QList<MeetingTimedWord>> rebaseWords(const std::optional<QList<MeetingTimedWord>>& words,
                                                   QStringView oldText, QStringView newText);

// The sentences of a segment text from its timed words: a sentence ends at
// its punctuation or before a pause of 0.6 s or more; sentences without a
// timed word or without a letter join their neighbour. Word times are
// relative to the recognised audio and move by `offset`; unless `unclamped`,
// sentence times are held inside [segmentStart, segmentEnd]. None when no
// word is timed, a word lies outside the text, or the sentences do not tile
// the text.
std::optional<QList<MeetingTimedSentence>> buildSentences(QStringView text,
                                                          const std::optional<QList<MeetingTimedWord>>& words,
                                                          double segmentStart, double segmentEnd, bool unclamped,
                                                          double offset);

// Whether sentences describe a segment: not empty, every time finite with
// 0 <= start <= end (and, unless `ignoreRange`, inside the segment's range
// widened by 0.05 s), and their texts together equal the segment text once
// all whitespace is removed.
bool sentencesMatch(const QList<MeetingTimedSentence>& sentences, QStringView text, double segmentStart,
                    double segmentEnd, bool ignoreRange);

// Trimmed; a text holding a line break has every whitespace run turned into
// one space.
QString normalizedSentenceText(QStringView text);

} // namespace MeetingWordTiming

// The names the meeting pipeline's neighbours know these by.
inline std::optional<QList<MeetingTimedWord>> carryTimedWordsToText(
    const std::optional<QList<MeetingTimedWord>>& words, QStringView recognisedText, QStringView trimmedText) {
    return MeetingWordTiming::rebaseWords(words, recognisedText, trimmedText);
}
inline std::optional<QList<MeetingTimedSentence>> timedSentencesForSegment(
    QStringView text, const std::optional<QList<MeetingTimedWord>>& words, double startTime, double endTime) {
    return MeetingWordTiming::buildSentences(text, words, startTime, endTime, false, startTime);
}
