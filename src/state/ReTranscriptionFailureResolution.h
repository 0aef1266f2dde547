#pragma once

#include "library/status/MessageTranscriptionStatus.h"

#include <QHashFunctions>
#include <QString>

#include <cstddef>

// What a re-transcription that produced no new transcript does with the
// note.
enum class ReTranscriptionFailureResolution {
    // The transcript saved before the run is put back and the library saved.
    restoreSnapshot,
    // The note keeps the failed state of the new run.
    keepNewFailure,
    // The note is marked failed with the new failure's detail line.
    writeFailure,
};

// The case name: "restoreSnapshot", "keepNewFailure", "writeFailure".
QString reTranscriptionFailureResolutionName(ReTranscriptionFailureResolution resolution);

// "[ReTranscribe] no new transcript — resolution=<case> snapshot_status=<stored
// status> run_detail=set|none".
void logReTranscriptionFailureResolution(ReTranscriptionFailureResolution resolution,
                                         MessageTranscriptionStatus snapshotStatus, bool runDetailSet);

inline std::size_t qHash(ReTranscriptionFailureResolution resolution, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(resolution), seed);
}
