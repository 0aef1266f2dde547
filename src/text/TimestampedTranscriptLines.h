#pragma once

#include "text/ProjectedSegment.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The line format of every stored timed transcript:
// "[HH:MM:SS.mmm --> HH:MM:SS.mmm] text", one line per piece of speech, lines
// separated by "\n" and the whole ended by one "\n". Times are whole
// milliseconds; hours take two digits or more. Pure functions, any thread.

// One line of a timed transcript as the reader found it.
struct TimestampedLineRecord {
    // The whole line as timedTranscriptLines cuts it, untouched unless it
    // holds a line break, which timedLineOnOneLine makes a blank.
    QString line;
    double start = 0;
    double end = 0;
    // The line's text trimmed of whitespace at both ends; never empty.
    QString text;
    // Where the untrimmed text stands in `line`, in code units.
    qsizetype textSliceStart = 0;
    qsizetype textSliceLength = 0;

    // The text exactly as captured; the part of the line before it is the
    // header (the bracketed times, the blanks after them and anything before
    // the opening bracket).
    QStringView textSlice() const { return QStringView(line).sliced(textSliceStart, textSliceLength); }
    QStringView header() const { return QStringView(line).first(textSliceStart); }

    bool operator==(const TimestampedLineRecord&) const = default;
};

// One time, "%02d:%02d:%02d.%03d" of hours, minutes, seconds and milliseconds;
// hours never wrap. Negative, non-finite and unrepresentably large values are
// written as zero.
QString formatLineTime(double seconds);

// The lines of the segments that have a range in the display text and whose
// text there is not blank; none when no segment gives a line.
std::optional<QString> formatTimestampedLines(const QString& displayText,
                                              const QList<TextAlignment::ProjectedSegment>& segments);

// The lines of a timed transcript as every reader takes them. A piece's
// words may hold line breaks of their own (a recogniser's output, an older
// or imported text, "xray\r\nyankee zulu"), so a line break, a line feed
// too, ends a line only where what follows it past any whitespace is the end
// of the text or a line that holds a line's times ("[HH:MM:SS.mmm -->
// HH:MM:SS.mmm]", hours of two digits or more, anywhere in it); every other
// break belongs to the line it stands in, and the words after it stay that
// line's. Each line is a slice of the text without the break that ends it
// (a CR and LF pair is one break), its own breaks kept as they stand; the
// words before the first timed line make a line without times.
QList<QStringView> timedTranscriptLines(QStringView text);

// Whether the text holds a line's times anywhere, as timedTranscriptLines
// finds them: of the lines it cuts, those that do are the timed lines; the
// others are the words before the first timed line and blank lines.
bool holdsLineTimes(QStringView text);

// A line of timedTranscriptLines on one line, as the writer puts every
// line's text: each run of whitespace that holds a line break made one
// blank, every other character as it stands.
QString timedLineOnOneLine(QStringView line);

// The records of every line that carries the two times and a text, in line
// order; other lines are dropped. The lines are those of
// timedTranscriptLines, each on one line: a record's `line` and `text` hold
// a blank for every line break inside the line.
QList<TimestampedLineRecord> readTimestampedLines(const QString& text);

// One line without line breaks read by the line pattern alone, as
// readTimestampedLines reads every line outside the shape the writer gives;
// on every such line the two readings agree. None when it is not a timed
// line.
std::optional<TimestampedLineRecord> readTimestampedLineByPattern(QStringView line);

// The number of user-perceived characters that are not whitespace (line
// breaks are whitespace).
qsizetype countNonWhitespaceCharacters(QStringView text);
