/*
 * Decides from a finished meeting's journal whether, and why, the other side's audio is missing.
 * It checks for a usable system receipt first, then for a track that was unavailable, and last for
 * one that stayed silent although the microphone was heard.
 */
#include "meeting/capture/MeetingMissingOtherSideAudio.h"

#include "meeting/store/MeetingSessionJournal.h"

#include <QJsonValue>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kShortestTellingMeetingSeconds = 45.0;

} // namespace

std::optional<MeetingMissingOtherSideAudio>
MeetingMissingOtherSideAudioRules::classify(const MeetingSessionJournal& journal, bool preflightGrantedNow) {
    using Lifecycle = MeetingSessionJournal::Lifecycle;
    if (journal.lifecycle != Lifecycle::mediaFinalized && journal.lifecycle != Lifecycle::messageCommitted &&
        journal.lifecycle != Lifecycle::needsAttention)
        return std::nullopt;
    const std::optional<MeetingTrackCaptureReceipt>& system = journal.systemTrack.captureReceipt;
    if (!system || !system->requested || !system->everAudible)
        return std::nullopt;
    // A receipt that does not say the preflight refused at the time (read
    // from an older form, or a failure unrelated to access) is no evidence
    // of missing permission.
    using Kind = MeetingSystemAudioFailureReceipt::Kind;
    const std::optional<MeetingSystemAudioFailureReceipt>& failure = system->systemFailure;
    // An empty preflightGranted does not equal false, so an unknown answer never counts as a
    // refusal. Access granted by now also rules the permission reason out.
    const bool permissionLike = !preflightGrantedNow && failure &&
                                (failure->kind == Kind::permissionDenied || failure->kind == Kind::userDeclined) &&
                                failure->preflightGranted == false;
    // Comes before the checks on length and microphone, so even a short meeting reports an
    // unavailable track.
    if (journal.systemTrack.state == MeetingSessionJournal::TrackState::unavailable ||
        system->coverage == MeetingTrackCoverage::unavailable)
        return permissionLike ? MeetingMissingOtherSideAudio::permission : MeetingMissingOtherSideAudio::unavailable;

    // The dereference relies on the check above that everAudible holds a value.
    if (journal.bundleIdentifier.value_or(QString()).isEmpty() || *system->everAudible)
        return std::nullopt;
    // Silence on the system side tells something only if the microphone was demonstrably heard; an
    // unknown value is not enough.
    if (!journal.microphoneTrack || !journal.microphoneTrack->captureReceipt ||
        journal.microphoneTrack->captureReceipt->everAudible != true)
        return std::nullopt;
    std::optional<double> duration = system->transport.sessionDurationAtCheckpointSeconds;
    if (!duration)
        duration = journal.microphoneTrack->duration;
    // A meeting of 44.9 s gives no result, one of 45.0 s can.
    if (!duration || *duration < kShortestTellingMeetingSeconds)
        return std::nullopt;
    return permissionLike ? MeetingMissingOtherSideAudio::permission : MeetingMissingOtherSideAudio::neverAudible;
}
