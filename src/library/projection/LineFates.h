#pragma once

#include "library/projection/GapTextLines.h"
#include "text/CharacterRange.h"
#include "text/TextAlignment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The core of the local timeline patch: the character alignment of the old
// and the new text, what the edit did to each stored line (its fate), and the
// new timeline derived from the fates with the gap writer filling what lies
// between. Texts are arrays of user-perceived characters; every offset and
// range indexes them, ranges are half-open. Pure functions, any thread.
namespace TimelinePatch {

// One stored line as the patch works on it.
struct Unit {
    // The stored line minus its text: the bracketed times as stored with the
    // blanks after them.
    QString prefix;
    QString stored;
    double start = 0;
    double end = 0;
    // Where the line's text lies in the old text; none when it could not be
    // located there, or only to an empty range.
    std::optional<CharacterRange> range;
    bool operator==(const Unit&) const = default;
};

struct Fate {
    enum class Case {
        // Every character survives, contiguous and in order, with no
        // widening: the stored line is copied as it is.
        kept,
        // Some character survives: the text is re-read from `newRange`.
        changed,
        gone,
        unlocated,
    };
    Case kind = Case::unlocated;
    // For kept and changed lines: the line's stretch of the new text.
    CharacterRange newRange;
    bool operator==(const Fate&) const = default;
};

struct EditAlignment {
    IndexMap oldToNew;
    IndexMap newToOld;
    // The stretch of the new text that the edit replaced, when the editor's
    // range fitted the texts.
    std::optional<CharacterRange> editWindow;
};

// One entry per old boundary position, 0 to the old length inclusive.
struct BoundaryMaps {
    // The new position just after the last surviving old character before k.
    std::vector<qsizetype> forward;
    // The new position of the first surviving old character at or after k.
    std::vector<qsizetype> backward;
};

struct DerivedLines {
    QStringList lines;
    // Units whose lines were re-derived or that anchor typed text, in the
    // order met (repeats possible).
    QList<qsizetype> reDerived;
    qsizetype keptCount = 0;
    qsizetype typedCount = 0;
    qsizetype replacedCount = 0;
};

// Whether an inserted or deleted block may sit at old position p: after a
// sentence end (blanks allowed between), at the text's start, or outside
// every located line. `lineRanges` are the located, non-empty line ranges in
// line order.
bool isPatchBoundary(qsizetype position, const CharacterSequence& oldCharacters,
                     const QList<CharacterRange>& lineRanges);

// Aligns only the edited window when `editedRange` fits both texts (the text
// before it and after it unchanged), else the whole texts. None when the
// alignment gives up.
std::optional<EditAlignment> alignEditedCharacters(const CharacterSequence& oldCharacters,
                                                   const CharacterSequence& newCharacters,
                                                   const std::optional<CharacterRange>& editedRange,
                                                   const TextAlignment::BoundaryTest& boundary);

BoundaryMaps boundaryMaps(const IndexMap& oldToNew, qsizetype newLength);

// True when from equals to, or every old character of [from, to) survives at
// consecutive new positions.
bool isIntactRun(qsizetype from, qsizetype to, const IndexMap& oldToNew);

// A located range widens over letters typed directly against its first or
// last letter, unless punctuation stands against them.
Fate unitFate(const Unit& unit, const IndexMap& oldToNew, const IndexMap& newToOld, const std::vector<qsizetype>& forward,
              const std::vector<qsizetype>& backward, const CharacterSequence& newCharacters);

// Whether an unlocated stored line is kept: the text between its located
// neighbours is untouched, and at the texts' ends nothing but whitespace was
// added.
bool keepsUnlocatedLine(qsizetype unitIndex, const QList<Unit>& units, const CharacterSequence& oldCharacters,
                        const IndexMap& oldToNew, const CharacterSequence& newCharacters);

DerivedLines deriveTimelineLines(const QList<Unit>& units, const IndexMap& oldToNew, const IndexMap& newToOld,
                                 const std::vector<qsizetype>& forward, const std::vector<qsizetype>& backward,
                                 const CharacterSequence& newCharacters,
                                 const std::optional<CharacterRange>& editWindow,
                                 const CharacterSequence& oldCharacters);

} // namespace TimelinePatch
