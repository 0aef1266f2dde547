/*
 * Splits a time into whole seconds and leftover milliseconds, then prints the seconds as minutes
 * and a remainder.
 */
#include "ui/players/MinuteClockFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

QString formatMinuteClockWithMillis(double seconds) {
    if (!std::isfinite(seconds))
        return QStringLiteral("-:--.---");
    // 2^63 is exactly representable; anything at or past it would overflow
    // the conversion.
    constexpr double kBound = 9'223'372'036'854'775'808.0;
    std::int64_t whole = 0;
    std::int64_t milliseconds = 0;
    if (seconds >= kBound) {
        whole = std::numeric_limits<std::int64_t>::max();
    } else if (seconds < -kBound) {
        // Exactly -2^63 still fits and takes the ordinary path, hence the strict comparison above.
        // At either bound the milliseconds stay 0.
        whole = std::numeric_limits<std::int64_t>::min();
    } else {
        whole = static_cast<std::int64_t>(std::trunc(seconds));
        // For 83.25 the whole part is 83 and the rest 0.25 × 1000 = 250, printed as 1:23.250.
        milliseconds = static_cast<std::int64_t>(std::trunc((seconds - double(whole)) * 1000.0));
    }
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60), static_cast<long long>(milliseconds));
    return QString::fromLatin1(text);
}
