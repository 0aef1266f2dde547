#pragma once

#include "recognition/virevid/AccumulatedSegment.h"

#include <QString>

#include <optional>
#include <vector>

class QUuid;
class VirevidRuntime;
struct VirevidCppState;

// Reading a run's segments out of the library, one window at a time, and the
// fingerprint that a window's receipt carries. On the engine's thread.
struct VirevidSegments {
    // Appends the state's segments, shifted by `offsetMs10` (the window's
    // start in 10 ms units), in order; a segment without text is skipped.
    static void collectSegments(VirevidRuntime& runtime, VirevidCppState* state, qint64 offsetMs10,
                                std::vector<AccumulatedSegment>& accumulated);

    // 64 lower-case hexadecimal digits identifying segments [begin, end)
    // within one operation: the same text and times give another value in
    // another operation. None for an empty range; std::out_of_range for a
    // range outside the segments.
    static std::optional<QString> outputFingerprint(const std::vector<AccumulatedSegment>& segments,
                                                    qsizetype begin, qsizetype end, const QUuid& operationID);
};
