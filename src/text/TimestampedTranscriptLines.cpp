#include "text/TimestampedTranscriptLines.h"

#include "core/GraphemeClusters.h"
#include "text/IcuRegex.h"
#include "text/TextCharacters.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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

double timeFromGroups(QStringView line, const IcuRegex::Match& match, int first) {
    const auto group = [&](int index) {
        const auto [start, length] = match.groups.at(index);
        return start < 0 ? 0.0 : decimalValue(line.sliced(start, length));
    };
    return group(first) * 3600 + group(first + 1) * 60 + group(first + 2) + group(first + 3) / 1000;
}

} // namespace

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
        line.append(text);
        lines.append(std::move(line));
    }
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(u'\n') + u'\n';
}

QList<TimestampedLineRecord> readTimestampedLines(const QString& text) {
    const std::optional<IcuRegex>& pattern = linePattern();
    if (!pattern)
        return {};
    QList<TimestampedLineRecord> records;
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        const QList<IcuRegex::Match> found = pattern->matches(line);
        if (found.isEmpty())
            continue;
        const IcuRegex::Match& match = found.first();
        const auto [sliceStart, sliceLength] = match.groups.at(8);
        if (sliceStart < 0)
            continue;
        const QStringView slice = line.sliced(sliceStart, sliceLength);
        const QStringView trimmed = trimmedWhitespace(slice);
        if (trimmed.isEmpty())
            continue;
        TimestampedLineRecord record;
        record.line = line.toString();
        record.start = timeFromGroups(line, match, 0);
        record.end = timeFromGroups(line, match, 4);
        record.text = trimmed.toString();
        record.textSliceStart = sliceStart;
        record.textSliceLength = sliceLength;
        records.append(std::move(record));
    }
    return records;
}

qsizetype countNonWhitespaceCharacters(QStringView text) {
    if (text.isEmpty())
        return 0;
    qsizetype count = 0;
    for (const QStringView character : graphemeClusters(text))
        count += isWhitespaceCharacter(character) ? 0 : 1;
    return count;
}
