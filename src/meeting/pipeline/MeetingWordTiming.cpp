/*
 * Turns timed words into timed sentences by working on lists of word indices, and moves word
 * offsets when a text loses its beginning. buildSentences splits the words where endsGroupAfter
 * sees an end, runs mergeGroups twice so that each group has a timed word and a letter, then cuts
 * one slice of text per group. sentencesMatch has the last say: a result that does not reproduce
 * the text is thrown away whole. rebaseWords is a separate step for callers whose kept text is
 * shorter than the recognised one.
 */
#include "meeting/pipeline/MeetingWordTiming.h"

#include "library/record/CharacterClasses.h"
#include "text/SentenceBoundaryRules.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace MeetingWordTiming {

namespace {

using Group = std::vector<qsizetype>;

// A word with only one of its times cannot carry a group by itself, though that time still counts
// towards the range of the group it lands in.
bool isFullyTimed(const MeetingTimedWord& word) {
    return word.start.has_value() && word.end.has_value();
}

QStringView wordText(QStringView text, const MeetingTimedWord& word) {
    return text.mid(word.charOffset, word.charCount);
}

bool containsGreekLetter(QStringView text) {
    for (const char32_t scalar : text.toUcs4())
        if ((scalar >= 0x0370 && scalar <= 0x03FF) || (scalar >= 0x1F00 && scalar <= 0x1FFF))
            return true;
    return false;
}

bool isLineBreak(char32_t scalar) {
    return (scalar >= 0x000A && scalar <= 0x000D) || scalar == 0x0085 || scalar == 0x2028 || scalar == 0x2029;
}

// Sentences are trimmed and their line breaks rewritten, so texts can only be compared with the
// whitespace gone from both sides.
QString withoutWhitespace(QStringView text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar character : text)
        if (!character.isSpace())
            kept.append(character);
    return kept;
}

// Whether a sentence ends after word `index`, before the word that follows it.
bool endsGroupAfter(QStringView text, const QList<MeetingTimedWord>& words, qsizetype index) {
    const MeetingTimedWord& word = words[index];
    // Needs a following word: the caller checks index + 1 against the size first.
    const MeetingTimedWord& next = words[index + 1];
    const QStringView current = wordText(text, word);
    const QString stripped = SentenceBoundaryRules::stripTrailingClosers(current);
    if (!stripped.isEmpty()) {
        // CJK full stops and the ellipsis end a sentence whatever follows.
        for (const QStringView closer : {u"。"_s, u"！"_s, u"？"_s, u"…"_s})
            if (stripped.endsWith(closer))
                return true;
        // Decoded to whole code points, so the last one is never half of a surrogate pair.
        const QList<uint> scalars = stripped.toUcs4();
        const char32_t last = scalars.isEmpty() ? 0 : scalars.last();
        // Greek asks its questions with ";" (or its own question mark).
        if ((last == U';' && containsGreekLetter(stripped)) || last == 0x037E)
            return true;
    }
    if (SentenceBoundaryRules::endsSentence(current, wordText(text, next)))
        return true;
    // A pause counts only when both times around it are known: an end at 1.0 and a start at 1.75
    // split, a start at 1.5 does not.
    return word.end && next.start && *next.start - *word.end >= 0.6;
}

// Groups failing `keeps` join the group before them; those before any
// passing group join the first one that passes, or stand alone when none does.
std::vector<Group> mergeGroups(const std::vector<Group>& groups, const std::function<bool(const Group&)>& keeps) {
    // With groups [0] [1] [2] [3] of which only [1] and [3] pass, the result is [0,1,2] [3]. Word
    // order is kept, which buildSentences relies on when it takes a group's front word as the
    // sentence start.
    std::vector<Group> merged;
    Group pending;
    for (const Group& group : groups) {
        if (keeps(group)) {
            Group joined = pending;
            joined.insert(joined.end(), group.begin(), group.end());
            pending.clear();
            merged.push_back(std::move(joined));
        } else if (!merged.empty()) {
            merged.back().insert(merged.back().end(), group.begin(), group.end());
        } else {
            pending.insert(pending.end(), group.begin(), group.end());
        }
    }
    if (!pending.empty())
        merged.push_back(std::move(pending));
    return merged;
}

} // namespace

std::optional<QList<MeetingTimedWord>> rebaseWords(const std::optional<QList<MeetingTimedWord>>& words,
                                                   QStringView oldText, QStringView newText) {
    if (!words)
        return std::nullopt;
    if (oldText == newText)
        return words;
    QStringView kept = oldText;
    while (!kept.isEmpty() && kept.back().isSpace())
        kept.chop(1);
    if (!kept.endsWith(newText))
        return std::nullopt;
    // Old text "Hi there. " is 9 units without its trailing space and "there." is 6, so 3 are
    // dropped: "Hi" at 0 goes, "there." moves from 3 to 0.
    const qsizetype dropped = kept.size() - newText.size();
    QList<MeetingTimedWord> rebased;
    for (MeetingTimedWord word : *words) {
        // A word that straddles the cut goes too, as its offset would turn negative.
        if (word.charOffset < dropped)
            continue;
        word.charOffset -= dropped;
        rebased.append(word);
    }
    if (rebased.isEmpty())
        return std::nullopt;
    return rebased;
}

std::optional<QList<MeetingTimedSentence>> buildSentences(QStringView text,
                                                          const std::optional<QList<MeetingTimedWord>>& words,
                                                          double segmentStart, double segmentEnd, bool unclamped,
                                                          double offset) {
    if (!words || std::none_of(words->begin(), words->end(), isFullyTimed))
        return std::nullopt;
    // One word outside the text rejects the whole list; the slices below count on offsets within
    // it.
    for (const MeetingTimedWord& word : *words)
        if (word.charOffset < 0 || word.charCount < 0 || word.charOffset + word.charCount > text.size())
            return std::nullopt;

    std::vector<Group> groups(1);
    for (qsizetype index = 0; index < words->size(); ++index) {
        groups.back().push_back(index);
        if (index + 1 < words->size() && endsGroupAfter(text, *words, index))
            groups.emplace_back();
    }
    std::erase_if(groups, [](const Group& group) { return group.empty(); });
    groups = mergeGroups(groups, [&](const Group& group) {
        return std::any_of(group.begin(), group.end(), [&](qsizetype index) { return isFullyTimed((*words)[index]); });
    });
    // Joining only adds words, so each group keeps the timed word that the first pass ensured.
    groups = mergeGroups(groups, [&](const Group& group) {
        return std::any_of(group.begin(), group.end(),
                           [&](qsizetype index) { return containsAnyLetter(wordText(text, (*words)[index])); });
    });

    QList<MeetingTimedSentence> sentences;
    for (size_t at = 0; at < groups.size(); ++at) {
        const Group& group = groups[at];
        const qsizetype from = (*words)[group.front()].charOffset;
        // The slice runs up to the next group's first word, so text between the two belongs to the
        // earlier sentence. Text before the very first word belongs to none, and unless it is
        // whitespace the final match fails.
        const qsizetype to = at + 1 < groups.size() ? (*words)[groups[at + 1].front()].charOffset : text.size();
        const QString sentenceText = normalizedSentenceText(text.mid(from, std::max<qsizetype>(to - from, 0)));
        if (sentenceText.isEmpty())
            continue;
        std::optional<double> earliest;
        std::optional<double> latest;
        for (const qsizetype index : group) {
            const MeetingTimedWord& word = (*words)[index];
            if (word.start)
                earliest = earliest ? std::min(*earliest, *word.start) : *word.start;
            if (word.end)
                latest = latest ? std::max(*latest, *word.end) : *word.end;
        }
        if (!earliest)
            continue;
        double start = offset + *earliest;
        double end = offset + std::max(*earliest, latest.value_or(*earliest));
        if (!unclamped) {
            // In a segment from 10 to 20, a sentence at 19.5 to 20.4 ends at 20, and one at 21 to
            // 22 shrinks to zero length at 20.
            start = std::min(std::max(start, segmentStart), segmentEnd);
            end = std::min(std::max(end, start), segmentEnd);
        }
        sentences.append({sentenceText, start, end});
    }
    // Catches words that are out of order or leave text uncovered. A negative start is refused
    // even when unclamped.
    if (sentences.isEmpty() || !sentencesMatch(sentences, text, segmentStart, segmentEnd, unclamped))
        return std::nullopt;
    return sentences;
}

bool sentencesMatch(const QList<MeetingTimedSentence>& sentences, QStringView text, double segmentStart,
                    double segmentEnd, bool ignoreRange) {
    if (sentences.isEmpty())
        return false;
    QString joined;
    for (const MeetingTimedSentence& sentence : sentences) {
        // The finite test is needed because every comparison with NaN is false and would let it
        // pass.
        if (!std::isfinite(sentence.startTime) || !std::isfinite(sentence.endTime) || sentence.startTime < 0 ||
            sentence.startTime > sentence.endTime)
            return false;
        if (!ignoreRange && (sentence.startTime < segmentStart - 0.05 || sentence.endTime > segmentEnd + 0.05))
            return false;
        joined += sentence.text;
    }
    return withoutWhitespace(joined) == withoutWhitespace(text);
}

QString normalizedSentenceText(QStringView text) {
    const QStringView trimmed = text.trimmed();
    const QList<uint> scalars = trimmed.toUcs4();
    if (std::none_of(scalars.begin(), scalars.end(), [](uint scalar) { return isLineBreak(scalar); }))
        return trimmed.toString();
    QString rebuilt;
    bool afterSpace = false;
    for (const QChar character : trimmed) {
        if (character.isSpace()) {
            afterSpace = true;
            continue;
        }
        // The space is written only once another character follows, so "a  b\nc" gives "a b c",
        // while "a  b" without a line break returned above unchanged.
        if (afterSpace && !rebuilt.isEmpty())
            rebuilt.append(u' ');
        rebuilt.append(character);
        afterSpace = false;
    }
    return rebuilt;
}

} // namespace MeetingWordTiming
