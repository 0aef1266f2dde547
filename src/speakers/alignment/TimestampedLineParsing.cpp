#include "speakers/alignment/TimestampedLineParsing.h"

#include "text/TimestampedTranscriptLines.h"

// The one reader of the line format, so that speaker alignment sees exactly
// the lines the edit projection and the timeline patch see.
QList<TimedText> parseTimestampedLines(const QString& text) {
    const QList<TimestampedLineRecord> records = readTimestampedLines(text);
    QList<TimedText> lines;
    lines.reserve(records.size());
    for (const TimestampedLineRecord& record : records)
        lines.append(TimedText{record.text, record.start, record.end});
    return lines;
}
