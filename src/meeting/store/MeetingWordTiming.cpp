/*
 * Times the words of a recognised text from the recogniser's tokens, builds timed sentences from
 * those words, and carries both over when text is cut away. Text words and token words are folded
 * to a common form and lined up in an edit-distance table, and the times are copied across from
 * matching pairs. Timed words hold offsets and counts in grapheme clusters, not text, so they only
 * mean something beside the text they were made for and have to be rebased before they are used
 * with a shorter one. Sentence building and refitting both end in the same check that the
 * sentences tile the text. No state is kept between calls, and a failed check gives none rather
 * than a partial result.
 */
#include "meeting/store/MeetingWordTiming.h"

#include "core/GraphemeClusters.h"
#include "text/ComparisonFolding.h"
#include "text/SentenceBoundaryRules.h"
#include "text/TextCharacters.h"

#include <QChar>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace MeetingWordTimingAligner {

namespace {

// Cells of the alignment table above which a chunk gets no word timing.
constexpr qint64 kMaximumAlignmentCells = 4'000'000;

using Group = std::vector<qsizetype>;

// A text's user-perceived characters: character k spans the code units
// from bounds[k] up to bounds[k + 1].
struct Characters {
    // There is one more bound than there are characters, so bounds[k + 1] is valid for the last
    // character too, and a span may end at count().
    explicit Characters(QStringView text) : text(text), bounds(graphemeClusterBoundaries(text)) {}
    qsizetype count() const { return bounds.size() - 1; }
    QStringView at(qsizetype index) const { return span(index, index + 1); }
    // Characters [from, to) as a view into the text.
    QStringView span(qsizetype from, qsizetype to) const { return text.mid(bounds[from], bounds[to] - bounds[from]); }

    // Only a view: the text passed in has to outlive this object and the spans taken from it.
    QStringView text;
    QList<qsizetype> bounds;
};

bool isLetterCharacter(QStringView character) {
    return QChar::isLetter(firstScalar(character));
}

// The characters of a text that are not white space, in order.
QList<QStringView> charactersWithoutWhitespace(QStringView text) {
    QList<QStringView> kept;
    for (const QStringView character : graphemeClusters(text))
        if (!isWhitespaceCharacter(character))
            kept.append(character);
    return kept;
}

// Words from alignWords have both times or neither, but callers may pass words with just one, and
// those do not count as timed here.
bool isFullyTimed(const MeetingTimedWord& word) {
    return word.start.has_value() && word.end.has_value();
}

// Whether a sentence ends after word `index`, before the word that follows it.
bool endsGroupAfter(const Characters& text, const QList<MeetingTimedWord>& words, qsizetype index) {
    const MeetingTimedWord& word = words[index];
    // The caller has to make sure that a word follows; buildSentences tests index + 1 against the
    // size before it calls.
    const MeetingTimedWord& next = words[index + 1];
    const QStringView current = text.span(word.charOffset, word.charOffset + word.charCount);
    const QString stripped = SentenceBoundaryRules::stripTrailingClosers(current);
    if (!stripped.isEmpty()) {
        // CJK full stops and the ellipsis end a sentence whatever follows.
        for (const QStringView closer : {u"。"_s, u"！"_s, u"？"_s, u"…"_s})
            if (stripped.endsWith(closer))
                return true;
        const QList<uint> scalars = stripped.toUcs4();
        const char32_t last = scalars.isEmpty() ? 0 : scalars.last();
        // Greek asks its questions with ";" (or its own question mark).
        if ((last == U';' && containsGreekLetter(stripped)) || last == 0x037E)
            return true;
    }
    if (SentenceBoundaryRules::endsSentence(current, text.span(next.charOffset, next.charOffset + next.charCount)))
        return true;
    // A pause can only be measured when both sides are timed, so an untimed word on either side
    // never splits here. A word ending at 1.0 s and the next starting at 1.7 s leave 0.7 s and end
    // the group.
    return word.end && next.start && *next.start - *word.end >= 0.6;
}

// Groups failing `keeps` join the group before them; those before any
// passing group join the first one that passes, or stand alone when none does.
std::vector<Group> mergeGroups(const std::vector<Group>& groups, const std::function<bool(const Group&)>& keeps) {
    // With A and C failing and B and D passing, [A, B, C, D] becomes [A+B, C+D]. No index is lost
    // and their order stays the same, which buildSentences needs to cut the text at the first word
    // of each group.
    std::vector<Group> merged;
    Group pending;
    for (const Group& group : groups) {
        if (keeps(group)) {
            // The held-back groups go in first, because their words come earlier in the text.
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
    // Still filled only when no group passed: the first passing group empties it, and later
    // failing groups go to merged.back() instead.
    if (!pending.empty())
        merged.push_back(std::move(pending));
    return merged;
}

bool isLineBreak(char32_t scalar) {
    return (scalar >= 0x000A && scalar <= 0x000D) || scalar == 0x0085 || scalar == 0x2028 || scalar == 0x2029;
}

// Works on single code units. Surrogate halves are not spaces, so a pair is kept whole.
QString withoutWhitespace(QStringView text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar character : text)
        if (!character.isSpace())
            kept.append(character);
    return kept;
}

} // namespace

QString foldedWord(QStringView text) {
    // Each character is judged by its first scalar but kept whole, with any mark that folding left
    // on it. "don't" gives "dont", and a lone dash gives an empty string, which callers use to
    // leave the piece out.
    const QString folded = foldedForComparison(text).toLower();
    QString kept;
    kept.reserve(folded.size());
    for (const QStringView character : graphemeClusters(folded)) {
        const char32_t scalar = firstScalar(character);
        if (QChar::isLetter(scalar) || QChar::isNumber(scalar))
            kept += character;
    }
    return kept;
}

QList<MeetingTimedWord> textWords(QStringView text) {
    QList<MeetingTimedWord> words;
    const QList<QStringView> characters = graphemeClusters(text);
    std::optional<qsizetype> wordStart;
    // Runs one step past the last character, where the end counts as white space, so that a word
    // reaching the end of the text is closed as well. "ab  cd" gives offset 0 with count 2, then
    // offset 4 with count 2.
    for (qsizetype index = 0; index <= characters.size(); ++index) {
        const bool space = index == characters.size() || isWhitespaceCharacter(characters[index]);
        if (!space && !wordStart)
            wordStart = index;
        if (space && wordStart) {
            words.append({*wordStart, index - *wordStart, std::nullopt, std::nullopt});
            wordStart.reset();
        }
    }
    return words;
}

QList<TokenWord> tokenWords(const std::vector<ASRTokenTiming>& tokens) {
    QList<TokenWord> words;
    TokenWord current;
    bool started = false;
    const auto close = [&] {
        // A word without letters or numbers is not stored, so the list never holds an empty folded
        // text.
        if (!current.folded.isEmpty())
            words.append(current);
        current = TokenWord{};
        started = false;
    };
    for (const ASRTokenTiming& token : tokens) {
        if (!std::isfinite(token.start) || !std::isfinite(token.end))
            continue;
        QString piece = token.token;
        // The marker becomes a plain space, so one test for leading white space covers both ways
        // of starting a word. "▁hel", "lo", "▁you" give "hello" and "you".
        piece.replace(u'\u2581', u' ');
        if (!piece.isEmpty() && isWhitespaceCharacter(leadingUserPerceivedCharacters(piece, 1)))
            close();
        // Punctuation folds to nothing and is passed over before the times are touched, so a
        // comma's token neither starts a word nor lengthens it. Its leading space has already
        // closed the word before it.
        const QString folded = foldedWord(piece);
        if (folded.isEmpty())
            continue;
        if (!started) {
            current.start = token.start;
            started = true;
        }
        current.folded += folded;
        // The end never moves back, even when a later token of the same word reports an earlier
        // end.
        current.end = std::max(current.end, token.end);
    }
    close();
    return words;
}

bool isNearMatch(QStringView a, QStringView b) {
    const QList<QStringView> left = graphemeClusters(a);
    const QList<QStringView> right = graphemeClusters(b);
    // Without the test for empty input, two empty words would pass the last comparison as 0 >= 0.
    if (left.isEmpty() || right.isEmpty() || left.first() != right.first())
        return false;
    qsizetype common = 0;
    while (common < left.size() && common < right.size() && left[common] == right[common])
        ++common;
    // "recognise" has 9 characters, "recognition" 11, and they share the first 7: 14 >= 11, so
    // they match.
    return 2 * common >= std::max(left.size(), right.size());
}

bool containsGreekLetter(QStringView text) {
    for (const char32_t scalar : text.toUcs4())
        if ((scalar >= 0x0370 && scalar <= 0x03FF) || (scalar >= 0x1F00 && scalar <= 0x1FFF))
            return true;
    return false;
}

std::optional<QList<MeetingTimedWord>> alignWords(QStringView text, const std::vector<ASRTokenTiming>& tokens) {
    QList<MeetingTimedWord> words = textWords(text);
    if (words.isEmpty())
        return std::nullopt;
    const QList<TokenWord> tokenList = tokenWords(tokens);
    if (tokenList.isEmpty())
        return std::nullopt;

    // Folded forms as small numbers, so that the table compares integers.
    QHash<QString, int> idOfFolded;
    // A form seen before keeps its number; a new one gets the current size of the table. "the",
    // "cat", "the" become 0, 1, 0. Text and token words have to go through the same table, or
    // equal numbers would not mean equal words.
    const auto idOf = [&idOfFolded](const QString& folded) {
        return *idOfFolded.insert(folded, idOfFolded.value(folded, static_cast<int>(idOfFolded.size())));
    };
    const Characters characters(text);
    // Maps a table row back to its place in `words`. Words that fold to nothing, such as a lone
    // dash, get no row: they stay untimed and do not count towards the 80 %.
    std::vector<qsizetype> alignable;
    std::vector<QString> alignableFolded;
    std::vector<int> wordIds;
    for (qsizetype index = 0; index < words.size(); ++index) {
        const MeetingTimedWord& word = words[index];
        QString folded = foldedWord(characters.span(word.charOffset, word.charOffset + word.charCount));
        if (folded.isEmpty())
            continue;
        alignable.push_back(index);
        wordIds.push_back(idOf(folded));
        // Moved last, since idOf above still reads the string.
        alignableFolded.push_back(std::move(folded));
    }
    std::vector<int> tokenIds;
    for (const TokenWord& token : tokenList)
        tokenIds.push_back(idOf(token.folded));
    const qint64 m = static_cast<qint64>(alignable.size());
    const qint64 n = static_cast<qint64>(tokenIds.size());
    // Without the test for m == 0 a text of punctuation alone would pass the final check as 0 < 0
    // and come back with no word timed. The product is taken in 64 bits: 2000 by 2000 words is
    // still allowed, 2000 by 2001 is not.
    if (m == 0 || m * n > kMaximumAlignmentCells)
        return std::nullopt;

    const qint64 width = n + 1;
    // cell(i, j) is the least number of insertions, deletions and substitutions between the first
    // i alignable words and the first j token words. Row 0 and column 0 stand for an empty side,
    // hence the extra one in each direction.
    std::vector<std::int32_t> distance(static_cast<size_t>((m + 1) * width));
    const auto cell = [&distance, width](qint64 i, qint64 j) -> std::int32_t& {
        return distance[static_cast<size_t>(i * width + j)];
    };
    for (qint64 i = 0; i <= m; ++i)
        cell(i, 0) = static_cast<std::int32_t>(i);
    for (qint64 j = 0; j <= n; ++j)
        cell(0, j) = static_cast<std::int32_t>(j);
    const auto cost = [&](qint64 i, qint64 j) { return wordIds[i - 1] == tokenIds[j - 1] ? 0 : 1; };
    for (qint64 i = 1; i <= m; ++i)
        for (qint64 j = 1; j <= n; ++j)
            cell(i, j) = std::min({cell(i - 1, j) + 1, cell(i, j - 1) + 1, cell(i - 1, j - 1) + cost(i, j)});

    // Walks back from the far corner along one cheapest path. The diagonal is tried first, so on a
    // tie words are paired rather than skipped. Every step lowers i, j or both, and words left
    // over once j reaches 0 stay untimed.
    qint64 exactMatches = 0;
    qint64 i = m;
    qint64 j = n;
    while (i > 0 && j > 0) {
        const int c = cost(i, j);
        if (cell(i, j) == cell(i - 1, j - 1) + c) {
            const TokenWord& token = tokenList[j - 1];
            const bool equal = c == 0;
            if (equal || isNearMatch(alignableFolded[i - 1], token.folded)) {
                MeetingTimedWord& word = words[alignable[i - 1]];
                word.start = token.start;
                word.end = std::max(token.start, token.end);
                // Near matches get times but do not count as exact. With 10 alignable words, 8
                // exact ones give 40 against 40 and pass; 7 exact and 3 near ones give 35 and the
                // whole result is none.
                exactMatches += equal ? 1 : 0;
            }
            --i;
            --j;
        } else if (cell(i, j) == cell(i - 1, j) + 1) {
            // A text word without a partner among the tokens: it is passed over and keeps no
            // times.
            --i;
        } else {
            --j;
        }
    }
    // At least 80 % of the alignable words matched exactly.
    if (exactMatches * 5 < m * 4)
        return std::nullopt;
    return words;
}

std::optional<QList<MeetingTimedWord>> rebaseWords(const std::optional<QList<MeetingTimedWord>>& words,
                                                   QStringView oldText, QStringView newText) {
    if (!words)
        return std::nullopt;
    if (oldText == newText)
        return words;
    // The old text loses its trailing white space before the ends are compared. A new text that
    // differs from the old and itself ends in white space therefore never matches.
    QList<QStringView> kept = graphemeClusters(oldText);
    while (!kept.isEmpty() && isWhitespaceCharacter(kept.last()))
        kept.removeLast();
    const QList<QStringView> ending = graphemeClusters(newText);
    if (ending.size() > kept.size())
        return std::nullopt;
    // For "well yes please " and "yes please", 15 characters are kept and 10 wanted, so 5 are
    // dropped: "yes" moves from 5 to 0 and "please" from 9 to 4.
    const qsizetype dropped = kept.size() - ending.size();
    for (qsizetype index = 0; index < ending.size(); ++index)
        if (kept[dropped + index] != ending[index])
            return std::nullopt;
    QList<MeetingTimedWord> rebased;
    for (MeetingTimedWord word : *words) {
        // A word that begins before the cut goes as a whole, even if it reaches past it.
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
    // An empty word list returns here too, so the groups built below hold at least one word and
    // front() is valid.
    if (!words || std::none_of(words->begin(), words->end(), isFullyTimed))
        return std::nullopt;
    const Characters characters(text);
    // A negative count would make a word end before it starts.
    for (const MeetingTimedWord& word : *words)
        if (word.charOffset < 0 || word.charCount < 0 || word.charOffset + word.charCount > characters.count())
            return std::nullopt;
    const auto wordText = [&](qsizetype index) {
        const MeetingTimedWord& word = (*words)[index];
        return characters.span(word.charOffset, word.charOffset + word.charCount);
    };

    std::vector<Group> groups(1);
    for (qsizetype index = 0; index < words->size(); ++index) {
        groups.back().push_back(index);
        if (index + 1 < words->size() && endsGroupAfter(characters, *words, index))
            groups.emplace_back();
    }
    std::erase_if(groups, [](const Group& group) { return group.empty(); });
    // Timed words are looked at before letters. The second merge only joins groups, so each group
    // still has a fully timed word after it.
    groups = mergeGroups(groups, [&](const Group& group) {
        return std::any_of(group.begin(), group.end(), [&](qsizetype index) { return isFullyTimed((*words)[index]); });
    });
    // Digits do not count as letters, so a group holding only "42." joins the one before it.
    groups = mergeGroups(groups, [&](const Group& group) {
        return std::any_of(group.begin(), group.end(), [&](qsizetype index) {
            const QList<QStringView> letters = graphemeClusters(wordText(index));
            return std::any_of(letters.begin(), letters.end(), isLetterCharacter);
        });
    });

    QList<MeetingTimedSentence> sentences;
    for (size_t at = 0; at < groups.size(); ++at) {
        const Group& group = groups[at];
        // A sentence runs up to the first word of the next group, and the last one to the end of
        // the text, so characters between words are not lost. Text before the first word belongs
        // to no sentence; if it is more than white space, the final check fails.
        const qsizetype from = (*words)[group.front()].charOffset;
        const qsizetype to =
            at + 1 < groups.size() ? (*words)[groups[at + 1].front()].charOffset : characters.count();
        // The larger of the two keeps the span from running backwards when the words are not in
        // ascending order.
        const QString sentenceText = normalizedSentenceText(characters.span(from, std::max(to, from)));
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
        // A sentence never ends before it starts, whatever order the word times are in.
        double end = offset + std::max(*earliest, latest.value_or(*earliest));
        if (!unclamped) {
            // The start is clamped first because the end is then held at or after it. In a segment
            // from 10 to 14 s with offset 10, words from 0.5 to 4.6 s give 10.5 to 14.
            start = std::min(std::max(start, segmentStart), segmentEnd);
            end = std::min(std::max(end, start), segmentEnd);
        }
        sentences.append({sentenceText, start, end});
    }
    // The last gate: it refuses sentences that leave out or repeat text, and times below zero even
    // when they were not clamped.
    if (sentences.isEmpty() || !sentencesMatch(sentences, text, segmentStart, segmentEnd, unclamped))
        return std::nullopt;
    return sentences;
}

std::optional<QList<MeetingTimedSentence>> refitSentences(const std::optional<QList<MeetingTimedSentence>>& sentences,
                                                          QStringView newText) {
    if (!sentences || sentences->isEmpty())
        return std::nullopt;
    // White space is left out on both sides, so changed spacing or line breaks do not stop a
    // sentence from being found. These are views into `newText` and the sentences' own texts,
    // which stay unchanged during the call.
    const QList<QStringView> target = charactersWithoutWhitespace(newText);
    if (target.isEmpty())
        return std::nullopt;
    const qsizetype count = sentences->size();
    const qsizetype length = target.size();
    std::vector<QList<QStringView>> pieces;
    pieces.reserve(static_cast<size_t>(count));
    for (const MeetingTimedSentence& sentence : *sentences)
        pieces.push_back(charactersWithoutWhitespace(sentence.text));
    const auto piecePlacesAt = [&](qsizetype k, qsizetype position) {
        const QList<QStringView>& piece = pieces[static_cast<size_t>(k)];
        // An empty piece would fit at any position, and taking or dropping it would count as two
        // ways. It is never placed, so such a sentence is dropped.
        if (piece.isEmpty() || position + piece.size() > length)
            return false;
        return std::equal(piece.begin(), piece.end(), target.begin() + position);
    };

    // ways[k][p]: in how many ways (counted up to 2) sentences k… tile the
    // target from p to its end, each taken or dropped in order.
    const qsizetype width = length + 1;
    std::vector<std::uint8_t> ways(static_cast<size_t>((count + 1) * width), 0);
    const auto at = [&ways, width](qsizetype k, qsizetype p) -> std::uint8_t& {
        return ways[static_cast<size_t>(k * width + p)];
    };
    // With no sentence left, only the very end of the target counts as made up.
    at(count, length) = 1;
    // Goes from the last sentence to the first, because row k is worked out from row k + 1: once
    // with sentence k dropped, once with it taken.
    for (qsizetype k = count - 1; k >= 0; --k) {
        for (qsizetype p = 0; p <= length; ++p) {
            int total = at(k + 1, p);
            if (piecePlacesAt(k, p))
                total += at(k + 1, p + pieces[static_cast<size_t>(k)].size());
            // Two stands for "more than one", which is all the answer needs, and the cap keeps the
            // count within a byte.
            at(k, p) = static_cast<std::uint8_t>(std::min(total, 2));
        }
    }
    // From "Yes.", "No.", "Yes." the new text "No." can be made in one way. "Yes." can be the
    // first or the third sentence, whose times differ, so the result is none.
    if (at(0, 0) != 1)
        return std::nullopt;

    QList<MeetingTimedSentence> kept;
    qsizetype position = 0;
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype size = pieces[static_cast<size_t>(k)].size();
        // As exactly one way exists, taking and dropping cannot both lead to the end, so no step
        // has to be undone. The placement test comes first because it also keeps the table index
        // in range.
        if (piecePlacesAt(k, position) && at(k + 1, position + size) == 1) {
            kept.append((*sentences)[k]);
            position += size;
        }
    }
    // The range is ignored, so the two zeros are not used; the order and finiteness of the times
    // are still checked.
    if (position != length || !sentencesMatch(kept, newText, 0, 0, true))
        return std::nullopt;
    return kept;
}

bool sentencesMatch(const QList<MeetingTimedSentence>& sentences, QStringView text, double segmentStart,
                    double segmentEnd, bool ignoreRange) {
    if (sentences.isEmpty())
        return false;
    QString joined;
    for (const MeetingTimedSentence& sentence : sentences) {
        // The finite tests are needed on their own, because comparisons with NaN are false and
        // would let it through.
        if (!std::isfinite(sentence.startTime) || !std::isfinite(sentence.endTime) || sentence.startTime < 0 ||
            sentence.startTime > sentence.endTime)
            return false;
        // For a segment from 10 to 14 s, a start of 9.96 passes and one of 9.94 does not.
        if (!ignoreRange && (sentence.startTime < segmentStart - 0.05 || sentence.endTime > segmentEnd + 0.05))
            return false;
        joined += sentence.text;
    }
    // White space is ignored because sentence texts are trimmed and joined with nothing between
    // them, so the spaces of the segment text are missing.
    return withoutWhitespace(joined) == withoutWhitespace(text);
}

QString normalizedSentenceText(QStringView text) {
    const QStringView trimmed = text.trimmed();
    const QList<uint> scalars = trimmed.toUcs4();
    // Without a line break the inner white space stays as it is: "a  b" keeps both spaces, while
    // "a \n b" becomes "a b".
    if (std::none_of(scalars.begin(), scalars.end(), [](uint scalar) { return isLineBreak(scalar); }))
        return trimmed.toString();
    QString rebuilt;
    bool afterSpace = false;
    for (const QChar character : trimmed) {
        if (character.isSpace()) {
            afterSpace = true;
            continue;
        }
        // The space is written only once another visible character follows, so a run of any length
        // gives a single one.
        if (afterSpace && !rebuilt.isEmpty())
            rebuilt.append(u' ');
        rebuilt.append(character);
        afterSpace = false;
    }
    return rebuilt;
}

} // namespace MeetingWordTimingAligner
