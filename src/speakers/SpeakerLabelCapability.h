#pragma once

#include "library/record/TranscriptMediaAvailability.h"

#include <QString>
#include <QtGlobal>

#include <optional>

class DiarizationActivity;
class Message;
class SpeakerModelInstallation;

// What is running on the way to a note's speaker labels.
struct SpeakerLabelBusyPhase {
    enum class Kind {
        downloadingModels,
        identifying,
        waitingForTranscription,
        rebuildingTimestamps,
        extractingModels,
        preparingModels,
    };

    Kind kind = Kind::preparingModels;
    // downloadingModels and identifying, as the diarization manager reports it.
    double progress = 0;
    // downloadingModels.
    qint64 totalBytes = 0;
    // extractingModels: the downloaded files are checked, there is nothing
    // to unpack.
    bool verifiesFiles = false;

    static SpeakerLabelBusyPhase downloadingModels(double progress, qint64 totalBytes) {
        return {Kind::downloadingModels, progress, totalBytes};
    }
    static SpeakerLabelBusyPhase identifying(double progress) { return {Kind::identifying, progress, 0}; }
    static SpeakerLabelBusyPhase waitingForTranscription() { return {Kind::waitingForTranscription, 0, 0}; }
    static SpeakerLabelBusyPhase rebuildingTimestamps() { return {Kind::rebuildingTimestamps, 0, 0}; }
    static SpeakerLabelBusyPhase extractingModels() { return {Kind::extractingModels, 0, 0}; }
    static SpeakerLabelBusyPhase verifyingModels() { return {Kind::extractingModels, 0, 0, true}; }
    static SpeakerLabelBusyPhase preparingModels() { return {Kind::preparingModels, 0, 0}; }

    bool operator==(const SpeakerLabelBusyPhase&) const = default;
};

// What the identify-speakers action can do for a note right now. Only the
// payload of the current kind is set.
struct SpeakerLabelCapabilityState {
    enum class Kind {
        audioMissing,
        busy,
        completed,
        failed,
        ready,
        modelRequired,
        timestampRequired,
        sourceUnavailable,
    };

    Kind kind = Kind::ready;
    // audioMissing: the note's audio state (never available).
    std::optional<TranscriptAudioAvailability> audio;
    // busy.
    std::optional<SpeakerLabelBusyPhase> busyPhase;
    // completed: whether the page shows the speaker view.
    bool showingSpeakerView = false;
    // failed: the text shown to the user.
    QString message;

    static SpeakerLabelCapabilityState audioMissing(const TranscriptAudioAvailability& audio) {
        return {Kind::audioMissing, audio, {}, false, {}};
    }
    static SpeakerLabelCapabilityState busy(const SpeakerLabelBusyPhase& phase) {
        return {Kind::busy, {}, phase, false, {}};
    }
    static SpeakerLabelCapabilityState completed(bool showingSpeakerView) {
        return {Kind::completed, {}, {}, showingSpeakerView, {}};
    }
    static SpeakerLabelCapabilityState failed(const QString& message) { return {Kind::failed, {}, {}, false, message}; }
    static SpeakerLabelCapabilityState ready() { return {}; }
    static SpeakerLabelCapabilityState modelRequired() { return {Kind::modelRequired, {}, {}, false, {}}; }
    static SpeakerLabelCapabilityState timestampRequired() { return {Kind::timestampRequired, {}, {}, false, {}}; }
    static SpeakerLabelCapabilityState sourceUnavailable() { return {Kind::sourceUnavailable, {}, {}, false, {}}; }

    bool operator==(const SpeakerLabelCapabilityState&) const = default;
};

// The one answer to what speaker identification can do for a note, with the
// note's media availability so that the page can offer the right repair.
struct SpeakerLabelCapability {
    SpeakerLabelCapabilityState state;
    TranscriptMediaAvailability media;

    // The flags are the app-wide transcription and recording flags and the
    // transcript page's timestamp rebuild and speaker view. Changes nothing;
    // GUI thread.
    static SpeakerLabelCapability resolve(const Message& message, const DiarizationActivity& diarization,
                                          bool isTranscribing, bool isRecording, bool isPreparingSpeakerTimestamps,
                                          bool showSpeakerView, const SpeakerModelInstallation& speakerModel,
                                          const MediaAvailabilityContext& mediaContext);

    bool operator==(const SpeakerLabelCapability&) const = default;
};
