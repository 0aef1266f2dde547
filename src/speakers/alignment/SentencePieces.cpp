/*
 * Cuts a timed line where speaker turns begin, and supplies the punctuation tests and millisecond
 * timing that go with it. splitTextAtTurnBoundaries reduces the turns to cut times, turns each
 * time into a character index by its share of the line's duration, and lets nearestBreakIndex or
 * nearestSentenceBreakIndex move that index to a nearby break. Both share one search window and
 * one tie-break and differ in the tiers they try. Indices count grapheme clusters, not UTF-16
 * units, and return to text offsets through the boundary list.
 */
#include "speakers/alignment/SentencePieces.h"

#include "core/GraphemeClusters.h"
#include "library/record/SpeakerTurn.h"
#include "text/SentenceBoundaryRules.h"
#include "text/TextCharacters.h"
#include "text/UnicodeNormalization.h"

#include <QHash>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

enum PieceCharacterClass : unsigned {
    kSentenceEndClass = 1U << 0,
    kClauseBreakClass = 1U << 1,
    kClosingClass = 1U << 2,
    kLegacyBreakClass = 1U << 3,
    kDecimalSeparatorClass = 1U << 4,
};

// Canonical composition leaves fullwidth and halfwidth forms as they are, so they need cases of
// their own. The legacy bit does not follow from the others: the colon, the fullwidth comma and
// the halfwidth full stop lack it, and adding it would move the cuts made with `allTurns`.
unsigned pieceClassesOfScalar(char32_t scalar) {
    switch (scalar) {
    case U'.':
        return kSentenceEndClass | kLegacyBreakClass | kDecimalSeparatorClass;
    case U'!':
    case U'?':
    case U'\u3002':
    case U'\uFF01':
    case U'\uFF1F':
    case U'\u2026':
        return kSentenceEndClass | kLegacyBreakClass;
    case U'\uFF61':
        return kSentenceEndClass;
    case U',':
        return kClauseBreakClass | kLegacyBreakClass | kDecimalSeparatorClass;
    case U';':
    case U'\uFF1B':
        return kClauseBreakClass | kLegacyBreakClass;
    case U':':
        return kClauseBreakClass | kDecimalSeparatorClass;
    case U'\uFF0C':
    case U'\u3001':
    case U'\uFF1A':
    case U'\uFF64':
    case U'\uFE50':
    case U'\uFE51':
        return kClauseBreakClass;
    case U')':
    case U'\uFF09':
    case U']':
    case U'\uFF3D':
    case U'\u300D':
    case U'\u300F':
    case U'\u201D':
    case U'\u2019':
    case U'\u300B':
    case U'\u3009':
    case U'\u3011':
        return kClosingClass;
    default:
        return 0;
    }
}

// Every member of the sets is one scalar without a decomposition, so a
// character belongs to a set when its canonical composition is that one
// scalar: U+037E GREEK QUESTION MARK is a semicolon, a full stop with an
// accent on it is no full stop. 0 for a character that composes into more
// than one scalar.
char32_t composedScalar(QStringView character) {
    if (character.isEmpty())
        return 0;
    // A single scalar that composition leaves alone is returned without building a string; those
    // below U+0300 even skip the property lookup.
    if (isSingleScalar(character)) {
        const char32_t scalar = firstScalar(character);
        if (scalar < 0x300 ||
            u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NFC_QUICK_CHECK) == UNORM_YES)
            return scalar;
    }
    const QString composed = normalizedNFC(character);
    return isSingleScalar(composed) ? firstScalar(composed) : 0;
}

unsigned pieceClassesOf(QStringView character) {
    return pieceClassesOfScalar(composedScalar(character));
}

bool isBreakRuleAsciiDigit(QStringView character) {
    return character.size() == 1 && character[0] >= u'0' && character[0] <= u'9';
}

// Just U+0020: a tab or an ideographic space is no cut candidate, whereas trimming and skipping go
// by the wider whitespace tests.
bool isBreakRuleSpace(QStringView character) {
    return character.size() == 1 && character[0] == u' ';
}

// A mark between two ASCII digits (3.50, 1,000, 3:30) is part of a number;
// the first and last character have no neighbour on one side.
bool standsBetweenDigits(const QList<QStringView>& characters, qsizetype index) {
    return index > 0 && index + 1 < characters.size() && isBreakRuleAsciiDigit(characters[index - 1]) &&
           isBreakRuleAsciiDigit(characters[index + 1]);
}

// The indices around a target that both snapping rules look at: 6 to each
// side of it in texts under 40 characters, 15 % of the text in longer ones.
struct BreakWindow {
    qsizetype target = 0;
    qsizetype first = 0;
    qsizetype last = 0;
};

// Needs a count of at least 1, or the clamp's bounds would cross; both callers return early on an
// empty text. With 50 characters and target 48 the half width is 750 / 100 = 7, so the window runs
// from 41 to 49.
BreakWindow breakWindowAround(qsizetype count, qsizetype targetIndex) {
    const qsizetype target = std::clamp<qsizetype>(targetIndex, 0, count - 1);
    const qsizetype halfWidth = 15 * count < 600 ? 6 : 15 * count / 100;
    return BreakWindow{target, std::max<qsizetype>(0, target - halfWidth), std::min(target + halfWidth, count - 1)};
}

// The candidate nearest the target among those the window's indices give,
// in ascending order: only a strictly nearer one replaces the best, so the
// earliest of equally near candidates wins.
template <typename CandidateAt>
std::optional<qsizetype> nearestCandidate(const BreakWindow& window, CandidateAt candidateAt) {
    std::optional<qsizetype> best;
    qsizetype bestDistance = 0;
    for (qsizetype j = window.first; j <= window.last; ++j) {
        const std::optional<qsizetype> candidate = candidateAt(j);
        if (!candidate)
            continue;
        // The distance is taken from the cut position, not from the index looked at. For target
        // 10, marks at 7 and 11 give cuts 8 and 12, both 2 away, and 8 is kept.
        const qsizetype distance = std::abs(*candidate - window.target);
        if (!best || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// Expects one boundary more than there are characters. The views point into `text`, which has to
// outlive them.
QList<QStringView> charactersAtBoundaries(QStringView text, const QList<qsizetype>& boundaries) {
    QList<QStringView> characters;
    characters.reserve(boundaries.size() - 1);
    for (qsizetype i = 0; i + 1 < boundaries.size(); ++i)
        characters.append(text.sliced(boundaries[i], boundaries[i + 1] - boundaries[i]));
    return characters;
}

} // namespace

bool isSentenceEndCharacter(QStringView character) {
    return (pieceClassesOf(character) & kSentenceEndClass) != 0;
}

bool isClauseBreakCharacter(QStringView character) {
    return (pieceClassesOf(character) & kClauseBreakClass) != 0;
}

bool isClosingCharacter(QStringView character) {
    return (pieceClassesOf(character) & kClosingClass) != 0;
}

bool isTrailingBreakCharacter(QStringView character) {
    return (pieceClassesOf(character) & (kSentenceEndClass | kClauseBreakClass | kClosingClass)) != 0;
}

bool isLegacyBreakCharacter(QStringView character) {
    return (pieceClassesOf(character) & kLegacyBreakClass) != 0;
}

bool isDecimalSeparatorCharacter(QStringView character) {
    return (pieceClassesOf(character) & kDecimalSeparatorClass) != 0;
}

std::optional<qint64> roundedMilliseconds(double seconds) {
    // std::round rounds half away from zero; 2^63 is the first value that
    // no longer fits.
    const double milliseconds = std::round(seconds * 1000.0);
    // This test has to precede the cast, as converting a double that does not fit is undefined
    // behaviour. The lower bound is inclusive because -2^63 itself fits.
    if (!std::isfinite(milliseconds) || milliseconds < -0x1p63 || milliseconds >= 0x1p63)
        return std::nullopt;
    return static_cast<qint64>(milliseconds);
}

QList<bool> exactTimingMatches(const QList<TimedText>& lines, const QList<TimedText>& referenceLines) {
    constexpr double kTolerance = 0.0025;
    // A start within 2.5 ms rounds to at most 3 ms away, so seven buckets
    // hold every reference line that can match.
    constexpr qint64 kBucketReach = 3;
    QHash<qint64, QList<qsizetype>> referenceByStart;
    for (qsizetype i = 0; i < referenceLines.size(); ++i) {
        if (const std::optional<qint64> start = roundedMilliseconds(referenceLines[i].startTime))
            referenceByStart[*start].append(i);
    }
    QList<bool> matches(lines.size(), false);
    if (referenceByStart.isEmpty())
        return matches;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const TimedText& line = lines[i];
        const std::optional<qint64> key = roundedMilliseconds(line.startTime);
        if (!key)
            continue;
        // The buckets just pick candidates; the unrounded seconds decide. Starts of 1.0004 and
        // 1.0028 s fall into buckets 1000 and 1003, yet are 2.4 ms apart and match if the ends
        // agree too.
        for (qint64 bucket = *key - kBucketReach; bucket <= *key + kBucketReach && !matches[i]; ++bucket) {
            const auto found = referenceByStart.constFind(bucket);
            if (found == referenceByStart.cend())
                continue;
            matches[i] = std::any_of(found->cbegin(), found->cend(), [&](qsizetype r) {
                return std::abs(referenceLines[r].startTime - line.startTime) <= kTolerance &&
                       std::abs(referenceLines[r].endTime - line.endTime) <= kTolerance;
            });
        }
    }
    return matches;
}

qsizetype nearestBreakIndex(const QList<QStringView>& characters, qsizetype targetIndex) {
    const qsizetype count = characters.size();
    if (count == 0)
        return targetIndex;
    const BreakWindow window = breakWindowAround(count, targetIndex);
    if (const auto afterBreak = nearestCandidate(window, [&](qsizetype j) -> std::optional<qsizetype> {
            if (isLegacyBreakCharacter(characters[j]))
                return j + 1;
            return std::nullopt;
        }))
        return *afterBreak;
    // The cut falls before the space, which then opens the next piece and is trimmed off there.
    if (const auto space = nearestCandidate(window, [&](qsizetype j) -> std::optional<qsizetype> {
            if (isBreakRuleSpace(characters[j]))
                return j;
            return std::nullopt;
        }))
        return *space;
    return window.target;
}

qsizetype nearestSentenceBreakIndex(const QList<QStringView>& characters, qsizetype targetIndex) {
    const qsizetype count = characters.size();
    if (count == 0)
        return targetIndex;
    const BreakWindow window = breakWindowAround(count, targetIndex);
    if (const auto afterSentence = nearestCandidate(window, [&](qsizetype j) -> std::optional<qsizetype> {
            const QStringView character = characters[j];
            const char32_t scalar = composedScalar(character);
            const unsigned classes = pieceClassesOfScalar(scalar);
            if ((classes & kSentenceEndClass) == 0)
                return std::nullopt;
            if ((classes & kDecimalSeparatorClass) != 0 && standsBetweenDigits(characters, j))
                return std::nullopt;
            // The full stop is the one sentence end that also closes
            // abbreviations, initials and ordinals.
            if (scalar == U'.' && !SentenceBoundaryRules::isSentenceEnd(character, characters, j))
                return std::nullopt;
            return j + 1;
        }))
        return *afterSentence;
    if (const auto afterClause = nearestCandidate(window, [&](qsizetype j) -> std::optional<qsizetype> {
            const unsigned classes = pieceClassesOf(characters[j]);
            if ((classes & kClauseBreakClass) == 0)
                return std::nullopt;
            // Keeps the comma of 1,000 and the colon of 3:30 from becoming cuts; semicolons and
            // fullwidth marks lack the decimal bit and pass whatever stands beside them.
            if ((classes & kDecimalSeparatorClass) != 0 && standsBetweenDigits(characters, j))
                return std::nullopt;
            return j + 1;
        }))
        return *afterClause;
    if (const auto space = nearestCandidate(window, [&](qsizetype j) -> std::optional<qsizetype> {
            if (isBreakRuleSpace(characters[j]))
                return j;
            return std::nullopt;
        }))
        return *space;
    return window.target;
}

QList<TimedText> splitTextAtTurnBoundaries(const QString& text, const QList<SpeakerTurn>& turns, bool allTurns,
                                           double startTime, double endTime) {
    const QList<TimedText> whole{TimedText{text, startTime, endTime}};
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
    const qsizetype count = boundaries.size() - 1;
    // For finite times this leaves a duration above 2 s and at least 8 characters, so the division
    // below has a positive divisor.
    if (endTime - startTime <= 2.0 || count <= 7)
        return whole;

    // A cut within 0.8 s of either end would leave a sliver of a piece.
    std::vector<double> turnStarts;
    for (const SpeakerTurn& turn : turns) {
        // The comparison is negated so that a turn whose length is not a number is dropped as
        // well.
        if (!allTurns && !(turn.endTime - turn.startTime >= 0.7))
            continue;
        // Both bounds are strict: a line from 0 to 10 s takes starts after 0.8 and before 9.2. A
        // NaN start fails here and so cannot upset the sort.
        if (startTime + 0.8 < turn.startTime && turn.startTime < endTime - 0.8)
            turnStarts.push_back(turn.startTime);
    }
    std::sort(turnStarts.begin(), turnStarts.end());
    std::vector<double> cutTimes;
    // A start is measured against the last one kept, not the one before it: of 3.0, 3.4 and 3.6 s,
    // 3.4 is dropped and 3.6 stays. This relies on the ascending order.
    for (double start : turnStarts) {
        if (cutTimes.empty() || start - cutTimes.back() >= 0.5)
            cutTimes.push_back(start);
    }
    if (cutTimes.empty())
        return whole;

    const QList<QStringView> characters = charactersAtBoundaries(text, boundaries);
    const auto trimmedPiece = [&](qsizetype from, qsizetype to) {
        return trimmedWhitespace(QStringView(text).sliced(boundaries[from], boundaries[to] - boundaries[from]))
            .toString();
    };
    QList<TimedText> pieces;
    qsizetype cut = 0;
    double pieceStart = startTime;
    for (double cutTime : cutTimes) {
        // Treats the text as spoken at an even rate: in a line from 10 to 20 s with 50 characters,
        // a cut at 12.5 s gives 12.5, truncated to 12.
        const auto target = static_cast<qsizetype>((cutTime - startTime) / (endTime - startTime) * count);
        qsizetype index = 0;
        if (allTurns) {
            index = nearestBreakIndex(characters, target);
        } else {
            // In “Stop.” Then the snapped position is right after the full stop; the loop below
            // also passes the closing quotation mark and the space, up to the T.
            index = nearestSentenceBreakIndex(characters, target);
            // The next piece starts at its first word, not at the
            // punctuation or blanks that close the previous one.
            while (index < count && (isWhitespaceCharacter(characters[index]) ||
                                     isTrailingBreakCharacter(characters[index])))
                ++index;
            if (index >= count)
                continue;
        }
        // Two turn starts can snap to the same break, or the later one to a break at or before the
        // last cut. Such a turn makes no cut, and the open piece runs on. A break at the end of
        // the text is refused too, as nothing would follow it.
        if (cut < index && index < count) {
            const QString piece = trimmedPiece(cut, index);
            // The piece ends at the turn's start, not at a time worked out from the snapped index,
            // so neighbouring pieces meet at exactly that time.
            if (!piece.isEmpty())
                pieces.append(TimedText{piece, pieceStart, cutTime});
            cut = index;
            pieceStart = cutTime;
        }
    }
    // The last cut lies below `count`, so at least one character is left here, though it may be
    // blank.
    const QString rest = trimmedPiece(cut, count);
    if (!rest.isEmpty())
        pieces.append(TimedText{rest, pieceStart, endTime});
    return pieces.isEmpty() ? whole : pieces;
}
