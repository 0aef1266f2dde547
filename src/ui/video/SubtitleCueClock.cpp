/*
 * Reduces a time to a whole count, of seconds or of milliseconds, and cuts that count into fields
 * by integer division. Both label forms share the code for the seconds part, so they switch to
 * hours at the same 3600.
 */
#include "SubtitleCueClock.h"

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Beyond any video; keeps the conversions to whole numbers defined.
constexpr double kLongestCueClockSeconds = 1e12;

// Truncates, so 59.9 gives 59 and the short label does not show a second before it is reached.
qint64 wholeCueSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    return qint64(std::trunc(std::min(seconds, kLongestCueClockSeconds)));
}

QString cueClockOfWholeSeconds(qint64 whole) {
    const qint64 hours = whole / 3600;
    const qint64 minutes = (whole % 3600) / 60;
    const qint64 secondsOfMinute = whole % 60;
    if (whole >= 3600) {
        return u"%1:%2:%3"_s.arg(hours).arg(minutes, 2, 10, QChar(u'0')).arg(secondsOfMinute, 2, 10, QChar(u'0'));
    }
    return u"%1:%2"_s.arg(minutes).arg(secondsOfMinute, 2, 10, QChar(u'0'));
}

}  // namespace

QString formatCueClock(double seconds) { return cueClockOfWholeSeconds(wholeCueSeconds(seconds)); }

// The total is rounded before it is split, so the remainder stays within 0 to 999 and the fraction
// cannot read 1000.
QString formatCueClockWithMillis(double seconds) {
    qint64 millis = 0;
    if (std::isfinite(seconds) && seconds > 0) {
        // std::round rounds halves away from zero.
        millis = qint64(std::round(std::min(seconds, kLongestCueClockSeconds) * 1000.0));
    }
    return cueClockOfWholeSeconds(millis / 1000) + u".%1"_s.arg(millis % 1000, 3, 10, QChar(u'0'));
}

QString subtitleCueTimeLabel(double startTime, double endTime, bool isEditing) {
    if (!isEditing) return formatCueClock(startTime);
    return formatCueClockWithMillis(startTime) + u" \u2192 "_s + formatCueClockWithMillis(endTime);
}
