// The text side of echo suppression: tokens, units, the alignment of a
// unit against remote tokens and the tests that judge it.
#include "meeting/pipeline/MeetingEchoSuppression.h"

#include "core/GraphemeClusters.h"
#include "core/ScalarCategories.h"
#include "text/ComparisonFolding.h"
#include "text/TextCharacters.h"

#include <QChar>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace meeting_echo_text_matching {

// Most units are at most this long; a sentence longer than this is cut.
constexpr qsizetype kMaximumUnitTokens = 40;

// Judges by fixed code point ranges. Hangul syllables (0xAC00 to 0xD7AF) are among them, so Korean
// text also gives one token per syllable.
bool isUnspacedScriptScalar(char32_t scalar) {
    return (scalar >= 0x0E00 && scalar <= 0x0EFF) || (scalar >= 0x1000 && scalar <= 0x109F) ||
           (scalar >= 0x1780 && scalar <= 0x17FF) || (scalar >= 0x3040 && scalar <= 0x30FF) ||
           (scalar >= 0x3400 && scalar <= 0x4DBF) || (scalar >= 0x4E00 && scalar <= 0x9FFF) ||
           (scalar >= 0xAC00 && scalar <= 0xD7AF) || (scalar >= 0xF900 && scalar <= 0xFAFF) ||
           (scalar >= 0x20000 && scalar <= 0x2FA1F);
}

bool isAsciiAlphanumeric(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The comparable form of one user-perceived character, possibly empty. Plain
// ASCII skips the folding, which is by far the commonest case.
QString normalizedCharacter(QStringView character) {
    if (character.size() == 1 && character[0].unicode() < 0x80) {
        const char16_t c = character[0].unicode();
        if (!isAsciiAlphanumeric(c))
            return {};
        return QString(QChar(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c));
    }
    // This line break is one character of two code units, so the ASCII shortcut above does not
    // catch it.
    if (character == u"\r\n")
        return {};
    const QString kept = MeetingEchoSuppression::alphanumericScalars(foldedForComparison(character));
    if (kept.isEmpty())
        return {};
    return lowercasedInRootLocale(kept);
}

// Unicode counts U+02BC as a letter, so tokenize has to ask this before it normalises a character,
// or that apostrophe would stay in the word's value.
bool isApostrophe(QStringView character) {
    return character == u"'" || character == u"\u2019" || character == u"\u02BC";
}

struct FlagFacts {
    qsizetype trueCount = 0;
    std::optional<qsizetype> firstTrue;
    std::optional<qsizetype> lastTrue;
};

FlagFacts flagFacts(const QList<bool>& matched) {
    FlagFacts facts;
    for (qsizetype i = 0; i < matched.size(); ++i) {
        if (!matched[i])
            continue;
        ++facts.trueCount;
        if (!facts.firstTrue)
            facts.firstTrue = i;
        facts.lastTrue = i;
    }
    return facts;
}

// Unmatched tokens after the last matched one (all of them when none matched).
qsizetype trailingFalseFlags(const QList<bool>& matched, const FlagFacts& facts) {
    // With five flags and the last match at index 3, 5 - 1 - 3 leaves one.
    return facts.lastTrue ? matched.size() - 1 - *facts.lastTrue : matched.size();
}

} // namespace meeting_echo_text_matching

QString MeetingEchoSuppression::alphanumericScalars(QStringView text) {
    using namespace meeting_echo_text_matching;
    QString kept;
    kept.reserve(text.size());
    // Going by code points keeps a letter outside the basic plane whole; its two surrogates,
    // tested one by one, would not count as letters.
    for (const char32_t scalar : text.toUcs4())
        if (isLetterMarkOrNumberScalar(scalar))
            kept.append(QString::fromUcs4(&scalar, 1));
    return kept;
}

bool MeetingEchoSuppression::isSentenceBoundary(QStringView character, QStringView next) {
    // These end a sentence whatever follows. The two-unit line break needs its own entry because
    // it arrives as one character and equals none of the others.
    static const QStringView kAlways[] = {u"\u3002", u"\uFF01", u"\uFF1F", u"!",  u"?",   u"\uFF1B",
                                          u";",      u"\u2026", u"\n",     u"\r\n"};
    for (const QStringView always : kAlways)
        if (character == always)
            return true;
    if (character != u"." && character != u"\uFF0E")
        return false;
    // A full stop ends a sentence only where nothing runs on after it: not
    // inside "3.5", "e.g" or "Wait...what".
    if (next.isEmpty())
        return true;
    // In "Wait... what" the first two stops have a stop after them and fail; the third, before the
    // space, ends the sentence.
    return isWhitespaceCharacter(next) || next == u"\"" || next == u"\u201D" || next == u")";
}

// Walks the text by user-perceived characters, growing one open word until a separator or an
// unspaced-script character closes it. A sentence end is only remembered, and the number rises
// when the next token starts. "Hi! 3.5 ok" gives "hi" in sentence 0, then "3", "5" and "ok" in
// sentence 1.
QList<MeetingEchoSuppression::Token> MeetingEchoSuppression::tokenize(QStringView text) {
    using namespace meeting_echo_text_matching;
    QList<Token> tokens;
    const QList<qsizetype> bounds = graphemeClusterBoundaries(text);
    const qsizetype count = bounds.size() - 1;

    QString word;
    qsizetype wordStart = 0;
    qsizetype wordEnd = 0;
    qint64 sentence = 0;
    bool pendingBoundary = false;

    const auto startsSentenceIfPending = [&] {
        // The first token stays in sentence 0 even if the text opens with "?", and a run such as
        // "?!" raises the number once, not twice.
        if (pendingBoundary && !tokens.isEmpty())
            ++sentence;
        pendingBoundary = false;
    };
    const auto endWord = [&] {
        if (word.isEmpty())
            return;
        tokens.append(Token{word, Range{wordStart, wordEnd}, false, sentence});
        word.clear();
    };

    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype at = bounds[k];
        const qsizetype next = bounds[k + 1];
        const QStringView character = text.mid(at, next - at);
        if (isUnspacedScriptScalar(firstScalar(character))) {
            // Closes a word that runs straight into such a character, so the tokens stay in text
            // order.
            endWord();
            const QString form = normalizedCharacter(character);
            if (form.isEmpty())
                continue;
            startsSentenceIfPending();
            tokens.append(Token{form, Range{at, next}, true, sentence});
            continue;
        }
        // "don't" is one word whichever apostrophe the recogniser wrote.
        if (isApostrophe(character) && !word.isEmpty() && k + 1 < count &&
            isLetterOrMarkScalar(firstScalar(text.mid(next, bounds[k + 2] - next))))
            continue;
        const QString form = normalizedCharacter(character);
        if (!form.isEmpty()) {
            if (word.isEmpty()) {
                startsSentenceIfPending();
                wordStart = at;
            }
            word += form;
            // A joined apostrophe lies inside the range but not in the value: "don't" covers five
            // code units and gives "dont".
            wordEnd = next;
            continue;
        }
        endWord();
        const QStringView following = k + 1 < count ? text.mid(next, bounds[k + 2] - next) : QStringView();
        if (isSentenceBoundary(character, following))
            pendingBoundary = true;
    }
    // A word that reaches the end of the text has no separator after it to close it.
    endWord();
    return tokens;
}

QList<MeetingEchoSuppression::UnitSpan> MeetingEchoSuppression::unitSpans(QStringView text,
                                                                         const QList<Token>& tokens) {
    using namespace meeting_echo_text_matching;
    QList<Range> pieces;
    qsizetype runStart = 0;
    while (runStart < tokens.size()) {
        qsizetype runEnd = runStart + 1;
        while (runEnd < tokens.size() && tokens[runEnd].sentence == tokens[runStart].sentence)
            ++runEnd;
        const qsizetype n = runEnd - runStart;
        // Both divisions round up, which cuts a long sentence into pieces of nearly even size. 100
        // tokens give k = 3 and d = 34, so pieces of 34, 34 and 32 instead of 40, 40 and 20.
        const qsizetype k = (n + kMaximumUnitTokens - 1) / kMaximumUnitTokens;
        const qsizetype d = k < 2 ? n : (n + k - 1) / k;
        for (qsizetype from = runStart; from < runEnd; from += d)
            pieces.append(Range{from, std::min(from + d, runEnd)});
        runStart = runEnd;
    }

    QList<UnitSpan> spans;
    spans.reserve(pieces.size());
    for (qsizetype p = 0; p < pieces.size(); ++p) {
        const Range piece = pieces[p];
        double words = 0;
        for (qsizetype t = piece.start; t < piece.end; ++t)
            words += tokens[t].isUnspacedScript ? 0.5 : 1.0;
        // The first span reaches back to 0 and the last on to the text's end; the others meet
        // where the next piece's first token starts. "Hi! Yes." gives [0, 4) and [4, 8). A text
        // without tokens gets no spans.
        const qsizetype from = p == 0 ? 0 : tokens[piece.start].range.start;
        const qsizetype to = p + 1 < pieces.size() ? tokens[pieces[p + 1].start].range.start : text.size();
        spans.append(UnitSpan{piece, Range{from, to}, words});
    }
    return spans;
}

bool MeetingEchoSuppression::passesPrecheck(const TokenIDs& unit, const TokenIDs& haystack) {
    if (unit.isEmpty() || haystack.isEmpty())
        return false;
    std::vector<TokenID> present(haystack.cbegin(), haystack.cend());
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    qsizetype found = 0;
    for (const TokenID id : unit)
        if (std::binary_search(present.cbegin(), present.cend(), id))
            ++found;
    const double n = double(unit.size());
    // Matches in an alignment cannot outnumber the tokens found here, so a unit below this floor
    // could pass neither the strong nor the weak test. Three tokens need 2, ten need 8; for a
    // single token the floor is 0.
    return double(found) >= std::min(0.8 * n, n - 1);
}

std::optional<MeetingEchoSuppression::Alignment> MeetingEchoSuppression::align(const TokenIDs& unit,
                                                                                const TokenIDs& haystack) {
    const qsizetype n = unit.size();
    const qsizetype m = haystack.size();
    if (n == 0 || m == 0)
        return std::nullopt;
    const qsizetype width = m + 1;
    // The table starts zeroed, and row 0 stays so: that is the free start, since skipping remote
    // tokens before the match costs nothing.
    std::vector<std::int32_t> table(std::size_t((n + 1) * width));
    const auto cell = [&](qsizetype i, qsizetype j) -> std::int32_t& { return table[std::size_t(i * width + j)]; };
    for (qsizetype i = 1; i <= n; ++i) {
        cell(i, 0) = std::int32_t(i);
        const TokenID u = unit[i - 1];
        for (qsizetype j = 1; j <= m; ++j) {
            // The diagonal pairs two tokens, free if identical; up leaves a unit token without a
            // partner; left skips a remote token.
            const std::int32_t diagonal = cell(i - 1, j - 1) + (u == haystack[j - 1] ? 0 : 1);
            const std::int32_t up = cell(i - 1, j) + 1;
            const std::int32_t left = cell(i, j - 1) + 1;
            cell(i, j) = std::min({diagonal, up, left});
        }
    }
    // The earliest column with the least cost: the match that ends soonest.
    qsizetype end = 0;
    for (qsizetype j = 1; j <= m; ++j)
        if (cell(n, j) < cell(n, end))
            end = j;

    Alignment alignment;
    alignment.matched = QList<bool>(n, false);
    qsizetype i = n;
    qsizetype e = end;
    // Walks back from the chosen end until the unit is used up, trying the pairing first where
    // costs tie. Unit 1 2 3 4 against 1 2 6 3 4 gives four matches, one skip and a remoteStart of
    // 0.
    while (i > 0) {
        if (e > 0) {
            const bool equal = unit[i - 1] == haystack[e - 1];
            if (cell(i, e) == cell(i - 1, e - 1) + (equal ? 0 : 1)) {
                alignment.matched[i - 1] = equal;
                // Overwritten at each match on the way back, so the value left is the earliest
                // one; it stays empty if nothing matched.
                if (equal)
                    alignment.remoteStart = e - 1;
                --i;
                --e;
                continue;
            }
        }
        // In column 0 the cost equals i, so this step always applies there and the skip below
        // cannot take e under zero.
        if (cell(i, e) == cell(i - 1, e) + 1) {
            --i;
            continue;
        }
        ++alignment.remoteSkips;
        --e;
    }
    return alignment;
}

qsizetype MeetingEchoSuppression::longestInteriorGap(const QList<bool>& matched) {
    using namespace meeting_echo_text_matching;
    const FlagFacts facts = flagFacts(matched);
    // No match at all also gives 0, so a small gap alone says nothing about how well a unit
    // matched.
    if (!facts.firstTrue)
        return 0;
    qsizetype longest = 0;
    qsizetype run = 0;
    for (qsizetype i = *facts.firstTrue; i <= *facts.lastTrue; ++i) {
        run = matched[i] ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

bool MeetingEchoSuppression::isStrongMatch(const Alignment& alignment) {
    using namespace meeting_echo_text_matching;
    const qsizetype n = alignment.matched.size();
    if (n == 0)
        return false;
    const FlagFacts facts = flagFacts(alignment.matched);
    // Below five tokens this means all of them, as 3 of 4 is only 0.75.
    if (double(facts.trueCount) / double(n) < 0.8)
        return false;
    if (!facts.firstTrue || *facts.firstTrue > 1)
        return false;
    if (trailingFalseFlags(alignment.matched, facts) > 1)
        return false;
    // Whole-number division: up to 11 tokens may skip 2 remote tokens, 12 may skip 3 and 40 may
    // skip 10.
    if (alignment.remoteSkips > std::max<qsizetype>(n, 8) / 4)
        return false;
    // Catches losses the ratio lets through: 12 of 15 matched is 0.8, yet three misses in a row
    // inside the unit fail here.
    return longestInteriorGap(alignment.matched) <= 2;
}

bool MeetingEchoSuppression::isWeakMatch(const Alignment& alignment, Tier tier) {
    using namespace meeting_echo_text_matching;
    const qsizetype n = alignment.matched.size();
    if (n == 0)
        return false;
    const FlagFacts facts = flagFacts(alignment.matched);
    // All tokens matched and nothing skipped can only be one unbroken identical run.
    if (tier == Tier::exact)
        return facts.trueCount == n && alignment.remoteSkips == 0;
    // One missed unit token and one skipped remote token are allowed side by side. A single-token
    // unit passes the count with no match, so it is the firstTrue test that demands one, and it
    // must come before the dereference.
    return facts.trueCount >= n - 1 && facts.firstTrue && *facts.firstTrue <= 1 &&
           trailingFalseFlags(alignment.matched, facts) <= 1 && longestInteriorGap(alignment.matched) <= 1 &&
           alignment.remoteSkips <= 1;
}
