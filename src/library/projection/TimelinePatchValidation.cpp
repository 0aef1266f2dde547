/*
 * Checks a patched timeline against the records it replaces and returns a short reason when it
 * must be discarded, or nothing when it passes. Records equal at both ends are set aside, and the
 * checks work on the middle that is left. They run in order: line length, then whether the lines
 * lost and gained the same letters as the text, then whether lines away from the change survived,
 * and last whether more lines vanished than the change touched. Letters are compared as integer
 * codes, so punctuation, blanks and case do not count.
 */
#include "library/projection/TimelinePatchValidation.h"

#include "core/GraphemeClusters.h"
#include "core/Redaction.h"
#include "library/projection/GapTextLines.h"
#include "text/EditDifference.h"
#include "text/TextAlignment.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace TimelinePatch {
namespace {

constexpr double kTimeTolerance = 0.0006;

// Times 0.0005 apart count as the same, times 0.001 apart do not.
bool sameTime(double a, double b) {
    return std::abs(a - b) < kTimeTolerance;
}

// Gives every case-folded letter or number a code, as the alignment compares
// them: equal folded characters, canonically equivalent forms included, get
// equal codes.
class LetterCodes {
public:
    // The character's code, or none when it is neither letter nor number.
    std::optional<int> code(QStringView character) {
        if (!TextAlignment::isLetterOrNumber(character))
            return std::nullopt;
        return m_codes.foldedCode(character);
    }

    // A template because it reads both character sequences and plain cluster lists. Characters
    // that are neither letters nor numbers are skipped, so positions in `letters` are not
    // character positions.
    template <typename Characters>
    void append(const Characters& characters, qsizetype from, qsizetype to, std::vector<int>& letters) {
        for (qsizetype i = from; i < to; ++i) {
            if (const std::optional<int> c = code(characters[i]))
                letters.push_back(*c);
        }
    }

private:
    TextAlignment::CharacterCodes m_codes;
};

// The letters of consecutive lines, one after the other, with where each
// line's letters begin and end.
struct LineLetters {
    std::vector<int> letters;
    std::vector<std::pair<qsizetype, qsizetype>> spans;

    // The span points into `letters` and is valid only while that vector is unchanged.
    std::span<const int> of(std::size_t line) const {
        const auto [from, to] = spans[line];
        return std::span<const int>(letters).subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }
};

// Each record gets a span, an empty one when it has no letters, so span k always belongs to record
// k.
LineLetters lineLetters(std::span<const TimestampedLineRecord> records, LetterCodes& codes) {
    LineLetters result;
    result.spans.reserve(records.size());
    for (const TimestampedLineRecord& record : records) {
        const auto from = static_cast<qsizetype>(result.letters.size());
        const QList<QStringView> characters = graphemeClusters(record.text);
        codes.append(characters, 0, characters.size(), result.letters);
        result.spans.emplace_back(from, static_cast<qsizetype>(result.letters.size()));
    }
    return result;
}

} // namespace

// Strips the common start, then the common end. The suffix is limited to what the prefix left of
// the shorter side, so no element is counted twice: for 1 2 2 3 against 1 2 3 the prefix is 2 and
// the suffix 1, leaving 2 on one side and nothing on the other.
MiddleDifference middleDifference(std::span<const int> a, std::span<const int> b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    return {std::vector<int>(a.begin() + static_cast<std::ptrdiff_t>(prefix), a.end() - static_cast<std::ptrdiff_t>(suffix)),
            std::vector<int>(b.begin() + static_cast<std::ptrdiff_t>(prefix), b.end() - static_cast<std::ptrdiff_t>(suffix)),
            static_cast<qsizetype>(prefix)};
}

// In repeated stretches the same change can be cut out at different places, and the pieces are
// then rotations of each other: 1 2 3 and 2 3 1 match because 1 2 3 1 2 3 contains 2 3 1. Two
// empty changes are equal, and a single letter has no other rotation.
bool sameChange(std::span<const int> x, std::span<const int> y) {
    if (x.size() != y.size())
        return false;
    if (std::equal(x.begin(), x.end(), y.begin()))
        return true;
    if (x.size() < 2)
        return false;
    // Every rotation of x is a window of x written twice; searching it is
    // linear where trying each rotation would be quadratic.
    std::vector<int> doubled(x.begin(), x.end());
    doubled.insert(doubled.end(), x.begin(), x.end());
    return firstOccurrence(doubled, y).has_value();
}

std::optional<QString> validateTimelinePatch(const QList<TimestampedLineRecord>& newRecords,
                                             const QList<TimestampedLineRecord>& oldRecords,
                                             const CharacterSequence& oldCharacters,
                                             const CharacterSequence& newCharacters) {
    // Changed lines: what lies between the records equal at both ends.
    const qsizetype shorterList = std::min(oldRecords.size(), newRecords.size());
    qsizetype equalFirst = 0;
    while (equalFirst < shorterList && oldRecords[equalFirst].line == newRecords[equalFirst].line)
        ++equalFirst;
    qsizetype equalLast = 0;
    // Stopping short of the lines already matched from the front keeps the two ends from
    // overlapping when identical lines repeat.
    while (equalLast < shorterList - equalFirst &&
           oldRecords[oldRecords.size() - 1 - equalLast].line == newRecords[newRecords.size() - 1 - equalLast].line)
        ++equalLast;
    const std::span<const TimestampedLineRecord> oldMiddle(oldRecords.cbegin() + equalFirst,
                                                            oldRecords.cend() - equalLast);
    const std::span<const TimestampedLineRecord> newMiddle(newRecords.cbegin() + equalFirst,
                                                            newRecords.cend() - equalLast);

    // Lines that merely meet do not overlap: an old line from 10 to 12 and a new one from 12 to 14
    // fail the first comparison.
    const auto overlaps = [](const TimestampedLineRecord& oldLine, const TimestampedLineRecord& newLine) {
        return newLine.start < oldLine.end - kTimeTolerance && oldLine.start + kTimeTolerance < newLine.end;
    };
    // True when each changed old line still has a new line over its time; also true when there are
    // no changed old lines.
    const bool covered = std::all_of(oldMiddle.begin(), oldMiddle.end(), [&](const TimestampedLineRecord& oldLine) {
        return std::any_of(newMiddle.begin(), newMiddle.end(), [&](const TimestampedLineRecord& newLine) {
            return (sameTime(newLine.start, oldLine.start) && sameTime(newLine.end, oldLine.end)) ||
                   overlaps(oldLine, newLine);
        });
    });

    // The length check is skipped when exactly one old line changed. Otherwise a new line over the
    // limit needs an old line that encloses its times and is shorter by no more than the limit.
    // That old line must itself be over the limit, or all changed old lines must be covered. With
    // a limit of L, an old line of L + 5 characters can come back with up to 2L + 5.
    if (oldMiddle.size() != 1) {
        std::vector<qsizetype> oldLengths;
        for (const TimestampedLineRecord& newLine : newMiddle) {
            const qsizetype newLength = userPerceivedCharacterCount(newLine.text);
            if (newLength <= kCueCharacterLimit)
                continue;
            // Old lengths are counted only once a new line exceeds the limit.
            if (oldLengths.empty()) {
                for (const TimestampedLineRecord& oldLine : oldMiddle)
                    oldLengths.push_back(userPerceivedCharacterCount(oldLine.text));
            }
            bool accounted = false;
            for (std::size_t k = 0; k < oldMiddle.size() && !accounted; ++k) {
                const TimestampedLineRecord& oldLine = oldMiddle[k];
                accounted = oldLine.start <= newLine.start + kTimeTolerance &&
                            newLine.end <= oldLine.end + kTimeTolerance &&
                            newLength - oldLengths[k] <= kCueCharacterLimit &&
                            (oldLengths[k] > kCueCharacterLimit || covered);
            }
            if (!accounted)
                return u"cue limit"_s;
        }
    }

    // One instance codes both the texts and the lines, so that their codes can be compared.
    LetterCodes codes;
    const qsizetype shorterText = std::min(oldCharacters.size(), newCharacters.size());
    qsizetype samePrefix = 0;
    // Cutting exactly equal characters from both ends first leaves only the stretch around the
    // edit to be coded.
    while (samePrefix < shorterText && oldCharacters[samePrefix] == newCharacters[samePrefix])
        ++samePrefix;
    qsizetype sameSuffix = 0;
    while (sameSuffix < shorterText - samePrefix &&
           oldCharacters[oldCharacters.size() - 1 - sameSuffix] == newCharacters[newCharacters.size() - 1 - sameSuffix])
        ++sameSuffix;
    std::vector<int> oldRest;
    codes.append(oldCharacters, samePrefix, oldCharacters.size() - sameSuffix, oldRest);
    std::vector<int> newRest;
    codes.append(newCharacters, samePrefix, newCharacters.size() - sameSuffix, newRest);
    const MiddleDifference textChange = middleDifference(oldRest, newRest);

    const LineLetters oldLines = lineLetters(oldMiddle, codes);
    const LineLetters newLines = lineLetters(newMiddle, codes);
    const MiddleDifference lineChange = middleDifference(oldLines.letters, newLines.letters);
    // The letters lost and the letters gained must each agree between the lines and the text.
    // Rotations are accepted because the two differences were trimmed from different starting
    // points.
    if (!sameChange(lineChange.restOfA, textChange.restOfA) || !sameChange(lineChange.restOfB, textChange.restOfB))
        return u"text"_s;

    // Where the change sits in the old lines' letters. A deletion inside a
    // repeated stretch could equally sit further left: all of it counts.
    const auto lost = static_cast<qsizetype>(lineChange.restOfA.size());
    qsizetype windowStart = lineChange.prefixLength;
    const qsizetype windowEnd = lineChange.prefixLength + lost;
    // Taking one 8 from 7 8 8 8 9 is first placed at index 3; stepping left while the letters
    // repeat moves the start to 1, so the window becomes 1 to 4.
    if (lineChange.restOfB.empty() && lost > 0) {
        const std::vector<int>& letters = oldLines.letters;
        while (windowStart > 0 && letters[static_cast<std::size_t>(windowStart - 1)] ==
                                      letters[static_cast<std::size_t>(windowStart - 1 + lost)])
            --windowStart;
    }

    QSet<QString> newLineStrings;
    for (const TimestampedLineRecord& newLine : newMiddle)
        newLineStrings.insert(newLine.line);
    for (std::size_t k = 0; k < oldMiddle.size(); ++k) {
        const auto [from, to] = oldLines.spans[k];
        // A line that only touches the window is skipped too, since text may have been added at
        // its edge. With a window from 20 to 25, a line with letters 12 to 20 is exempt and one
        // with 10 to 19 is checked.
        if (!(to < windowStart || from > windowEnd))
            continue;
        const TimestampedLineRecord& oldLine = oldMiddle[k];
        if (newLineStrings.contains(oldLine.line))
            continue;
        const std::span<const int> letters = oldLines.of(k);
        bool reappears = false;
        for (std::size_t n = 0; n < newMiddle.size() && !reappears; ++n) {
            const std::span<const int> newLetters = newLines.of(n);
            // Same times and same letters are enough, so punctuation and spacing may differ. A
            // line without letters can pass only through the exact string match above.
            reappears = sameTime(newMiddle[n].start, oldLine.start) && sameTime(newMiddle[n].end, oldLine.end) &&
                        !letters.empty() && std::equal(letters.begin(), letters.end(), newLetters.begin(), newLetters.end());
        }
        if (!reappears)
            return u"untouched line"_s;
    }

    qsizetype touched = 0;
    for (const auto& [from, to] : oldLines.spans) {
        // The second condition adds lines without letters that sit on the window's edge, which the
        // strict overlap misses.
        if ((from < windowEnd && to > windowStart) || (from >= windowStart && to <= windowEnd))
            ++touched;
    }
    // Going from 6 changed lines to 4 needs at least 2 touched ones. The sizes are cast to signed
    // because the difference is negative when lines were added.
    if (touched < static_cast<qsizetype>(oldMiddle.size()) - static_cast<qsizetype>(newMiddle.size()))
        return u"lines dropped"_s;
    return std::nullopt;
}

} // namespace TimelinePatch
