#pragma once

#include "library/storage/TranscriptStorage.h"

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// The state only the library folder area touches: the verdicts on libraries
// inside the earlier edition's container, the once-per-launch Documents
// explanation and refused-folder notice, and the cached save-failure text.
struct TranscriptStorage::LocationState {
    explicit LocationState(TranscriptStorage& storage);

    TranscriptStorage& storage;

    // Held across a whole verdict (read probe, write check, log line); taken
    // before the diagnostics record's lock.
    mutable std::mutex decisionLock;
    // In the order the verdicts were taken, one per standardised path.
    std::vector<std::pair<QString, LegacyContainerLibraryDecision>> decisions;
    bool legacyFallbackActive = false;
    bool legacyFallbackMarkerPresent = false;
    bool legacyContainerReadRefused = false;

    std::mutex documentsExplanationLock;
    bool documentsExplanationShown = false;

    std::mutex refusedFolderNoticeLock;
    bool refusedFolderNoticeShown = false;

    // The verdict on each existing folder, taken once per launch: a drive
    // that turns read-only for a moment must not move the library to the
    // default folder in the middle of a run.
    mutable std::mutex folderVerdictLock;
    mutable QHash<QString, std::optional<QString>> folderVerdicts;

    std::mutex saveFailedMessageLock;
    // The text and the monotonic time it was built.
    std::optional<std::pair<QString, double>> cachedSaveFailedMessage;

    // The bookmark counts only while the stored path is empty or names the
    // default folder exactly.
    bool bookmarkApplies(const QString& storedPath) const;
    // Inside the container and refused there.
    bool isRefusedContainerPath(const QString& path) const;
    // Why an existing folder cannot be the library (libraryFolderRefusal),
    // or none. Never for the default folder, nor inside the earlier
    // edition's container, which has a verdict of its own.
    std::optional<QString> folderRefusal(const QString& path) const;
};
