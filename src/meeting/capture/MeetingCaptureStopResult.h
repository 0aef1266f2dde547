#pragma once

#include "meeting/capture/MeetingMicrophoneWriterCompletion.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingTrackCaptureReceipt.h"

#include <QString>

#include <memory>
#include <optional>

// The per-track receipts the capture hands over at checkpoints and at stop.
struct MeetingCaptureTrackReceipts {
    MeetingTrackCaptureReceipt system;
    std::optional<MeetingTrackCaptureReceipt> microphone;
    bool operator==(const MeetingCaptureTrackReceipts&) const = default;
};

// Where the capture writes its tracks.
struct MeetingTrackDestinations {
    QString systemAudioURL;
    // None when no microphone track is recorded.
    std::optional<QString> microphoneAudioURL;
    bool operator==(const MeetingTrackDestinations&) const = default;
};

// What a stopped capture hands back. Paths are local file paths.
struct MeetingCaptureStopResult {
    // The system track, or the microphone track when the capture ran without
    // system audio.
    QString systemURL;
    std::optional<QString> micURL;
    double duration = 0;
    // The system track's writer finished its file.
    bool systemTrackFinalized = false;
    // The crash-safe PCM copy of the system track.
    std::optional<QString> systemRecoveryURL;
    MeetingCaptureTrackReceipts trackReceipts;
    // A microphone writer that had not closed within the stop's grace.
    std::shared_ptr<MeetingMicrophoneWriterCompletion> pendingMicrophoneWriterClose;
};

// The journal change for a microphone writer left open at stop: the session
// needs attention, the system track is unavailable, and the microphone record
// (when there is one) names `microphoneFileName`, is still writing and has no
// size yet. The writer itself is not touched.
void deferMicrophoneCloseToRecovery(MeetingSessionJournal& journal, const QString& microphoneFileName,
                                    const std::optional<MeetingTrackCaptureReceipt>& receipt);
