#pragma once

#include <QString>

// One segment of a Virevid run, on the timeline of the whole input.
struct AccumulatedSegment {
    // Exactly as the library gives it (usually with a leading space),
    // decoded from UTF-8 with invalid bytes replaced.
    QString text;
    // 10 ms units.
    qint64 t0 = 0;
    qint64 t1 = 0;
    // The library's no-speech probability, 0 to 1.
    float noSpeechProb = 0.0f;

    bool operator==(const AccumulatedSegment&) const = default;
};
