/*
 * Compares two texts unit by unit, finds the longest run that both ends the accepted tail and
 * begins the new text, and cuts the new text after it. deduplicate() and updatedTail() each choose
 * the unit kind from their two texts joined, so one character-script scalar in either switches
 * both to characters. Matching works on folded forms, while the offsets in the units point into
 * the untouched text, so what is returned keeps its spelling. Nothing is stored here: the tail
 * comes in as an argument and goes out as a result.
 */
#include "meeting/pipeline/MeetingChunkOverlapDeduplicator.h"

#include "core/GraphemeClusters.h"
#include "core/ScalarCategories.h"
#include "text/ComparisonFolding.h"
#include "text/TextCharacters.h"

#include <QChar>

#include <algorithm>
#include <optional>

namespace meeting_chunk_overlap_deduplicator {

bool isCharacterUnitScalar(char32_t c) {
    return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1100 && c <= 0x11FF) ||
           (c >= 0x1780 && c <= 0x17FF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0x20000 && c <= 0x2FA1F);
}

// The filter drops punctuation inside a word too, so "Don't," and "dont" both become "dont". An
// empty result tells units() that the candidate has nothing to compare.
QString normalizedUnit(QStringView candidate) {
    const QString folded = foldedForComparison(candidate);
    QString kept;
    kept.reserve(folded.size());
    for (const char32_t scalar : folded.toUcs4()) {
        if (isLetterMarkOrNumberScalar(scalar))
            kept.append(QString::fromUcs4(&scalar, 1));
    }
    return kept.toLower();
}

int unitLimit(bool characterMode) {
    return characterMode ? MeetingChunkOverlapDeduplicator::kCharacterUnitLimit
                         : MeetingChunkOverlapDeduplicator::kWordUnitLimit;
}

} // namespace meeting_chunk_overlap_deduplicator

namespace MeetingChunkOverlapDeduplicator {

using namespace meeting_chunk_overlap_deduplicator;

bool usesCharacterUnits(QStringView text) {
    for (const char32_t scalar : text.toUcs4()) {
        if (isCharacterUnitScalar(scalar))
            return true;
    }
    return false;
}

QList<Unit> units(QStringView text, bool characterMode) {
    QList<Unit> result;
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
    // Dropped candidates leave a gap in the offsets but not in the list: "one - two" gives two
    // neighbouring units, so a stray dash cannot break a match.
    auto addUnit = [&result, text](qsizetype start, qsizetype end) {
        QString normalized = normalizedUnit(text.sliced(start, end - start));
        if (!normalized.isEmpty())
            result.append(Unit{std::move(normalized), start, end});
    };
    if (characterMode) {
        for (qsizetype i = 0; i + 1 < boundaries.size(); ++i)
            addUnit(boundaries[i], boundaries[i + 1]);
        return result;
    }
    std::optional<qsizetype> wordStart;
    for (qsizetype i = 0; i + 1 < boundaries.size(); ++i) {
        const qsizetype start = boundaries[i];
        const qsizetype end = boundaries[i + 1];
        if (isWhitespaceCharacter(text.sliced(start, end - start))) {
            if (wordStart)
                addUnit(*wordStart, start);
            wordStart.reset();
        } else if (!wordStart) {
            wordStart = start;
        }
    }
    // The last word has no whitespace behind it to close it.
    if (wordStart)
        addUnit(*wordStart, text.size());
    return result;
}

bool isSignificantOverlap(const QList<Unit>& overlap, bool characterMode) {
    if (characterMode)
        return overlap.size() > 9;
    if (overlap.size() <= 3)
        return false;
    qsizetype characters = 0;
    for (const Unit& unit : overlap)
        characters += graphemeClusterBoundaries(unit.normalized).size() - 1;
    return characters > 15;
}

QString deduplicate(const QString& previousTail, const QString& newText) {
    if (previousTail.isEmpty() || newText.isEmpty())
        return newText;
    // Both texts must be split in the same mode, or words would be compared with single
    // characters.
    const bool characterMode = usesCharacterUnits(previousTail + newText);
    const QList<Unit> tailUnits = units(previousTail, characterMode);
    const QList<Unit> newUnits = units(newText, characterMode);
    if (tailUnits.isEmpty() || newUnits.size() < 2)
        return newText;
    // The run stops one unit short of the new text, so newUnits[k] below exists. With 12 tail
    // units and 5 new ones the search starts at 4.
    qsizetype k = std::min({qsizetype(unitLimit(characterMode)), newUnits.size() - 1, tailUnits.size()});
    // Going from long to short makes the first significant match the longest one.
    for (; k >= 1; --k) {
        const qsizetype tailFrom = tailUnits.size() - k;
        bool equal = true;
        for (qsizetype i = 0; i < k && equal; ++i)
            equal = tailUnits[tailFrom + i].normalized == newUnits[i].normalized;
        if (equal && isSignificantOverlap(newUnits.mid(0, k), characterMode))
            return newText.sliced(newUnits[k].start).trimmed();
    }
    return newText;
}

QString updatedTail(const QString& tail, const QString& acceptedText) {
    if (acceptedText.isEmpty())
        return tail;
    // The added space forms no unit, so it does not disturb later matching in character mode
    // either.
    QString combined = tail.isEmpty() ? acceptedText : tail + u' ' + acceptedText;
    const bool characterMode = usesCharacterUnits(combined);
    const QList<Unit> combinedUnits = units(combined, characterMode);
    // Of 45 words the cut falls at the start of unit 45 - 40 = 5, so no word is split.
    const qsizetype keep = unitLimit(characterMode);
    if (combinedUnits.size() > keep)
        combined = combined.sliced(combinedUnits[combinedUnits.size() - keep].start);
    return combined.trimmed();
}

} // namespace MeetingChunkOverlapDeduplicator
