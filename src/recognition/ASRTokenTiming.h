#pragma once

#include <QString>

// One recognised token with its times, in seconds from the start of the
// whole audio.
struct ASRTokenTiming {
    QString token;
    double start = 0;
    double end = 0;
    bool operator==(const ASRTokenTiming&) const = default;
};
