/*
 * Decides which single speaker-label state a note is in. resolve() works out the note's media
 * availability, then decideState() runs a chain of checks in which the first match wins, so their
 * order is the priority between states. phaseOfActiveRun() turns the manager's state into a busy
 * phase when the run belongs to this note. Nothing is stored or changed here; the answer holds for
 * the moment of the call.
 */
#include "speakers/SpeakerLabelCapability.h"

#include "core/LocalizedText.h"
#include "library/record/Message.h"
#include "speakers/DiarizationActivity.h"
#include "speakers/store/SpeakerModelInstallation.h"

namespace {

constexpr LocalizedText kNoTranscript{"SpeakerLabelCapability", "speaker_no_transcript",
                                      "Speaker identification needs transcript text",
                                      "A transcript is required before identifying speakers"};

SpeakerLabelBusyPhase phaseOfActiveRun(const DiarizationManagerState& state, bool unpacksArchive) {
    switch (state.kind) {
    case DiarizationManagerState::Kind::downloadingModels:
        return SpeakerLabelBusyPhase::downloadingModels(state.progress, state.totalBytes);
    case DiarizationManagerState::Kind::diarizing:
        return SpeakerLabelBusyPhase::identifying(state.progress);
    // Without an archive to unpack, this stage is shown as verifying instead.
    case DiarizationManagerState::Kind::extractingModels:
        return unpacksArchive ? SpeakerLabelBusyPhase::extractingModels() : SpeakerLabelBusyPhase::verifyingModels();
    // A run can be active while the published state is still idle or failed; it then shows as
    // preparing.
    case DiarizationManagerState::Kind::preparingModels:
    case DiarizationManagerState::Kind::idle:
    case DiarizationManagerState::Kind::failed:
        break;
    }
    return SpeakerLabelBusyPhase::preparingModels();
}

SpeakerLabelCapabilityState decideState(const Message& message, const TranscriptMediaAvailability& media,
                                        const DiarizationActivity& diarization, bool isTranscribing,
                                        bool isRecording, bool isPreparingSpeakerTimestamps, bool showSpeakerView,
                                        const SpeakerModelInstallation& speakerModel) {
    // First, so that the note's own run shows its real progress and not the general waiting phase
    // below. With no active run the empty optional never equals an id.
    if (diarization.activeMessageID() == message.id())
        return SpeakerLabelCapabilityState::busy(
            phaseOfActiveRun(diarization.state(), diarization.unpacksModelArchive()));

    const QString timestamped = message.timestampedText().value_or(QString()).trimmed();
    // Ahead of the audio and model checks: a note that already has speakers stays completed when
    // its audio is gone or no model is installed.
    if (!timestamped.isEmpty() && message.hasSpeakerAttribution())
        return SpeakerLabelCapabilityState::completed(showSpeakerView);

    if (isPreparingSpeakerTimestamps)
        return SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::rebuildingTimestamps());
    // This note's own run has returned above, so a run seen here belongs to another note.
    if (isTranscribing || isRecording || diarization.isRunning())
        return SpeakerLabelCapabilityState::busy(SpeakerLabelBusyPhase::waitingForTranscription());

    if (media.audio.kind != TranscriptAudioAvailability::Kind::available)
        return SpeakerLabelCapabilityState::audioMissing(media.audio);
    // Text of whitespace alone counts as no transcript.
    if (message.text().trimmed().isEmpty())
        return SpeakerLabelCapabilityState::failed(kNoTranscript.text());
    if (timestamped.isEmpty())
        return SpeakerLabelCapabilityState::timestampRequired();
    if (!speakerModel.isInstalled())
        return SpeakerLabelCapabilityState::modelRequired();

    const DiarizationManagerState state = diarization.state();
    const std::optional<DiarizationRunReceipt>& lastAttempt = message.diarizationLastAttemptReceipt();
    // The manager's state must belong to this note, and the note's own last receipt must also have
    // ended as failed; otherwise the old failure is passed over and the note can reach ready.
    if (diarization.stateMessageID() == message.id() && state.kind == DiarizationManagerState::Kind::failed
        && lastAttempt && lastAttempt->terminal == DiarizationRunReceipt::Terminal::failed)
        return SpeakerLabelCapabilityState::failed(state.message);

    // Reached only with audio available, so this concerns the video source alone.
    if (media.videoSource.kind == TranscriptVideoSourceAvailability::Kind::unavailable)
        return SpeakerLabelCapabilityState::sourceUnavailable();
    return SpeakerLabelCapabilityState::ready();
}

} // namespace

SpeakerLabelCapability SpeakerLabelCapability::resolve(const Message& message, const DiarizationActivity& diarization,
                                                       bool isTranscribing, bool isRecording,
                                                       bool isPreparingSpeakerTimestamps, bool showSpeakerView,
                                                       const SpeakerModelInstallation& speakerModel,
                                                       const MediaAvailabilityContext& mediaContext) {
    SpeakerLabelCapability result;
    // Must come before decideState(), which reads the audio and video availability from it.
    result.media = TranscriptMediaAvailability::resolve(message, mediaContext);
    result.state = decideState(message, result.media, diarization, isTranscribing, isRecording,
                               isPreparingSpeakerTimestamps, showSpeakerView, speakerModel);
    return result;
}
