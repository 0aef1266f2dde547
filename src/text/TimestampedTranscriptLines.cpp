#include "text/TimestampedTranscriptLines.h"

#include "core/GraphemeClusters.h"
#include "text/IcuRegex.h"
#include "text/TextCharacters.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

// Hours take two digits or more: the writer prints 100 hours and more with
// three, and a reader of two digits only would drop those lines at the next
// read or edit.
constexpr QStringView kLinePattern =
    u"\\[(\\d{2,}):(\\d{2}):(\\d{2})\\.(\\d{3}) --> (\\d{2,}):(\\d{2}):(\\d{2})\\.(\\d{3})\\]\\s*(.*)";

const std::optional<IcuRegex>& linePattern() {
    static const std::optional<IcuRegex> pattern = IcuRegex::compile(kLinePattern);
    return pattern;
}

// A capture of ICU's \d may hold digits of other scripts; only ASCII digits
// that fit a 64-bit count are read, anything else counts 0.
double decimalValue(QStringView digits) {
    std::int64_t value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return static_cast<double>(value);
}

// Where a line's parts stand, in code units: the eight time fields in line
// order (start -1 for one that took no part) and the untrimmed text.
struct LineFields {
    std::array<std::pair<qsizetype, qsizetype>, 8> times;
    qsizetype sliceStart = 0;
    qsizetype sliceLength = 0;
};

std::optional<LineFields> patternFields(QStringView line, const IcuRegex& pattern) {
    const QList<IcuRegex::Match> found = pattern.matches(line);
    if (found.isEmpty())
        return std::nullopt;
    const IcuRegex::Match& match = found.first();
    LineFields fields;
    for (std::size_t i = 0; i < fields.times.size(); ++i)
        fields.times[i] = match.groups.at(static_cast<qsizetype>(i));
    std::tie(fields.sliceStart, fields.sliceLength) = match.groups.at(8);
    if (fields.sliceStart < 0)
        return std::nullopt;
    return fields;
}

// The fields of a line in the shape the writer gives it, read without the
// pattern: the bracket first, its digits ASCII, and after it a text with no
// whitespace but U+0020 and no control, line-break or lone surrogate code
// unit. On such a line the pattern matches at the bracket, takes each field
// whole (what follows a field is never a digit), its blanks are the run of
// U+0020 after the bracket and its text runs to the end of the line. None
// for any other line, which the pattern reads.
std::optional<LineFields> plainLineFields(QStringView line) {
    const qsizetype size = line.size();
    qsizetype at = 0;
    const auto takes = [&](char16_t unit) {
        if (at >= size || line[at] != unit)
            return false;
        ++at;
        return true;
    };
    const auto isDigitAt = [&](qsizetype i) { return i < size && line[i] >= u'0' && line[i] <= u'9'; };
    // A run of at least `fewest` digits, exactly `fewest` unless `orMore`.
    const auto digits = [&](qsizetype fewest, bool orMore, std::pair<qsizetype, qsizetype>& field) {
        const qsizetype from = at;
        while (isDigitAt(at) && (orMore || at - from < fewest))
            ++at;
        field = {from, at - from};
        return at - from >= fewest;
    };
    LineFields fields;
    if (!takes(u'['))
        return std::nullopt;
    for (std::size_t time = 0; time < 2; ++time) {
        auto& times = fields.times;
        const std::size_t first = time * 4;
        if (!digits(2, true, times[first]) || !takes(u':') || !digits(2, false, times[first + 1]) || !takes(u':') ||
            !digits(2, false, times[first + 2]) || !takes(u'.') || !digits(3, false, times[first + 3]))
            return std::nullopt;
        if (time == 0 && !(takes(u' ') && takes(u'-') && takes(u'-') && takes(u'>') && takes(u' ')))
            return std::nullopt;
    }
    if (!takes(u']'))
        return std::nullopt;
    while (at < size && line[at] == u' ')
        ++at;
    fields.sliceStart = at;
    fields.sliceLength = size - at;
    for (qsizetype i = at; i < size; ++i) {
        const char16_t unit = line[i].unicode();
        if (unit >= 0x20 && unit < 0x7F)
            continue;
        if (unit < 0xA0)
            return std::nullopt;
        if (QChar::isHighSurrogate(unit) && i + 1 < size && line[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(unit) || isWhitespaceScalar(unit))
            return std::nullopt;
    }
    return fields;
}

// Whether the text starts with a line's times, "[HH:MM:SS.mmm -->
// HH:MM:SS.mmm]", hours of two digits or more, digits of any script as the
// line pattern's \d takes them.
bool startsWithLineTimes(QStringView text) {
    qsizetype at = 0;
    const auto takes = [&](char16_t unit) {
        if (at >= text.size() || text[at] != unit)
            return false;
        ++at;
        return true;
    };
    const auto digits = [&](qsizetype fewest, bool orMore) {
        const qsizetype from = at;
        while (at < text.size() && text[at].isDigit() && (orMore || at - from < fewest))
            ++at;
        return at - from >= fewest;
    };
    const auto time = [&] {
        return digits(2, true) && takes(u':') && digits(2, false) && takes(u':') && digits(2, false) &&
               takes(u'.') && digits(3, false);
    };
    return takes(u'[') && time() && takes(u' ') && takes(u'-') && takes(u'-') && takes(u'>') && takes(u' ') &&
           time() && takes(u']');
}

bool isWhitespaceUnit(char16_t unit) {
    // Every line break and blank is a whitespace scalar in the Basic Multilingual Plane.
    return !QChar::isSurrogate(unit) && isWhitespaceScalar(unit);
}

double timeFromFields(QStringView line, const LineFields& fields, std::size_t first) {
    const auto field = [&](std::size_t index) {
        const auto [start, length] = fields.times[index];
        return start < 0 ? 0.0 : decimalValue(line.sliced(start, length));
    };
    return field(first) * 3600 + field(first + 1) * 60 + field(first + 2) + field(first + 3) / 1000;
}

std::optional<TimestampedLineRecord> recordOf(QStringView line, const LineFields& fields) {
    const QStringView trimmed = trimmedWhitespace(line.sliced(fields.sliceStart, fields.sliceLength));
    if (trimmed.isEmpty())
        return std::nullopt;
    TimestampedLineRecord record;
    record.line = line.toString();
    record.start = timeFromFields(line, fields, 0);
    record.end = timeFromFields(line, fields, 4);
    record.text = trimmed.toString();
    record.textSliceStart = fields.sliceStart;
    record.textSliceLength = fields.sliceLength;
    return record;
}

// The text with every run of whitespace that holds a line break made one
// space: a break inside a line would end it there, and the words after it
// would be lost to every reader of the lines and to the subtitles made from
// them. Runs without a break stay as they are.
void appendOnOneLine(QString& line, QStringView text) {
    qsizetype runStart = -1;
    bool runBreaks = false;
    const auto endRun = [&](qsizetype runEnd) {
        if (runBreaks)
            line.append(u' ');
        else
            line.append(text.sliced(runStart, runEnd - runStart));
        runStart = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (isWhitespaceUnit(unit)) {
            if (runStart < 0) {
                runStart = i;
                runBreaks = false;
            }
            runBreaks = runBreaks || isLineBreak(unit);
            continue;
        }
        if (runStart >= 0)
            endRun(i);
        line.append(text[i]);
    }
    if (runStart >= 0)
        endRun(text.size());
}

} // namespace

// The line pattern is not anchored, so a piece that holds the times is a
// timed line of its own whatever stands before the bracket. The times hold
// no line break, so a text with breaks is judged as its pieces are.
bool holdsLineTimes(QStringView text) {
    for (qsizetype at = text.indexOf(u'['); at >= 0; at = text.indexOf(u'[', at + 1)) {
        if (startsWithLineTimes(text.sliced(at)))
            return true;
    }
    return false;
}

QString formatLineTime(double seconds) {
    const double value = std::isnan(seconds) || seconds < 0 ? 0.0 : seconds;
    // std::round rounds halves away from zero; 2^63 is exactly representable,
    // so the comparison keeps the conversion defined.
    const double scaled = std::round(value * 1000.0);
    const std::int64_t count = std::isfinite(scaled) && scaled < 9223372036854775808.0
                                   ? static_cast<std::int64_t>(scaled)
                                   : 0;
    const auto hours = static_cast<long long>(count / 3600000);
    const auto minutes = static_cast<long long>((count % 3600000) / 60000);
    const auto wholeSeconds = static_cast<long long>((count % 60000) / 1000);
    const auto milliseconds = static_cast<long long>(count % 1000);
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", hours, minutes, wholeSeconds, milliseconds);
}

std::optional<QString> formatTimestampedLines(const QString& displayText,
                                              const QList<TextAlignment::ProjectedSegment>& segments) {
    std::optional<QList<qsizetype>> boundaries;
    QStringList lines;
    for (const TextAlignment::ProjectedSegment& segment : segments) {
        if (!segment.displayRange)
            continue;
        if (!boundaries)
            boundaries = graphemeClusterBoundaries(displayText);
        const qsizetype characters = boundaries->size() - 1;
        const qsizetype start = std::clamp<qsizetype>(segment.displayRange->start, 0, characters);
        const qsizetype end = std::clamp<qsizetype>(segment.displayRange->end, start, characters);
        const qsizetype from = boundaries->at(start);
        const QStringView text = trimmedWhitespace(QStringView(displayText).sliced(from, boundaries->at(end) - from));
        if (text.isEmpty())
            continue;
        QString line = u'[' + formatLineTime(segment.startTime) + u" --> "_s + formatLineTime(segment.endTime) + u"] "_s;
        appendOnOneLine(line, text);
        lines.append(std::move(line));
    }
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(u'\n') + u'\n';
}

QList<QStringView> timedTranscriptLines(QStringView text) {
    QList<QStringView> lines;
    qsizetype lineStart = 0;
    // A run of whitespace is judged once, by what follows it: every line
    // break in it ends a line, or none does.
    qsizetype runEnd = -1;
    bool runEndsLine = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i].unicode()))
            continue;
        if (i >= runEnd) {
            runEnd = i + 1;
            while (runEnd < text.size() && isWhitespaceUnit(text[runEnd].unicode()))
                ++runEnd;
            qsizetype nextEnd = runEnd;
            while (nextEnd < text.size() && !isLineBreak(text[nextEnd].unicode()))
                ++nextEnd;
            runEndsLine = runEnd == text.size() || holdsLineTimes(text.sliced(runEnd, nextEnd - runEnd));
        }
        if (!runEndsLine)
            continue;
        lines.append(text.sliced(lineStart, i - lineStart));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        lineStart = i + 1;
    }
    lines.append(text.sliced(lineStart));
    return lines;
}

QString timedLineOnOneLine(QStringView line) {
    QString oneLine;
    oneLine.reserve(line.size());
    appendOnOneLine(oneLine, line);
    return oneLine;
}

QList<TimestampedLineRecord> readTimestampedLines(const QString& text) {
    const std::optional<IcuRegex>& pattern = linePattern();
    if (!pattern)
        return {};
    QList<TimestampedLineRecord> records;
    for (QStringView whole : timedTranscriptLines(text)) {
        // A matcher per line costs more than the rest of the reading: only
        // lines outside the writer's own shape go to the pattern. A line
        // with a break inside is never in that shape.
        std::optional<LineFields> fields = plainLineFields(whole);
        std::optional<TimestampedLineRecord> record;
        if (fields) {
            record = recordOf(whole, *fields);
        } else {
            const QString line = timedLineOnOneLine(whole);
            fields = patternFields(line, *pattern);
            if (fields)
                record = recordOf(line, *fields);
        }
        if (record)
            records.append(std::move(*record));
    }
    return records;
}

std::optional<TimestampedLineRecord> readTimestampedLineByPattern(QStringView line) {
    const std::optional<IcuRegex>& pattern = linePattern();
    if (!pattern)
        return std::nullopt;
    const std::optional<LineFields> fields = patternFields(line, *pattern);
    return fields ? recordOf(line, *fields) : std::nullopt;
}

qsizetype countNonWhitespaceCharacters(QStringView text) {
    if (text.isEmpty())
        return 0;
    qsizetype count = 0;
    for (const QStringView character : graphemeClusters(text))
        count += isWhitespaceCharacter(character) ? 0 : 1;
    return count;
}
