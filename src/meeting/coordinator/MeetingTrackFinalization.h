#pragma once

#include "meeting/capture/MeetingCaptureStopResult.h"
#include "meeting/store/MeetingAudioRecovery.h"
#include "meeting/store/MeetingSessionJournal.h"
#include "meeting/store/MeetingTrackCaptureReceipt.h"
#include "meeting/store/MeetingTranscript.h"

#include <QString>
#include <QUuid>

#include <exception>
#include <memory>
#include <optional>

// What the stop hands to the recording completion.
struct MeetingFinalizedTracks {
    QString primaryURL;
    std::optional<QString> micURL;
    double duration = 0;
    SpeakerLabel primarySpeaker;
    // A requested track ended with incomplete, missing or invalid coverage.
    bool captureIncomplete = false;
    bool operator==(const MeetingFinalizedTracks&) const = default;
};

// A microphone writer still open at stop, kept out of re-attach until it closes.
struct MeetingWriterQuarantine {
    QUuid sessionID;
    QString folderURL;
    std::shared_ptr<MeetingMicrophoneWriterCompletion> close;
};

// What the track selection found, for the journal's track records.
struct MeetingTrackFinalizationInputs {
    // The capture ran without system audio: the stop result's systemURL is
    // the microphone recording.
    bool microphoneOnly = false;
    MeetingTrackCaptureReceipt systemReceipt;
    MeetingCaptureStopResult stopResult;
    bool microphoneReadable = false;
    std::optional<MeetingAudioRecovery::Inspection> microphoneInspection;
    std::optional<MeetingTrackCaptureReceipt> microphoneReceipt;
    // The selection's file, or the stop result's systemURL without one.
    QString systemFile;
    bool systemReadable = false;
    std::optional<MeetingSystemTrackSelection> selection;
    bool captureIncomplete = false;
};

// The journal changes of a finished capture, each applied to the copy the
// journal writer hands over.

// The track records after a normal stop and the session's outcome: media
// finalised, or needing attention with the reason in lastError.
void journalTracksFinalized(MeetingSessionJournal& journal, const MeetingTrackFinalizationInputs& inputs);
// A microphone-only recording whose writer was still open: left to recovery.
void journalMicrophoneWriterPending(MeetingSessionJournal& journal, const QString& microphoneFile,
                                    const std::optional<MeetingTrackCaptureReceipt>& microphoneReceipt);
// The capture stop returned no files; `error` gives lastError its text.
void journalCaptureReturnedNothing(MeetingSessionJournal& journal, const std::exception_ptr& error);
