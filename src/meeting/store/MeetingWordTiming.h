#pragma once

#include "meeting/store/MeetingTimedSentence.h"
#include "meeting/store/MeetingTimedWord.h"
#include "recognition/ASRTokenTiming.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// The word timings of a recognised meeting text: matched from the
// recogniser's tokens, carried onto the text that is kept, grouped into
// timed sentences and refitted when text is removed. Positions and counts
// are in user-perceived characters of the text, never UTF-16 units.
// Everything is pure and may run on any thread; where timing cannot be
// trusted the result is none rather than a guess.
namespace MeetingWordTimingAligner {

// One word put together from recogniser tokens: its folded text and times.
struct TokenWord {
    QString folded;
    double start = 0;
    double end = 0;
    bool operator==(const TokenWord&) const = default;
};

// The form in which words compare: case, accents and width folded, then
// lower-cased, keeping only its letters and numbers ("Café," gives "cafe").
QString foldedWord(QStringView text);

// Every maximal run of characters that are not white space, untimed.
QList<MeetingTimedWord> textWords(QStringView text);

// The tokens joined into words: a token that begins with a space or "▁"
// starts a new word, any other continues the current one; tokens with a
// time that is not finite are skipped, and punctuation adds nothing.
QList<TokenWord> tokenWords(const std::vector<ASRTokenTiming>& tokens);

// Same first character, and a common beginning of at least half the longer
// word ("recognise" and "recognition").
bool isNearMatch(QStringView a, QStringView b);

// A scalar of the Greek and Coptic or the Greek Extended block.
bool containsGreekLetter(QStringView text);

// The words of `text`, each timed by the token word it lines up with (an
// edit-distance alignment of folded forms; near matches on the alignment's
// diagonal are timed too). None when fewer than 80 % of the text's words
// match a token word exactly, when either side has no word, or when the
// alignment would take more than 4,000,000 cells. Token times stay relative
// to the recognised audio.
std::optional<QList<MeetingTimedWord>> alignWords(QStringView text, const std::vector<ASRTokenTiming>& tokens);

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

// The sentences that still make up `newText` after text was removed from a
// segment, unchanged and in order, the others dropped. None when they cannot
// make it up, or can in more than one way.
std::optional<QList<MeetingTimedSentence>> refitSentences(const std::optional<QList<MeetingTimedSentence>>& sentences,
                                                          QStringView newText);

// Whether sentences describe a segment: not empty, every time finite with
// 0 <= start <= end (and, unless `ignoreRange`, inside the segment's range
// widened by 0.05 s), and their texts together equal the segment text once
// all whitespace is removed.
bool sentencesMatch(const QList<MeetingTimedSentence>& sentences, QStringView text, double segmentStart,
                    double segmentEnd, bool ignoreRange);

// Trimmed; a text holding a line break has every whitespace run turned into
// one space.
QString normalizedSentenceText(QStringView text);

} // namespace MeetingWordTimingAligner

// The name the meeting coordinator's callers have used.
namespace MeetingWordTiming = MeetingWordTimingAligner;

// The names the meeting pipeline's neighbours know these by.
inline std::optional<QList<MeetingTimedWord>> carryTimedWordsToText(
    const std::optional<QList<MeetingTimedWord>>& words, QStringView recognisedText, QStringView trimmedText) {
    return MeetingWordTimingAligner::rebaseWords(words, recognisedText, trimmedText);
}
inline std::optional<QList<MeetingTimedSentence>> timedSentencesForSegment(
    QStringView text, const std::optional<QList<MeetingTimedWord>>& words, double startTime, double endTime) {
    return MeetingWordTimingAligner::buildSentences(text, words, startTime, endTime, false, startTime);
}
