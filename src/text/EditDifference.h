#pragma once

#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

// The difference searches under the text alignment, on sequences of integer
// codes (one per character or per word token; equal codes are equal items).

// The minimal edit script (removals and insertions) that turns `older` into
// `newer`, by Myers' greedy forward search. Ties go as the forward search
// takes them: a diagonal continues from the one above (an insertion) only
// when that one reaches strictly further, and the script is read back from
// the end by the same rule.
struct EditScript {
    // One flag per item of `older`, set for a removed item.
    std::vector<char> removed;
    // One flag per item of `newer`, set for an inserted item.
    std::vector<char> inserted;
    qsizetype edits = 0;
};

enum class DifferenceItems { characters, tokens };

EditScript editDifference(std::span<const int> older, std::span<const int> newer, DifferenceItems items);

// Whether at most min(x + y items, limit) removals and insertions turn `x`
// into `y`; the search stops past that bound, holding 2 * bound + 3 integers.
bool fitsEditBudget(std::span<const int> x, std::span<const int> y, qsizetype limit);

// The first offset at or after `from` where `needle` occurs in `haystack`,
// found in linear time.
std::optional<qsizetype> firstOccurrence(std::span<const int> haystack, std::span<const int> needle,
                                         qsizetype from = 0);

// Work done by the searches above on the calling thread since the last
// reset. They are the only parts of the alignment whose cost grows faster
// than the texts, so these show that each alignment stays within its limits.
struct DifferenceWork {
    // The longest sequence (of either side) given to a character difference.
    qsizetype longestCharacterStretch = 0;
    // The most edits a character difference found.
    qsizetype mostCharacterEdits = 0;
    // The most edits a token difference found.
    qsizetype mostTokenEdits = 0;
    // The furthest edit count an edit-budget test went to.
    qsizetype furthestBudgetSearch = 0;
    // Positions the searches visited: diagonals tried plus steps along
    // matching items.
    qint64 searchSteps = 0;
    // The most integers one search held at once.
    qint64 largestSearchMemory = 0;
};
DifferenceWork differenceWork();
void resetDifferenceWork();
