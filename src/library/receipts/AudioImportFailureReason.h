/*
 * Names the reasons an import receipt can store, with a hash so they can serve as QHash keys.
 */
#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

// Why an audio import transaction failed or stopped.
enum class AudioImportFailureReason {
    sourceUnavailable,
    cloudDownloadFailed,
    stagingFailed,
    stagedMediaMissing,
    stagedMediaChanged,
    modelUnavailable,
    backendFailure,
    // Can be set while the import is still running, when the decode falls short.
    suspiciousDuration,
    processInterrupted,
    persistenceFailed,
    // Also accompanies a recoverable stage, not just a cancelled one.
    userCancelled,
};

QString audioImportFailureReasonRawText(AudioImportFailureReason reason);
std::optional<AudioImportFailureReason> audioImportFailureReasonFromRaw(QStringView raw);

inline std::size_t qHash(AudioImportFailureReason reason, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(reason), seed);
}
