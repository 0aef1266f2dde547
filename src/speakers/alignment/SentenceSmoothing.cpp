/*
 * Gives brief interjections inside a sentence to that sentence's main speaker, then joins
 * neighbouring text of the same speaker. smoothSpeakersWithinSentences finds each split piece in
 * the line, cuts it into fragments at sentence ends, has smoothSentence relabel them one sentence
 * at a time, and merges what is now alike. A sentence can run across several pieces, so fragments
 * carry both their place in the line and the pieces they came from. The input comes back as it was
 * when nothing is relabelled or a piece cannot be located.
 */
#include "speakers/alignment/SpeakerTurnAlignment.h"

#include "core/GraphemeClusters.h"
#include "speakers/alignment/SentencePieces.h"
#include "text/SentenceBoundaryRules.h"
#include "text/TextCharacters.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace {

// One piece of a split piece cut at its sentence ends, while speakers are
// smoothed. `lower` and `upper` are its place among the line's characters
// (upper exclusive); `firstParent` and `lastParent` the split pieces it
// stands for.
struct SmoothingFragment {
    DiarizationManagerSentencePiece piece;
    // False for text cut off by the end of its split piece; its sentence goes on in the next
    // fragment.
    bool endsSentence = false;
    qsizetype lower = 0;
    qsizetype upper = 0;
    qsizetype firstParent = 0;
    qsizetype lastParent = 0;
};

// `last` is inclusive, and both characters must be views into the same string, because the result
// spans the memory between them.
QStringView joinedCharacterRun(const QList<QStringView>& characters, qsizetype first, qsizetype last) {
    return QStringView(characters[first].data(), characters[last].data() + characters[last].size());
}

// Has no bounds check: `needle` must fit from `at` on, which the loop condition in
// findCharacterRun ensures.
bool sameCharacterRun(const QList<QStringView>& haystack, qsizetype at, const QList<QStringView>& needle) {
    for (qsizetype k = 0; k < needle.size(); ++k) {
        if (!isSameCharacter(haystack[at + k], needle[k]))
            return false;
    }
    return true;
}

// Where the characters of `needle` first occur in `haystack` at or after
// `from`.
std::optional<qsizetype> findCharacterRun(const QList<QStringView>& haystack, const QList<QStringView>& needle,
                                          qsizetype from) {
    for (qsizetype at = from; at + needle.size() <= haystack.size(); ++at) {
        if (sameCharacterRun(haystack, at, needle))
            return at;
    }
    return std::nullopt;
}

// A "." closes abbreviations and initials too; the other sentence ends
// always end one.
bool endsSentenceAt(const QList<QStringView>& characters, qsizetype index) {
    const QStringView character = characters[index];
    if (!isSentenceEndCharacter(character))
        return false;
    // The characters are those of one split piece, so a full stop at its end is judged without the
    // text that follows in the line.
    return !isSameCharacter(character, u".") || SentenceBoundaryRules::isSentenceEnd(character, characters, index);
}

// The fragments of split piece `parent`, found at `offset` in the line:
// each sentence with the punctuation and blanks that close it, then the
// rest, trimmed of whitespace, timed in proportion to their character
// positions inside the piece.
void appendFragments(QList<SmoothingFragment>& fragments, const DiarizationManagerSentencePiece& piece,
                     const QList<QStringView>& characters, qsizetype parent, qsizetype offset) {
    const qsizetype count = characters.size();
    const double span = piece.endTime - piece.startTime;
    const auto append = [&](qsizetype from, qsizetype to, bool endsSentence) {
        qsizetype first = from;
        while (first < to && isWhitespaceCharacter(characters[first]))
            ++first;
        // A blank range makes no fragment, which also covers the empty tail of a piece that ends
        // with its sentence.
        if (first == to)
            return;
        qsizetype last = to - 1;
        while (isWhitespaceCharacter(characters[last]))
            --last;
        SmoothingFragment fragment;
        fragment.piece.text = joinedCharacterRun(characters, first, last).toString();
        fragment.piece.startTime = piece.startTime + span * static_cast<double>(from) / static_cast<double>(count);
        fragment.piece.endTime = piece.startTime + span * static_cast<double>(to) / static_cast<double>(count);
        fragment.piece.speakerId = piece.speakerId;
        fragment.endsSentence = endsSentence;
        fragment.lower = first + offset;
        fragment.upper = last + 1 + offset;
        fragment.firstParent = parent;
        fragment.lastParent = parent;
        fragments.append(std::move(fragment));
    };
    qsizetype sentenceStart = 0;
    qsizetype j = 0;
    while (j < count) {
        if (!endsSentenceAt(characters, j)) {
            ++j;
            continue;
        }
        // Taking in the marks that follow makes "?!" one sentence end instead of two.
        qsizetype after = j + 1;
        while (after < count &&
               (isWhitespaceCharacter(characters[after]) || isTrailingBreakCharacter(characters[after])))
            ++after;
        append(sentenceStart, after, true);
        sentenceStart = after;
        j = after;
    }
    append(sentenceStart, count, false);
}

qsizetype fragmentLength(const SmoothingFragment& fragment) {
    return fragment.upper - fragment.lower;
}

// Gives every run of another speaker inside the sentence [begin, end) that
// lasts under a second at the line's rate to the sentence's main speaker.
bool smoothSentence(QList<SmoothingFragment>& fragments, qsizetype begin, qsizetype end, double secondsPerCharacter) {
    // A list keeps the speakers in order of appearance, so with the strict comparison below a tie
    // goes to the one who comes first in the sentence. Fragments without a speaker are not
    // counted.
    QList<std::pair<QString, qsizetype>> characterCounts;
    for (qsizetype k = begin; k < end; ++k) {
        const std::optional<QString>& speaker = fragments[k].piece.speakerId;
        if (!speaker)
            continue;
        auto known = std::find_if(characterCounts.begin(), characterCounts.end(),
                                  [&](const std::pair<QString, qsizetype>& entry) { return entry.first == *speaker; });
        if (known == characterCounts.end())
            characterCounts.append({*speaker, fragmentLength(fragments[k])});
        else
            known->second += fragmentLength(fragments[k]);
    }
    if (characterCounts.size() < 2)
        return false;
    const std::pair<QString, qsizetype>* main = &characterCounts.front();
    for (const std::pair<QString, qsizetype>& entry : characterCounts) {
        if (entry.second > main->second)
            main = &entry;
    }
    const QString mainSpeaker = main->first;

    bool changed = false;
    qsizetype runStart = begin;
    while (runStart < end) {
        const std::optional<QString> speaker = fragments[runStart].piece.speakerId;
        qsizetype runEnd = runStart;
        qsizetype runCharacters = 0;
        while (runEnd < end && fragments[runEnd].piece.speakerId == speaker) {
            runCharacters += fragmentLength(fragments[runEnd]);
            ++runEnd;
        }
        // A run is timed by its characters: in a line of 10 s with 80 characters the rate is 0.125
        // s, so 7 characters (0.875 s) are given away and 8 (1 s) stay. Runs without a speaker are
        // left alone and separate the runs on either side.
        if (speaker && *speaker != mainSpeaker && secondsPerCharacter * static_cast<double>(runCharacters) < 1.0) {
            for (qsizetype k = runStart; k < runEnd; ++k)
                fragments[k].piece.speakerId = mainSpeaker;
            changed = true;
        }
        runStart = runEnd;
    }
    return changed;
}

} // namespace

QList<DiarizationManagerSentencePiece>
smoothSpeakersWithinSentences(const QList<DiarizationManagerSentencePiece>& pieces, const QString& lineText,
                              double lineDuration) {
    // The negated comparison also returns here for a duration that is not a number.
    if (pieces.size() < 2 || !(lineDuration > 0))
        return pieces;
    QSet<QString> speakers;
    QList<QList<QStringView>> pieceCharacters;
    pieceCharacters.reserve(pieces.size());
    qsizetype totalCharacters = 0;
    for (const DiarizationManagerSentencePiece& piece : pieces) {
        if (piece.speakerId)
            speakers.insert(*piece.speakerId);
        pieceCharacters.append(graphemeClusters(piece.text));
        totalCharacters += pieceCharacters.back().size();
    }
    if (speakers.size() < 2 || totalCharacters == 0)
        return pieces;
    // Counts the characters of the pieces, not of the line, so blanks trimmed off between pieces
    // do not enter the rate.
    const double secondsPerCharacter = lineDuration / static_cast<double>(totalCharacters);

    // The fragments keep their place in the line, so that merged pieces get
    // back the blanks and punctuation between them.
    const QList<QStringView> lineCharacters = graphemeClusters(lineText);
    QList<SmoothingFragment> fragments;
    qsizetype searchFrom = 0;
    for (qsizetype m = 0; m < pieces.size(); ++m) {
        if (pieceCharacters[m].isEmpty())
            return pieces;
        // Searching on from the end of the previous piece keeps repeated words apart: two pieces
        // "Yes" in "Yes Yes" are found at 0 and 4. The pieces therefore have to come in line
        // order.
        const std::optional<qsizetype> offset = findCharacterRun(lineCharacters, pieceCharacters[m], searchFrom);
        if (!offset)
            return pieces;
        searchFrom = *offset + pieceCharacters[m].size();
        appendFragments(fragments, pieces[m], pieceCharacters[m], m, *offset);
    }

    bool changed = false;
    qsizetype sentenceStart = 0;
    for (qsizetype k = 0; k < fragments.size(); ++k) {
        // The last fragment closes a sentence even without an end mark, so unfinished speech is
        // smoothed as well.
        if (!fragments[k].endsSentence && k + 1 < fragments.size())
            continue;
        // The call stands left of `||` so that an earlier change does not skip it.
        changed = smoothSentence(fragments, sentenceStart, k + 1, secondsPerCharacter) || changed;
        sentenceStart = k + 1;
    }
    if (!changed)
        return pieces;

    QList<SmoothingFragment> merged;
    for (const SmoothingFragment& fragment : fragments) {
        // Compares speakers alone, so whole sentences of one speaker are joined too, as are
        // neighbours that both lack a speaker.
        if (!merged.isEmpty() && merged.back().piece.speakerId == fragment.piece.speakerId) {
            SmoothingFragment& entry = merged.back();
            entry.piece.text = joinedCharacterRun(lineCharacters, entry.lower, fragment.upper - 1).toString();
            entry.piece.endTime = fragment.piece.endTime;
            entry.upper = fragment.upper;
            entry.lastParent = fragment.lastParent;
            continue;
        }
        merged.append(fragment);
    }
    QList<DiarizationManagerSentencePiece> smoothed;
    smoothed.reserve(merged.size());
    for (SmoothingFragment& entry : merged) {
        // Inclusive indices into the input list. Ranges can share a piece: if the first sentence
        // of piece 1 goes to the speaker of piece 0 and the second keeps its own, the entries get
        // 0 to 1 and 1 to 1.
        entry.piece.sourceRange = DiarizationManagerSentencePiece::SourceRange{entry.firstParent, entry.lastParent};
        smoothed.append(std::move(entry.piece));
    }
    return smoothed;
}
