#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// Where the audio extraction of an imported video stands; every case but
// `active` is a problem, and only `retryAvailable` can be retried.
enum class VideoImportRecoveryState { active, retryAvailable, sourceUnavailable, failed };

QString videoImportRecoveryStateRawText(VideoImportRecoveryState value);
std::optional<VideoImportRecoveryState> videoImportRecoveryStateFromRaw(QStringView raw);
// In declaration order.
const std::vector<VideoImportRecoveryState>& allVideoImportRecoveryStates();

inline size_t qHash(VideoImportRecoveryState value, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(value), seed);
}
