/*
 * Chooses the text a note shows and places each timed raw line in it as a range of characters. An
 * edit is aligned with the raw text and the lines are carried over through the resulting maps;
 * when there are no maps, or they do not fit the character counts, the lines are searched for in
 * the shown text instead. The cache key is built from the same four inputs and treats an empty
 * edit the same way.
 */
#include "library/projection/DisplayProjection.h"

#include "core/GraphemeClusters.h"
#include "core/Redaction.h"
#include "library/projection/ProjectionCache.h"
#include "text/TextAlignment.h"

#include <QHashFunctions>

#include <algorithm>

namespace {

// The global seed normally differs from one process to the next, so these hashes must not be
// stored or compared across runs.
qint64 textHash(const QString& text) {
    return static_cast<qint64>(qHash(text, QHashSeed::globalSeed()));
}

// An empty edit is no edit, as everywhere else the note's transcript is
// read: it would otherwise show an empty note and drop every timed line.
std::optional<QString> effectiveEdit(const std::optional<QString>& editedText) {
    if (!editedText || editedText->isEmpty())
        return std::nullopt;
    return editedText;
}

// Turns a code unit offset into a character index by binary search, so the boundaries must be
// sorted. With 0, 2, 3, offset 2 is character 1, while offset 1 lies inside a character and gives
// -1.
qsizetype characterIndexAt(const QList<qsizetype>& boundaries, qsizetype codeUnit) {
    const auto found = std::lower_bound(boundaries.cbegin(), boundaries.cend(), codeUnit);
    return found != boundaries.cend() && *found == codeUnit ? found - boundaries.cbegin() : -1;
}

// Each raw line's first literal occurrence at or after the end of the last
// one found. Only occurrences that begin and end between characters count,
// so a line never claims half of a character.
QList<TextAlignment::ProjectedSegment> searchSegments(const QList<TextAlignment::RawSegment>& rawSegments,
                                                      const QString& displayText) {
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(displayText);
    QList<TextAlignment::ProjectedSegment> segments;
    segments.reserve(rawSegments.size());
    // Moves only when a line is found, so repeated lines take successive occurrences: with "yes
    // yes", two lines "yes" get 0 to 3 and 4 to 7. A line that is not found does not hold back
    // those after it.
    qsizetype cursor = 0;
    for (const TextAlignment::RawSegment& raw : rawSegments) {
        // Starts without a range and is appended either way, so there is one segment per raw line,
        // in order, with its times kept.
        TextAlignment::ProjectedSegment segment{std::nullopt, raw.startTime, raw.endTime};
        qsizetype from = cursor;
        while (!raw.text.isEmpty()) {
            const qsizetype at = displayText.indexOf(raw.text, from, Qt::CaseSensitive);
            if (at < 0)
                break;
            const qsizetype first = characterIndexAt(boundaries, at);
            const qsizetype last = characterIndexAt(boundaries, at + raw.text.size());
            if (first >= 0 && last >= 0) {
                segment.displayRange = CharacterRange{first, last};
                cursor = at + raw.text.size();
                break;
            }
            // This match cuts through a character, so the search resumes one code unit later; a
            // valid match may overlap the refused one.
            from = at + 1;
        }
        segments.append(segment);
    }
    return segments;
}

// A range that is negative, inverted or past the text is no position at all.
void dropImpossibleRanges(QList<TextAlignment::ProjectedSegment>& segments, qsizetype characterCount) {
    for (TextAlignment::ProjectedSegment& segment : segments) {
        const std::optional<CharacterRange>& range = segment.displayRange;
        if (range && (range->start < 0 || range->end < range->start || range->end > characterCount))
            segment.displayRange.reset();
    }
}

} // namespace

ProjectionCacheKey ProjectionCacheKey::of(const QString& rawText, const std::optional<QString>& editedText,
                                          const std::optional<QString>& rawTimestampedText, bool isMeeting) {
    // Reduced as in `computeDisplayProjection`, so an absent and an empty edit, which show the
    // same text, share a key.
    const std::optional<QString> edit = effectiveEdit(editedText);
    return ProjectionCacheKey{
        .rawTextHash = textHash(rawText),
        .editedTextHash = edit ? textHash(*edit) : 0,
        .rawTimestampedTextHash = rawTimestampedText ? textHash(*rawTimestampedText) : 0,
        .isMeeting = isMeeting,
    };
}

DisplayProjection computeDisplayProjection(const QString& rawText, const std::optional<QString>& editedText,
                                           const std::optional<QString>& rawTimestampedText, bool isMeeting) {
    const QList<TextAlignment::RawSegment> rawSegments = TextAlignment::rawSegments(rawText, rawTimestampedText);
    const qsizetype rawCount = userPerceivedCharacterCount(rawText);

    const std::optional<QString> edit = effectiveEdit(editedText);
    DisplayProjection projection;
    std::optional<TextAlignment::OffsetMaps> alignment;
    // An edit equal to the raw text needs no alignment: each character maps to itself and the
    // result counts as exact.
    if (!edit || *edit == rawText) {
        projection.displayText = rawText;
        projection.reliability = DisplayProjectionReliability::exact;
        alignment = TextAlignment::identityAlignment(rawCount);
    } else {
        projection.displayText = *edit;
        alignment = TextAlignment::alignText(rawText, *edit, /*allowFallback=*/!isMeeting);
        projection.reliability =
            alignment ? DisplayProjectionReliability::approximate : DisplayProjectionReliability::degraded;
    }

    // Counting characters means going through the whole text, so the raw count is reused when the
    // texts are equal.
    const qsizetype displayCount =
        projection.displayText.size() == rawText.size() && projection.displayText == rawText
            ? rawCount
            : userPerceivedCharacterCount(projection.displayText);
    // Each map needs one entry per character of its side, or indexing by character would go wrong;
    // the search needs no maps.
    const bool mapsFit = alignment && qsizetype(alignment->rawToDisplay.size()) == rawCount &&
                         qsizetype(alignment->displayToRaw.size()) == displayCount;
    projection.segments = mapsFit ? TextAlignment::projectSegments(rawSegments, rawText, alignment->rawToDisplay,
                                                                   projection.displayText)
                                  : searchSegments(rawSegments, projection.displayText);
    // Applied to both ways of placing lines. The segment itself stays, with its times but no
    // range.
    dropImpossibleRanges(projection.segments, displayCount);
    return projection;
}
