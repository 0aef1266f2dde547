#pragma once

#include "models/MeetingParakeetReloadBudget.h"
#include "models/ModelLoadDiagnosticPhase.h"
#include "recognition/applespeech/AppleSpeechCapabilitySnapshot.h"
#include "recognition/catalog/ASRBackend.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>
#include <vector>

// Small value records and enumerations the app-wide state keeps. Records of
// subsystems that define them elsewhere are only declared here.

// Retry flags of the automatic library reload after the folder was unreachable.
struct LibraryAutoReloadRetryPolicy {
    bool waitsForMount = false;
    bool activationRetryUsed = false;
    bool operator==(const LibraryAutoReloadRetryPolicy&) const = default;
};

// Active (unpaused) duration of the running ordinary recording. Times are on
// the monotonic clock.
struct RecordingActiveTimeline {
    double elapsed = 0;
    std::optional<double> segmentStartedAt;
    bool operator==(const RecordingActiveTimeline&) const = default;

    // A new recording: only a recording of the recorded source opens a segment.
    void start(bool opensSegment, double now);
    // Closes the open segment, if any; a second pause adds nothing.
    void pause(double now);
    // Opens a segment unless one is open; a second resume keeps the first time.
    void resume(double now);
    // Any end of the recording.
    void reset();
    double activeDuration(double now) const;
};

// Remaining-time estimate of a chunked engine run: the proportional
// projection at the first chunk, then the previous estimate counted down by
// the processing time since, leaning a little towards the projection and
// rising by at most one second per finished chunk. Default state = empty.
struct ChunkedTranscriptionETAEstimator {
    qint64 completedChunks = 0;
    double referenceProcessingTime = 0;
    std::optional<double> remainingAtReference;
    bool operator==(const ChunkedTranscriptionETAEstimator&) const = default;

    // Seconds left after `completed` of `total` chunks and `processingTime`
    // seconds of work; none before the first estimate, without a plan, or
    // for a processing time that is negative or not finite (the state is
    // then kept). Only a report with new chunks moves the reference.
    std::optional<double> update(qint64 completed, qint64 total, double processingTime);
};

// The voice-typing session that holds the recognition engine.
struct VoiceTypingBackendOwnership {
    std::optional<QUuid> sessionID;
    bool operator==(const VoiceTypingBackendOwnership&) const = default;

    // A transcription starts; none when it belongs to no dictation.
    void claim(const std::optional<QUuid>& session) { sessionID = session; }
    // Only the owner frees the engine, so a late release of an old session
    // never frees the engine of a newer one.
    void release(const QUuid& session) {
        if (sessionID == session)
            sessionID.reset();
    }
};

// A low-disk-space notice for one backend's model load.
struct ModelLoadDiskSpaceNotice {
    ASRBackend backend = ASRBackend::parakeet;
    QString text;
    bool operator==(const ModelLoadDiskSpaceNotice&) const = default;
};

struct QuietInputExplanation {
    QString deviceKey;
    QString message;
    bool operator==(const QuietInputExplanation&) const = default;
};

// One segment of a streamed Virevid run: its cleaned and raw text and its
// start and end as the engine reports them.
struct StreamingSegmentInfo {
    QString processed;
    QString raw;
    qint64 t0 = 0;
    qint64 t1 = 0;
    bool operator==(const StreamingSegmentInfo&) const = default;
};

// A destination of the main window's sidebar, in the sidebar's order. Its
// raw value is its identity; nothing stores it.
enum class NavigationItem { home, vocabulary, shortcuts, ai, settings };

// "Home", "Vocabulary", "Shortcuts", "AI", "Settings".
QString navigationItemRawValue(NavigationItem item);
// The destination whose raw value is exactly `raw` (case-sensitive); none
// for any other text, the empty one included.
std::optional<NavigationItem> navigationItemFromRawValue(QStringView raw);
// Home first, Settings last.
const std::vector<NavigationItem>& allNavigationItems();
// The localised title, under the raw value as key.
QString navigationItemTitle(NavigationItem item);
// The symbol name of the sidebar row, not localised.
QString navigationItemIcon(NavigationItem item);
// Only AI carries the beta badge.
bool navigationItemIsBeta(NavigationItem item);

inline size_t qHash(NavigationItem item, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(item), seed);
}

enum class TranslationFailureKind { sourceLanguageDetection, assetNotInstalled, unsupportedPair, timedOut, framework };

// Qt 6.4 has no qHash for scoped enumerations.
inline size_t qHash(TranslationFailureKind kind, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(kind), seed);
}
