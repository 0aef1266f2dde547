/*
 * Rewrites a note's stored timed lines around an edit without rebuilding them all. The stored
 * lines are parsed into records, their texts are located in the old text, and old and new
 * characters are aligned; from these, one unit per record goes through the derivation. Units the
 * derivation reports as re-derived may then be split by speaker, in which case the whole
 * derivation runs again over the new unit list. The joined result is returned only after its
 * lines, read back as records, pass validation against the stored ones. A step that cannot finish
 * returns nothing, except the speaker split, which just leaves a line whole.
 */
#include "library/projection/LocalTimelinePatch.h"

#include "core/GraphemeClusters.h"
#include "core/Log.h"
#include "library/projection/LineFates.h"
#include "library/projection/TimelinePatchValidation.h"
#include "text/TextAlignment.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"

#include <QHash>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace TimelinePatch;

namespace {

// The records of the derived lines. Parsing is per line, so a line copied
// as stored reads as its stored record.
QList<TimestampedLineRecord> readBack(const QStringList& lines, const QList<TimestampedLineRecord>& storedRecords) {
    // The keys are views into the strings of `storedRecords`, so the records must stay unchanged
    // while the map is in use. Of identical stored lines the last index wins, which does not
    // matter because equal lines parse alike.
    QHash<QStringView, qsizetype> storedByLine;
    storedByLine.reserve(storedRecords.size());
    for (qsizetype i = 0; i < storedRecords.size(); ++i)
        storedByLine.insert(storedRecords[i].line, i);
    QList<TimestampedLineRecord> records;
    records.reserve(lines.size());
    for (const QString& line : lines) {
        // Only a line that matches no stored one is parsed, so the cost follows the number of
        // changed lines. The parser returns a list, and whatever number of records it finds in the
        // line is appended.
        const auto found = storedByLine.constFind(line);
        if (found != storedByLine.cend())
            records.append(storedRecords[*found]);
        else
            records.append(readTimestampedLines(line));
    }
    return records;
}

// One letter or number is enough; a piece holding only punctuation or blanks gives false and gets
// no line of its own.
bool hasLetterOrNumber(const QString& text) {
    const QList<QStringView> clusters = graphemeClusters(text);
    return std::any_of(clusters.cbegin(), clusters.cend(), TextAlignment::isLetterOrNumber);
}

// The units that replace one re-derived unit whose line spans several
// speakers: one per piece with letters, each with the piece's times and its
// slice of the line's text. None when the pieces do not fit the line.
std::optional<QList<Unit>> unitsPerSpeaker(const Unit& unit, const TimestampedLineRecord& record,
                                           const QList<SpeakerPiece>& pieces, const CharacterSequence& oldCharacters) {
    if (pieces.size() < 2 || !unit.range)
        return std::nullopt;
    // Indices of the pieces that become lines. With fewer than two of them there is no speaker
    // change worth a split.
    QList<qsizetype> content;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        if (hasLetterOrNumber(pieces[k].text))
            content.append(k);
    }
    if (content.size() < 2)
        return std::nullopt;

    // Pieces are matched to the line by counting non-whitespace characters, so differences in
    // spacing do not matter. For "Hi you. Yes" with the pieces "Hi you." and "Yes", the first
    // piece uses 6 characters and stops at index 7, the blank is skipped, and the bounds become 0,
    // 8 and 11.
    const QList<QStringView> characters = graphemeClusters(record.text);
    qsizetype cursor = 0;
    qsizetype pieceCharacters = 0;
    QList<qsizetype> bounds {0};
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        // Only a piece with letters, other than the first such piece, opens a new slice.
        // Punctuation-only pieces therefore fall into the slice before them, or into the first
        // slice when they lead the line.
        if (k != content.front() && content.contains(k)) {
            while (cursor < characters.size() && isWhitespaceCharacter(characters[cursor]))
                ++cursor;
            bounds.append(cursor);
        }
        const qsizetype wanted = countNonWhitespaceCharacters(pieces[k].text);
        pieceCharacters += wanted;
        for (qsizetype passed = 0; passed < wanted && cursor < characters.size(); ++cursor) {
            if (!isWhitespaceCharacter(characters[cursor]))
                ++passed;
        }
    }
    // The counter keeps adding after the cursor has reached the end, so pieces with too many
    // characters are caught here as well as pieces with too few. Only the counts are compared, not
    // the characters.
    if (pieceCharacters != countNonWhitespaceCharacters(record.text))
        return std::nullopt;
    bounds.append(characters.size());

    QStringList slices;
    for (qsizetype j = 0; j + 1 < bounds.size(); ++j) {
        QString slice;
        for (qsizetype i = bounds[j]; i < bounds[j + 1]; ++i)
            slice.append(characters[i]);
        slices.append(trimmedBlanks(slice).toString());
    }
    // The bounds index the record's text, while a unit's range indexes the old text, and the two
    // may differ in spacing or wording. The slices are therefore located again inside the line's
    // own stretch of the old text, which gives offsets relative to `range.start`.
    const CharacterRange range = *unit.range;
    const QList<std::optional<CharacterRange>> located =
        TextAlignment::projectRanges(slices, joinedCharacters(oldCharacters, range.start, range.end));
    if (std::any_of(located.cbegin(), located.cend(), [](const auto& r) { return !r.has_value(); }))
        return std::nullopt;
    // The first offset is fixed at 0 and the last at the range's length, so the parts cover the
    // line's range without gaps even where a slice was located a little later or ended earlier.
    QList<qsizetype> offsets {0};
    for (qsizetype j = 1; j < located.size(); ++j)
        offsets.append(located[j]->start);
    offsets.append(range.length());
    // Finds a neighbouring pair that does not strictly increase. Such a pair would give a part an
    // empty or reversed range, while a unit's range must be non-empty or absent.
    if (std::adjacent_find(offsets.cbegin(), offsets.cend(), std::greater_equal<>()) != offsets.cend())
        return std::nullopt;

    QList<Unit> split;
    // Bounds were opened per content piece, so slice j belongs to `content[j]`. With a range
    // starting at 40 and offsets 0, 8 and 11, the parts cover [40, 48) and [48, 51).
    for (qsizetype j = 0; j < content.size(); ++j) {
        const SpeakerPiece& piece = pieces[content[j]];
        Unit part;
        part.prefix = timedLineHeader(piece.startTime, piece.endTime);
        part.stored = part.prefix + slices[j];
        part.start = piece.startTime;
        part.end = piece.endTime;
        part.range = CharacterRange {range.start + offsets[j], range.start + offsets[j + 1]};
        split.append(std::move(part));
    }
    return split;
}

} // namespace

std::optional<QString> localTimelinePatch(const QString& oldText, const QString& storedLines, const QString& newText,
                                          const std::optional<CharacterRange>& editedRange,
                                          const SpeakerPieceProvider& speakerPieces) {
    if (oldText == newText)
        return storedLines;
    const QList<TimestampedLineRecord> records = readTimestampedLines(storedLines);
    if (records.isEmpty())
        return std::nullopt;
    QStringList recordTexts;
    recordTexts.reserve(records.size());
    for (const TimestampedLineRecord& record : records)
        recordTexts.append(record.text);
    // The same boundaries serve the projection and the character sequence below, so the located
    // ranges and the alignment index the same characters.
    const QList<qsizetype> oldBoundaries = graphemeClusterBoundaries(oldText);
    const QList<std::optional<CharacterRange>> located =
        TextAlignment::projectRanges(recordTexts, oldText, oldBoundaries);
    // With no line located there is nothing to tie the edit to, so the caller has to rebuild.
    if (std::none_of(located.cbegin(), located.cend(), [](const auto& range) { return range.has_value(); }))
        return std::nullopt;

    const CharacterSequence oldCharacters(oldText, oldBoundaries);
    const CharacterSequence newCharacters(newText, graphemeClusterBoundaries(newText));
    QList<CharacterRange> lineRanges;
    for (const std::optional<CharacterRange>& range : located) {
        if (range && range->length() > 0)
            lineRanges.append(*range);
    }
    // Captures by reference, so the test must not be used after this function returns.
    const TextAlignment::BoundaryTest boundary = [&](qsizetype p) {
        return isPatchBoundary(p, oldCharacters, lineRanges);
    };
    const std::optional<EditAlignment> alignment =
        alignEditedCharacters(oldCharacters, newCharacters, editedRange, boundary);
    if (!alignment)
        return std::nullopt;
    const BoundaryMaps maps = boundaryMaps(alignment->oldToNew, newCharacters.size());

    QList<Unit> units;
    units.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const TimestampedLineRecord& record = records[i];
        Unit unit {record.header().toString(), record.line, record.start, record.end, std::nullopt};
        // An empty range is stored as none, so the later steps see a single form of "not located".
        // At this point `units[i]` and `records[i]` describe the same line.
        if (located[i] && located[i]->length() > 0)
            unit.range = located[i];
        units.append(std::move(unit));
    }
    const auto derive = [&](const QList<Unit>& from) {
        return deriveTimelineLines(from, alignment->oldToNew, alignment->newToOld, maps.forward, maps.backward,
                                   newCharacters, alignment->editWindow, oldCharacters);
    };
    // The first pass also finds out which lines the edit reaches, so speaker pieces are asked for
    // those alone.
    DerivedLines derived = derive(units);

    qsizetype linesPerSpeaker = 0;
    if (speakerPieces && !derived.reDerived.isEmpty()) {
        // Repeats must go: a second visit to an index would split a part that already replaced the
        // unit. The sort also gives the provider its times in line order.
        QList<qsizetype> selection = derived.reDerived;
        std::sort(selection.begin(), selection.end());
        selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
        QList<std::pair<double, double>> times;
        times.reserve(selection.size());
        for (const qsizetype i : std::as_const(selection))
            times.append({records[i].start, records[i].end});
        const std::optional<QList<QList<SpeakerPiece>>> pieces = speakerPieces(times);
        // The pieces are indexed by stored line, not by position in `selection`, so their number
        // has to match the records.
        if (pieces && pieces->size() == records.size()) {
            // From the last line back, so that splitting one unit into several
            // leaves the indices below it in place.
            for (auto it = selection.crbegin(); it != selection.crend(); ++it) {
                const qsizetype i = *it;
                std::optional<QList<Unit>> split = unitsPerSpeaker(units[i], records[i], (*pieces)[i], oldCharacters);
                if (!split)
                    continue;
                units.remove(i);
                for (qsizetype j = 0; j < split->size(); ++j)
                    units.insert(i + j, (*split)[j]);
                ++linesPerSpeaker;
            }
            // The parts replace their unit in the input, so the lines, counts and indices of the
            // first pass no longer apply and are replaced as a whole.
            if (linesPerSpeaker > 0)
                derived = derive(units);
        }
    }
    if (derived.lines.isEmpty())
        return std::nullopt;

    const QString patched = derived.lines.join(u'\n');
    const qsizetype lineCount = records.size();
    // What is checked is the text as a reader of the stored lines would parse it, not the units it
    // came from.
    if (const std::optional<QString> reason =
            validateTimelinePatch(readBack(derived.lines, records), records, oldCharacters, newCharacters)) {
        logLine(u"Projection", u"local timeline patch discarded (%1): %2 lines \u2014 rebuilding from the transcript"_s
                                   .arg(*reason)
                                   .arg(lineCount));
        return std::nullopt;
    }
    // The re-derived figure counts units after splitting, not stored lines: 10 lines with one
    // split in two make 11 units, and with 9 of them kept the log shows 2.
    logLine(u"Projection",
            u"local timeline patch: %1 lines, %2 kept as they were, %3 re-derived or removed, %4 line(s) for typed "
            u"text, %5 line(s) for text that replaced lines, %6 line(s) stored as their speakers' pieces"_s
                .arg(lineCount)
                .arg(derived.keptCount)
                .arg(units.size() - derived.keptCount)
                .arg(derived.typedCount)
                .arg(derived.replacedCount)
                .arg(linesPerSpeaker));
    // The join puts line breaks only between lines; this one ends the last line.
    return patched + u'\n';
}
