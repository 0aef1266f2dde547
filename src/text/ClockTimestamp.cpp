/*
 * Rounds the time once to whole milliseconds and takes all four fields from that single integer.
 */
#include "text/ClockTimestamp.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Far beyond any recording, and small enough that the milliseconds fit.
constexpr double kLargestSeconds = 1.0e12;

} // namespace

QString formatClockTimestamp(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // Rounding before the split lets carries through: 59.9996 becomes 60000 ms and prints as
    // "00:01:00.000", not as 59 seconds with 1000 milliseconds.
    const qint64 total = std::llround(std::min(seconds, kLargestSeconds) * 1000.0);
    const qint64 hours = total / 3'600'000;
    const qint64 minutes = total / 60'000 % 60;
    const qint64 wholeSeconds = total / 1000 % 60;
    const qint64 milliseconds = total % 1000;
    return u"%1:%2:%3.%4"_s.arg(hours, 2, 10, QChar(u'0'))
        .arg(minutes, 2, 10, QChar(u'0'))
        .arg(wholeSeconds, 2, 10, QChar(u'0'))
        .arg(milliseconds, 3, 10, QChar(u'0'));
}
