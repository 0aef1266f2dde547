/*
 * Decides what an edit does to each stored line and writes the new list of lines.
 * alignEditedCharacters yields index maps between the old and new characters, and boundaryMaps
 * derives from them where a line's removed ends fall in the new text. deriveTimelineLines then
 * takes the units in order, asks unitFate for each one's fate and passes it to a Derivation, which
 * appends lines and fills the gaps between them through writeGapText. The Derivation's cursor,
 * waiting removed lines and last line carry over from unit to unit, so the order of units matters.
 */
#include "library/projection/LineFates.h"

#include "text/TextCharacters.h"

#include <algorithm>
#include <array>

namespace TimelinePatch {
namespace {

constexpr std::array<QStringView, 7> kSentenceTerminators {u".", u"!", u"?", u"\u2026", u"\u3002", u"\uff01", u"\uff1f"};

bool isSentenceTerminator(QStringView character) {
    return std::find(kSentenceTerminators.cbegin(), kSentenceTerminators.cend(), character) !=
           kSentenceTerminators.cend();
}

// Whitespace counts as well, so in unitFate this test turns away only punctuation and other
// symbols.
bool isWordCharacter(QStringView character) {
    return isWhitespaceCharacter(character) || TextAlignment::isLetterOrNumber(character);
}

// Serves both maps: in the old-to-new map an empty entry is a removed character, in the new-to-old
// map a typed one. The index is not checked.
bool survives(const IndexMap& map, qsizetype index) {
    return map[static_cast<std::size_t>(index)].has_value();
}

bool typedNonWhitespace(qsizetype index, const IndexMap& newToOld, const CharacterSequence& newCharacters) {
    return !survives(newToOld, index) && !isWhitespaceCharacter(newCharacters[index]);
}

// The unlocated-line test for a line whose nearest located neighbours are
// `earlier` and `later` (none at the texts' ends); every unlocated line
// between the same two neighbours gets the same answer.
bool keepsLineBetween(const std::optional<qsizetype>& earlier, const std::optional<qsizetype>& later,
                      const QList<Unit>& units, const CharacterSequence& oldCharacters, const IndexMap& oldToNew,
                      const CharacterSequence& newCharacters) {
    // The stretch includes both neighbours themselves, so a change inside either of them, and not
    // only between them, decides against the line.
    const qsizetype c = earlier ? units[*earlier].range->start : 0;
    const qsizetype d = later ? units[*later].range->end : oldCharacters.size();
    if (c >= d)
        return true;
    if (!isIntactRun(c, d, oldToNew))
        return false;
    const auto onlyWhitespace = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k) {
            if (!isWhitespaceCharacter(newCharacters[k]))
                return false;
        }
        return true;
    };
    if (!earlier) {
        // The run from 0 is intact and not empty here, so the first entry has a value. With "Hi "
        // typed at the very beginning n is 3, and the letters before it make the answer no.
        const qsizetype n = *oldToNew.front();
        if (n > 0 && !onlyWhitespace(0, n))
            return false;
    }
    if (!later) {
        // Here d is the old text's length, so this is the last old character; text typed behind it
        // counts as a change beside the line.
        const qsizetype m = *oldToNew[static_cast<std::size_t>(d - 1)];
        if (!onlyWhitespace(m + 1, newCharacters.size()))
            return false;
    }
    return true;
}

// Collects the new lines while the units are reported in order, one call per unit, with finish()
// last. It holds references to its arguments, which must outlive it.
class Derivation {
public:
    Derivation(const QList<Unit>& units, const IndexMap& newToOld, const CharacterSequence& newCharacters,
               const std::optional<CharacterRange>& editWindow)
        : m_units(units), m_newToOld(newToOld), m_newCharacters(newCharacters), m_editWindow(editWindow) {}

    void changed(qsizetype i, CharacterRange range) {
        // Clamping to the cursor keeps text already given to an earlier line from being written
        // twice: with the cursor at 12, a range of 10 to 18 yields only 12 to 18.
        const qsizetype s = std::max(m_cursor, range.start);
        const qsizetype e = std::max(m_cursor, range.end);
        const QString text = collapseLines(joinedCharacters(m_newCharacters, s, e));
        // A line left without text is treated as removed. The cursor stays put, so the next gap
        // can still use the line's times.
        if (text.isEmpty()) {
            m_removed.append(i);
            return;
        }
        // The gap must be written before the line is appended and before the last line and cursor
        // move on: its lines come first in the output, and it reads both of those as the previous
        // line left them.
        writeGap(s, i);
        m_result.lines.append(m_units[i].prefix + text);
        m_result.reDerived.append(i);
        m_lastLineUnit = i;
        m_cursor = e;
    }

    // The stored line is copied unchanged, header included. A range that starts before the cursor
    // makes the gap empty, and the cursor never moves back.
    void kept(qsizetype i, CharacterRange range) {
        writeGap(range.start, i);
        m_result.lines.append(m_units[i].stored);
        m_lastLineUnit = i;
        m_cursor = std::max(m_cursor, range.end);
        ++m_result.keptCount;
    }

    // The line has no position in the text, so the cursor, the waiting removed lines and the last
    // line stay as they are; it never serves as an anchor for typed text.
    void keptUnlocated(qsizetype i) { m_result.lines.append(m_units[i].stored); }
    void gone(qsizetype i) { m_removed.append(i); }

    DerivedLines finish() {
        // Covers the text after the last located line. Passing no unit marks the gap as final, so
        // typed text there can only go to the previous line. The result is moved out, which leaves
        // the object spent.
        writeGap(m_newCharacters.size(), std::nullopt);
        return std::move(m_result);
    }

private:
    void writeGap(qsizetype u, std::optional<qsizetype> unit) {
        QList<RemovedLine> removed;
        removed.reserve(m_removed.size());
        for (const qsizetype r : std::as_const(m_removed))
            removed.append({m_units[r].prefix, m_units[r].start, m_units[r].end});
        // Removed lines serve one gap only. They are dropped even if that gap writes nothing, so
        // their times cannot turn up again further down.
        m_removed.clear();
        const auto timesOf = [this](std::optional<qsizetype> i) -> std::optional<LineTimes> {
            if (!i)
                return std::nullopt;
            return LineTimes {m_units[*i].start, m_units[*i].end};
        };
        GapResult gap = writeGapText(m_newCharacters, m_newToOld, m_cursor, u, removed, timesOf(m_lastLineUnit),
                                     timesOf(unit), m_editWindow, !unit);
        m_result.lines.append(gap.lines);
        switch (gap.kind) {
        case GapResult::Kind::replacedLines:
            m_result.replacedCount += gap.chunkCount;
            m_lastLineUnit.reset();
            break;
        case GapResult::Kind::typedText:
            // Typed text borrows time beside its anchor, so the anchor's index is recorded as
            // re-derived. The dereferences hold because writeGapText picks a side only when it was
            // given times for it. An index can appear twice, for example when the next line is
            // both anchor and changed.
            m_result.typedCount += gap.chunkCount;
            if (gap.anchor == GapResult::Anchor::previousLine)
                m_result.reDerived.append(*m_lastLineUnit);
            else
                m_result.reDerived.append(*unit);
            break;
        case GapResult::Kind::nothingWritten:
            break;
        }
    }

    const QList<Unit>& m_units;
    const IndexMap& m_newToOld;
    const CharacterSequence& m_newCharacters;
    const std::optional<CharacterRange>& m_editWindow;
    // End, in the new text, of what the lines written so far cover.
    qsizetype m_cursor = 0;
    // Indices of units without text in the new version, waiting for the next gap.
    QList<qsizetype> m_removed;
    std::optional<qsizetype> m_lastLineUnit;
    DerivedLines m_result;
};

} // namespace

// A position is a boundary at the beginning of the text, after a sentence terminator with or
// without whitespace between, or where it does not lie strictly inside a line's range.
bool isPatchBoundary(qsizetype position, const CharacterSequence& oldCharacters,
                     const QList<CharacterRange>& lineRanges) {
    const qsizetype p = std::clamp<qsizetype>(position, 0, oldCharacters.size());
    qsizetype k = p;
    while (k > 0 && isWhitespaceCharacter(oldCharacters[k - 1]))
        --k;
    if (k > 0 && isSentenceTerminator(oldCharacters[k - 1]))
        return true;
    if (p == 0)
        return true;
    // Finds the first range ending after p, which needs the ranges sorted by their ends. With
    // ranges 0 to 10 and 11 to 20, p = 10 finds the second, which starts later, and is a boundary;
    // p = 5 lies inside the first and is not.
    const auto following = std::upper_bound(lineRanges.cbegin(), lineRanges.cend(), p,
                                            [](qsizetype at, const CharacterRange& range) { return at < range.end; });
    return following == lineRanges.cend() || following->start >= p;
}

std::optional<EditAlignment> alignEditedCharacters(const CharacterSequence& oldCharacters,
                                                   const CharacterSequence& newCharacters,
                                                   const std::optional<CharacterRange>& editedRange,
                                                   const TextAlignment::BoundaryTest& boundary) {
    const qsizetype oldLength = oldCharacters.size();
    const qsizetype newLength = newCharacters.size();
    // A range that is negative, inverted or does not fit the texts says
    // nothing about where the edit is.
    const auto usable = [&]() {
        if (!editedRange)
            return false;
        const qsizetype start = editedRange->start;
        const qsizetype end = editedRange->end;
        if (start < 0 || end < start || end > oldLength)
            return false;
        // The new end of the edited window, counted back from the end of the text. With 10 old
        // characters, a range of 4 to 6 and 12 new characters b is 8, so two characters became
        // four. A b before the start means the new text is too short to hold both unchanged parts.
        const qsizetype b = newLength - (oldLength - end);
        if (b < start)
            return false;
        for (qsizetype i = 0; i < start; ++i) {
            if (oldCharacters[i] != newCharacters[i])
                return false;
        }
        for (qsizetype k = end; k < oldLength; ++k) {
            if (oldCharacters[k] != newCharacters[k - end + b])
                return false;
        }
        return true;
    }();

    // The stretch to align: where the texts differ, from the last boundary at
    // or before their common beginning, which is as far as an alignment of
    // the whole texts slides a change. Aligning only it gives that alignment
    // without reading both texts whole. A usable range widens the stretch
    // and never moves it off the difference: within repeated text a range can
    // fit the texts and still sit beside the place where they differ (the
    // second of two equal lines deleted by a range over the first), and
    // nothing the texts share at their beginning is then taken for the edit.
    const qsizetype floor = usable ? editedRange->start : 0;
    const qsizetype shorter = std::min(oldLength, newLength);
    // Old "aa" with the range 0 to 1 deleted leaves "a": the prefix runs on to 1, and without a
    // boundary test only old 1 to 2 is aligned, against nothing, so the second "a" counts as
    // removed.
    qsizetype prefix = floor;
    while (prefix < shorter && oldCharacters[prefix] == newCharacters[prefix])
        ++prefix;
    // A usable range has its text after it unchanged already.
    qsizetype suffix = usable ? std::min(oldLength - editedRange->end, shorter - prefix) : 0;
    while (suffix < shorter - prefix && oldCharacters[oldLength - 1 - suffix] == newCharacters[newLength - 1 - suffix])
        ++suffix;
    // Slides back to the nearest boundary but never past the floor, which is accepted whether or
    // not it is one.
    qsizetype start = prefix;
    while (boundary && start > floor && !boundary(start))
        --start;
    // The suffix may have grown into the named range; the maximum takes the stretch back out to
    // the range's end.
    const qsizetype end = std::max(usable ? editedRange->end : 0, oldLength - suffix);
    const qsizetype b = newLength - (oldLength - end);

    // The alignment counts positions from the stretch's beginning while the test expects positions
    // in the whole old text, so start is added back.
    TextAlignment::BoundaryTest shifted;
    if (boundary)
        shifted = [&boundary, start](qsizetype q) { return boundary(q + start); };
    const std::optional<TextAlignment::OffsetMaps> window = TextAlignment::alignCharacters(
        oldCharacters.list(start, end), newCharacters.list(start, b), shifted);
    if (!window)
        return std::nullopt;
    // Each map is written once, in order: a transcript has some 100,000
    // characters, and default entries overwritten at once cost a pass more.
    EditAlignment alignment;
    alignment.oldToNew.reserve(static_cast<std::size_t>(oldLength));
    alignment.newToOld.reserve(static_cast<std::size_t>(newLength));
    for (qsizetype i = 0; i < start; ++i) {
        alignment.oldToNew.emplace_back(i);
        alignment.newToOld.emplace_back(i);
    }
    const auto shiftedBy = [start](const std::optional<qsizetype>& entry) {
        return entry ? std::optional<qsizetype>(*entry + start) : std::nullopt;
    };
    for (const std::optional<qsizetype>& target : window->rawToDisplay)
        alignment.oldToNew.push_back(shiftedBy(target));
    for (const std::optional<qsizetype>& source : window->displayToRaw)
        alignment.newToOld.push_back(shiftedBy(source));
    // Behind the stretch both texts are equal and differ only by this offset: with end 6 and b 8,
    // old 6 pairs with new 8.
    const qsizetype shift = b - end;
    for (qsizetype k = end; k < oldLength; ++k)
        alignment.oldToNew.emplace_back(k + shift);
    for (qsizetype k = b; k < newLength; ++k)
        alignment.newToOld.emplace_back(k - shift);
    // The window the editor named, not the narrower stretch aligned: where
    // typed text anchors depends on whether the range began before the
    // text written so far.
    if (usable)
        alignment.editWindow = CharacterRange {editedRange->start, b};
    return alignment;
}

// Gives each of the old text's boundaries two places in the new text: forward is just after the
// last surviving character before it, backward is at the first surviving one from it on. For the
// map 0, none, 3 and a new length of 4, forward is 0, 1, 1, 4 and backward 0, 3, 3, 4.
BoundaryMaps boundaryMaps(const IndexMap& oldToNew, qsizetype newLength) {
    const std::size_t oldLength = oldToNew.size();
    BoundaryMaps maps;
    maps.forward.resize(oldLength + 1);
    maps.backward.resize(oldLength + 1);
    maps.forward[0] = 0;
    for (std::size_t k = 1; k <= oldLength; ++k)
        maps.forward[k] = oldToNew[k - 1] ? *oldToNew[k - 1] + 1 : maps.forward[k - 1];
    maps.backward[oldLength] = newLength;
    for (std::size_t k = oldLength; k-- > 0;)
        maps.backward[k] = oldToNew[k] ? *oldToNew[k] : maps.backward[k + 1];
    return maps;
}

// Intact means that nothing in the run was removed and nothing inserted between its characters:
// targets 4, 5, 6 pass, while 4, 5, 7 fail. An empty run passes before its bounds are looked at.
bool isIntactRun(qsizetype from, qsizetype to, const IndexMap& oldToNew) {
    if (from == to)
        return true;
    if (from < 0 || to < from || to > static_cast<qsizetype>(oldToNew.size()))
        return false;
    for (qsizetype k = from; k < to; ++k) {
        const auto& target = oldToNew[static_cast<std::size_t>(k)];
        if (!target)
            return false;
        if (k > from && *target != *oldToNew[static_cast<std::size_t>(k - 1)] + 1)
            return false;
    }
    return true;
}

Fate unitFate(const Unit& unit, const IndexMap& oldToNew, const IndexMap& newToOld, const std::vector<qsizetype>& forward,
              const std::vector<qsizetype>& backward, const CharacterSequence& newCharacters) {
    // An empty or ill-fitting range is treated like a missing one, which also keeps the map
    // lookups below in bounds.
    if (!unit.range || unit.range->start < 0 || unit.range->end <= unit.range->start ||
        unit.range->end > static_cast<qsizetype>(oldToNew.size()))
        return {Fate::Case::unlocated, {}};
    const qsizetype lo = unit.range->start;
    const qsizetype hi = unit.range->end;
    bool anySurvives = false;
    for (qsizetype k = lo; k < hi && !anySurvives; ++k)
        anySurvives = survives(oldToNew, k);
    if (!anySurvives)
        return {Fate::Case::gone, {}};

    // If the line's first character was removed, the line begins right after the last survivor
    // before it, so a replacement typed there stays in the line. With "sat" at 4 to 7 in "cat sat"
    // and its "s" replaced by "b", start is forward[4] = 4 and the line reads "bat". The end works
    // the same way through backward.
    const qsizetype start = survives(oldToNew, lo) ? *oldToNew[static_cast<std::size_t>(lo)]
                                                   : forward[static_cast<std::size_t>(lo)];
    const qsizetype end = survives(oldToNew, hi - 1) ? *oldToNew[static_cast<std::size_t>(hi - 1)] + 1
                                                     : backward[static_cast<std::size_t>(hi)];
    const qsizetype newLength = newCharacters.size();

    qsizetype s = start;
    // Characters typed directly against the line's first letter or digit belong to its word: "un"
    // typed before "sat" moves s back by two. If the run stops at surviving punctuation, the typed
    // text is left to the gap instead.
    if (TextAlignment::isLetterOrNumber(newCharacters[start])) {
        while (s > 0 && typedNonWhitespace(s - 1, newToOld, newCharacters))
            --s;
        if (s > 0 && !isWordCharacter(newCharacters[s - 1]))
            s = start;
    }
    qsizetype e = end;
    if (TextAlignment::isLetterOrNumber(newCharacters[end - 1])) {
        while (e < newLength && typedNonWhitespace(e, newToOld, newCharacters))
            ++e;
        if (e < newLength && !isWordCharacter(newCharacters[e]))
            e = end;
    }
    // Even an intact line counts as changed once typed characters were joined to either end of it.
    if (s == start && e == end && isIntactRun(lo, hi, oldToNew))
        return {Fate::Case::kept, {s, e}};
    return {Fate::Case::changed, {s, e}};
}

// Answers for a single line by searching for its located neighbours on both sides;
// deriveTimelineLines reaches the same test with neighbours it tracks as it goes.
bool keepsUnlocatedLine(qsizetype unitIndex, const QList<Unit>& units, const CharacterSequence& oldCharacters,
                        const IndexMap& oldToNew, const CharacterSequence& newCharacters) {
    std::optional<qsizetype> earlier;
    for (qsizetype k = unitIndex - 1; k >= 0 && !earlier; --k) {
        if (units[k].range)
            earlier = k;
    }
    std::optional<qsizetype> later;
    for (qsizetype k = unitIndex + 1; k < units.size() && !later; ++k) {
        if (units[k].range)
            later = k;
    }
    return keepsLineBetween(earlier, later, units, oldCharacters, oldToNew, newCharacters);
}

DerivedLines deriveTimelineLines(const QList<Unit>& units, const IndexMap& oldToNew, const IndexMap& newToOld,
                                 const std::vector<qsizetype>& forward, const std::vector<qsizetype>& backward,
                                 const CharacterSequence& newCharacters,
                                 const std::optional<CharacterRange>& editWindow,
                                 const CharacterSequence& oldCharacters) {
    // Filled from the back in one pass, so that no unit has to search ahead. Each entry is stored
    // before the unit itself is considered and so names a strictly later one.
    std::vector<std::optional<qsizetype>> nextLocated(static_cast<std::size_t>(units.size()));
    std::optional<qsizetype> following;
    for (qsizetype k = units.size(); k-- > 0;) {
        nextLocated[static_cast<std::size_t>(k)] = following;
        if (units[k].range)
            following = k;
    }

    Derivation derivation(units, newToOld, newCharacters, editWindow);
    std::optional<qsizetype> previousLocated;
    // A run of unlocated lines shares its neighbours, so it is tested once.
    std::optional<std::pair<std::optional<qsizetype>, bool>> runDecision;
    for (qsizetype i = 0; i < units.size(); ++i) {
        const Fate fate = unitFate(units[i], oldToNew, newToOld, forward, backward, newCharacters);
        switch (fate.kind) {
        case Fate::Case::changed:
            derivation.changed(i, fate.newRange);
            break;
        case Fate::Case::kept:
            derivation.kept(i, fate.newRange);
            break;
        case Fate::Case::gone:
            derivation.gone(i);
            break;
        case Fate::Case::unlocated: {
            // A located unit between two runs changes previousLocated, so an equal value means the
            // same run and the earlier answer holds.
            if (!runDecision || runDecision->first != previousLocated) {
                runDecision = std::pair(previousLocated,
                                        keepsLineBetween(previousLocated, nextLocated[static_cast<std::size_t>(i)],
                                                         units, oldCharacters, oldToNew, newCharacters));
            }
            // A line that fails the test is simply left out. It is not reported as gone, so its
            // times are not handed to text in the next gap.
            if (runDecision->second)
                derivation.keptUnlocated(i);
            break;
        }
        }
        // Updated only after the unit was handled, so a line is never its own neighbour.
        if (units[i].range)
            previousLocated = i;
    }
    return derivation.finish();
}

} // namespace TimelinePatch
