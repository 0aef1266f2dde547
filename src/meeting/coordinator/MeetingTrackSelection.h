#pragma once

#include "meeting/coordinator/MeetingTrackFinalization.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class AudioFileProbe;
class FileOps;

// Inspects a track file on the thread pool and resumes the caller on its own
// thread; none when the file is not readable audio. Never fails.
QCoro::Task<std::optional<MeetingAudioRecovery::Inspection>>
inspectMeetingTrackFileInBackground(QString path, FileOps& ops, const AudioFileProbe& probe);

// How the selection inspects one file; the program passes
// inspectMeetingTrackFileInBackground.
using MeetingTrackInspector =
    std::function<QCoro::Task<std::optional<MeetingAudioRecovery::Inspection>>(const QString& path)>;

// What the stop does with its capture's files.
struct MeetingTrackSelectionOutcome {
    // Exactly one of the two journal changes: the track records, or the
    // deferral of a microphone-only recording whose writer is still open.
    std::optional<MeetingTrackFinalizationInputs> tracksFinalized;
    struct MicrophoneWriterPending {
        QString microphoneFile;
        std::optional<MeetingTrackCaptureReceipt> microphoneReceipt;
    };
    std::optional<MicrophoneWriterPending> microphoneWriterPending;
    // None when no track is readable (or the recording was deferred).
    std::optional<MeetingFinalizedTracks> finalizedTracks;
    // The finished system track proved complete: its crash-safe copy may go,
    // once the journal records the tracks.
    bool discardRecoveryFile = false;

    // The journal change, for the journal writer.
    void applyTo(MeetingSessionJournal& journal) const;
};

// Inspects the stopped capture's files one after another (at most three),
// chooses the system track (the finished file, or its crash-safe copy) and
// whether the microphone track is usable, falls back to the microphone when
// no system file is readable, and flags incomplete capture.
// `systemAudioUnavailable` is the capture's microphone-only flag; the
// verdicts on the files ask `ops`, which must outlive the task. GUI thread.
QCoro::Task<MeetingTrackSelectionOutcome> selectMeetingTracks(MeetingCaptureStopResult stopResult,
                                                              bool systemAudioUnavailable,
                                                              MeetingTrackInspector inspect, FileOps& ops);
