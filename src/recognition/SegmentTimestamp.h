#pragma once

#include <QString>

#include <cmath>

// The clock text of a timed transcript line: "%02d:%02d:%02d.%03d" of hours,
// minutes, seconds and milliseconds, from the time in whole milliseconds
// truncated toward zero (61.2345 s reads "00:01:01.234"); hours grow past two
// digits. A negative or non-finite time reads as zero. Pure; any thread.
inline QString formatSegmentTimestamp(double seconds) {
    // Far beyond any recording, and small enough that the milliseconds fit.
    constexpr double kLargestSeconds = 1.0e12;
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    const auto ms = static_cast<long long>(std::trunc(std::fmin(seconds, kLargestSeconds) * 1000.0));
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", ms / 3'600'000, ms % 3'600'000 / 60'000,
                             ms % 60'000 / 1'000, ms % 1'000);
}
