#include "meeting/RecoveredMeetingTranscript.h"

#include "library/record/CharacterClasses.h"
#include "text/ClockTimestamp.h"

#include <QStringList>

#include <algorithm>
#include <numeric>
#include <vector>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using Segment = RecoveredMeetingTranscript::Segment;

// A NaN start would break the ordering the sort relies on; it goes last.
double sortKey(double start) {
    return std::isnan(start) ? std::numeric_limits<double>::infinity() : start;
}

// The order is sorted, not the segments: moving them inside stable_sort's
// rotate trips GCC 12's -Wmaybe-uninitialized on std::optional<QString>
// (a false positive, fatal where warnings are errors).
QList<Segment> sortedByStart(const QList<Segment>& segments) {
    std::vector<qsizetype> order(static_cast<size_t>(segments.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&segments](qsizetype a, qsizetype b) {
        return sortKey(segments[a].startTime) < sortKey(segments[b].startTime);
    });
    QList<Segment> sorted;
    sorted.reserve(segments.size());
    for (const qsizetype index : order)
        sorted.append(segments[index]);
    return sorted;
}

bool isSpoken(const Segment& segment) {
    const QString trimmed = segment.text.trimmed();
    return !trimmed.isEmpty() && trimmed != u"(silence)"_s && containsAnyLetter(trimmed);
}

QString elapsedTime(double seconds) {
    // Whole seconds, truncated; a time that cannot be one reads as the start.
    const qint64 whole =
        std::isfinite(seconds) && seconds > 0 ? static_cast<qint64>(std::min(seconds, 1.0e12)) : 0;
    const qint64 hours = whole / 3600;
    const qint64 minutes = whole / 60 % 60;
    const qint64 rest = whole % 60;
    if (hours == 0)
        return u"%1:%2"_s.arg(minutes, 2, 10, QChar(u'0')).arg(rest, 2, 10, QChar(u'0'));
    return u"%1:%2:%3"_s.arg(hours).arg(minutes, 2, 10, QChar(u'0')).arg(rest, 2, 10, QChar(u'0'));
}

QString speakerName(const Segment& segment) {
    if (segment.speaker == Segment::Speaker::me)
        return u"Me"_s;
    if (segment.remoteName && !segment.remoteName->isEmpty())
        return *segment.remoteName;
    return u"Others"_s;
}

} // namespace

QList<Segment> RecoveredMeetingTranscript::spokenSegments() const {
    QList<Segment> spoken = sortedByStart(segments);
    spoken.removeIf([](const Segment& segment) { return !isSpoken(segment); });
    return spoken;
}

QString RecoveredMeetingTranscript::speakerAttributedText() const {
    QStringList lines;
    for (const Segment& segment : sortedByStart(segments))
        lines.append(u"[%1] %2: %3"_s.arg(elapsedTime(segment.startTime), speakerName(segment), segment.text));
    return lines.join(u'\n');
}

std::optional<RecoveredMeetingTranscript::NoteTexts> RecoveredMeetingTranscript::noteTexts(bool hasMicrophoneTrack) const {
    const QList<Segment> spoken = spokenSegments();
    if (spoken.isEmpty())
        return std::nullopt;
    QStringList timestamped;
    QStringList plain;
    for (const Segment& segment : spoken) {
        timestamped.append(u"[%1 --> %2]  %3"_s.arg(formatClockTimestamp(segment.startTime),
                                                     formatClockTimestamp(segment.endTime), segment.text));
        plain.append(segment.text);
    }
    NoteTexts texts;
    texts.displayText = hasMicrophoneTrack ? speakerAttributedText() : plain.join(u"\n\n"_s);
    texts.timestampedText = timestamped.join(u'\n');
    return texts;
}
