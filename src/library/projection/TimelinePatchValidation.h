#pragma once

#include "library/projection/CharacterSequence.h"
#include "text/TimestampedTranscriptLines.h"

#include <QList>
#include <QString>

#include <optional>
#include <span>
#include <vector>

// The check a local timeline patch passes before it is stored: the lines
// must change as the text changed, and nothing outside the edit may be lost.
// Characters are user-perceived characters. Pure functions, any thread.
namespace TimelinePatch {

struct MiddleDifference {
    std::vector<int> restOfA;
    std::vector<int> restOfB;
    qsizetype prefixLength = 0;
    bool operator==(const MiddleDifference&) const = default;
};

// What remains of two sequences without their longest common prefix and
// then their longest common suffix (which never overlaps the prefix).
MiddleDifference middleDifference(std::span<const int> a, std::span<const int> b);

// Whether y equals x or one of its rotations: the same change placed
// elsewhere within a repeated stretch.
bool sameChange(std::span<const int> x, std::span<const int> y);

// None when the patch is sound, else the reason: "cue limit", "text",
// "untouched line" or "lines dropped".
std::optional<QString> validateTimelinePatch(const QList<TimestampedLineRecord>& newRecords,
                                             const QList<TimestampedLineRecord>& oldRecords,
                                             const CharacterSequence& oldCharacters,
                                             const CharacterSequence& newCharacters);

} // namespace TimelinePatch
