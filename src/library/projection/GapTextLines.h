#pragma once

#include "library/projection/CharacterSequence.h"
#include "text/CharacterRange.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// The timed lines written for text that lies between the stretches given to
// stored lines while the local timeline patch derives a timeline (a gap):
// text that replaced removed lines takes over their times, text typed next
// to a line gets a short estimated span beside it. Texts are arrays of
// user-perceived characters; positions index them, ranges are half-open.
// Pure functions, any thread.
namespace TimelinePatch {

// For each character of one text the index of its counterpart in the other,
// or none.
using IndexMap = std::vector<std::optional<qsizetype>>;

// Longest text of one written line, in characters; the validation of a patch
// holds changed lines to the same limit.
constexpr qsizetype kCueCharacterLimit = 200;

struct LineTimes {
    double start = 0;
    double end = 0;
    bool operator==(const LineTimes&) const = default;
};

// A stored line that the edit removed: its header as stored (the bracketed
// times and the blanks after them) and its times.
struct RemovedLine {
    QString prefix;
    double start = 0;
    double end = 0;
    bool operator==(const RemovedLine&) const = default;
};

struct TimedChunk {
    QString text;
    double start = 0;
    double end = 0;
    bool operator==(const TimedChunk&) const = default;
};

struct GapResult {
    enum class Kind { nothingWritten, typedText, replacedLines };
    enum class Anchor { previousLine, nextLine };

    QStringList lines;
    Kind kind = Kind::nothingWritten;
    // Meaningful for typed text only.
    Anchor anchor = Anchor::previousLine;
    qsizetype chunkCount = 0;
};

// "[start --> end] ", the header of a line written here.
QString timedLineHeader(double start, double end);

// The characters [from, to) as one string.
QString joinedCharacters(const CharacterSequence& characters, qsizetype from, qsizetype to);

// The text cut at every line-break scalar, each piece trimmed of whitespace,
// the empty pieces dropped and the rest joined with single blanks: one line's
// text never holds a break.
QString collapseLines(QStringView text);

// Pieces of at most 200 characters, each cut after the last sentence mark or
// else the last blank among its final 50 characters, trimmed of blanks.
QStringList splitIntoCueChunks(QStringView text);

// The span [from, to] (either order) shared out in proportion to the chunks'
// lengths; a span of no length gets 0.06 s a character, at least 0.5 s a
// chunk.
QList<TimedChunk> distributeChunkTimes(const QStringList& chunks, double from, double to);

// The lines for the gap [cursor, u) of the new text. `newToOld` marks the new
// characters that were typed (no counterpart); `previousLine` is the line
// behind the last line written for a kept or changed stored line,
// `nextLine` the stored line derived next (none for the final gap).
GapResult writeGapText(const CharacterSequence& newCharacters, const IndexMap& newToOld, qsizetype cursor, qsizetype u,
                       const QList<RemovedLine>& removedLines, const std::optional<LineTimes>& previousLine,
                       const std::optional<LineTimes>& nextLine, const std::optional<CharacterRange>& editWindow,
                       bool final);

} // namespace TimelinePatch
