/*
 * Turns facts about a microphone recovery into decisions, a receipt and log texts. The functions
 * keep no state and touch no stream: the caller gathers the facts, asks, and carries out the
 * answer. One test comes before any rebuild, another follows a failed attempt, and at the end a
 * single Ending feeds both the receipt and the log line, which apply the same success test so that
 * they agree.
 */
#include "meeting/capture/MeetingMicrophoneRecoveryEpisode.h"

#include <algorithm>
#include <cmath>

namespace MeetingMicrophoneRecoveryEpisode {

namespace {

bool isSuccess(MeetingMicrophoneRestartOutcome outcome) {
    return outcome == MeetingMicrophoneRestartOutcome::restarted
        || outcome == MeetingMicrophoneRestartOutcome::fellBackToBuiltIn;
}

// The rate alone decides whether a format is known: 44099.6 with 2 channels gives 44100Hz/2ch,
// without a channel count 44100Hz/0ch, and a count without a rate gives none.
QString formatText(const std::optional<double>& sampleRate, const std::optional<qint64>& channels) {
    if (!sampleRate)
        return QStringLiteral("none");
    return QStringLiteral("%1Hz/%2ch").arg(std::llround(*sampleRate)).arg(channels.value_or(0));
}

QString categoryText(const std::optional<MeetingMicrophoneRouteCategory>& category) {
    return category ? rawText(*category) : QStringLiteral("unknown");
}

} // namespace

bool inPlaceRestartPossible(const InPlaceFacts& facts) {
    // The values dereferenced below must pass this test first. A missing previous device id is let
    // through, but it compares unequal to the current one, so the policy is told that the source
    // differs.
    if (!facts.handlersPresent || !facts.hadEngine || !facts.currentDeviceId || !facts.previousSampleRate
        || !facts.previousChannelCount)
        return false;
    if (facts.currentSampleRate <= 0 || facts.currentChannelCount < 1)
        return false;
    return MeetingMicrophoneRestartPolicy::inPlaceRestartAllowed(
        facts.reason, facts.currentDeviceId == facts.previousDeviceId, *facts.previousSampleRate,
        *facts.previousChannelCount, facts.currentSampleRate, facts.currentChannelCount);
}

QString rawText(GiveUpCause cause) {
    switch (cause) {
    case GiveUpCause::builtInAlreadyTried:
        return QStringLiteral("built_in_already_tried");
    case GiveUpCause::explicitDeviceStillPresent:
        return QStringLiteral("explicit_device_still_present");
    case GiveUpCause::builtInUnavailable:
        return QStringLiteral("built_in_unavailable");
    }
    return QStringLiteral("built_in_unavailable");
}

FailureDecision afterFailedAttempt(const FailureFacts& facts) {
    using namespace MeetingMicrophoneRestartPolicy;
    // The order of these tests decides the cause. Once the episode has turned to the built-in
    // microphone, the next failure ends it, whatever the other facts say.
    if (facts.builtInStageMarked)
        return {GiveUpCause::builtInAlreadyTried};
    if (facts.failedRebuilds < kRebuildAttemptsBeforeBuiltIn)
        return {std::nullopt, backoffAfterFailedRebuilds(facts.failedRebuilds), false};
    // The usual target was itself the built-in microphone, so turning to it now would repeat what
    // has just failed.
    if (facts.failedCategory == MeetingMicrophoneRouteCategory::builtIn)
        return {GiveUpCause::builtInAlreadyTried};
    // The user's own choice is still there: another microphone would go
    // against it.
    if (facts.carriedIntentPresent && facts.explicitDevicePresent)
        return {GiveUpCause::explicitDeviceStillPresent};
    // Reached when no explicit choice is carried or the chosen device is gone.
    if (facts.builtInAvailable)
        return {std::nullopt, backoffAfterFailedRebuilds(facts.failedRebuilds), true};
    return {GiveUpCause::builtInUnavailable};
}

QString giveUpLogText(MeetingMicrophoneRestartReason reason, GiveUpCause cause, qint64 attempts) {
    return QStringLiteral("⚠️ Route recovery gave up reason=%1 cause=%2 attempts=%3")
        .arg(rawText(reason), rawText(cause))
        .arg(attempts);
}

MeetingMicrophoneRestartReceipt receipt(const Ending& ending) {
    MeetingMicrophoneRestartReceipt result;
    result.reason = ending.reason;
    result.outcome = ending.outcome;
    result.attempts = ending.attempts;
    result.elapsedSeconds = std::max(0.0, ending.elapsedSeconds);
    result.previousSampleRate = ending.previousSampleRate;
    result.previousChannelCount = ending.previousChannelCount;
    result.previousCategory = ending.previousCategory;
    // A failed or abandoned episode returns here, so its receipt keeps the defaults for the new
    // format, category and pad.
    if (!isSuccess(ending.outcome))
        return result;
    if (ending.newSampleRate) {
        result.newSampleRate = ending.newSampleRate;
        result.newChannelCount = ending.newChannelCount;
    }
    result.newCategory = ending.newCategory;
    result.paddedSilenceSeconds = ending.pad ? ending.pad->seconds() : 0.0;
    result.padTruncated = ending.pad ? ending.pad->truncated : false;
    if (ending.substituted)
        result.substitutedForSelectedDevice = true;
    if (ending.inPlace)
        result.restartedInPlace = true;
    return result;
}

QString outcomeLogText(const Ending& ending) {
    const bool success = isSuccess(ending.outcome);
    // Blanked without success, so values left in the Ending cannot show up as a new format.
    const std::optional<double> newRate = success ? ending.newSampleRate : std::nullopt;
    const std::optional<qint64> newChannels = success ? ending.newChannelCount : std::nullopt;
    // Each arg call fills the lowest markers still open, so the calls must follow the numbering:
    // two texts take %1 and %2, attempts %3, elapsed %4, and the last four texts %5 to %8.
    QString text = QStringLiteral("🔁 Route recovery outcome=%1 reason=%2 attempts=%3 elapsed=%4s format=%5→%6 "
                                  "category=%7→%8 pad=")
                       .arg(rawText(ending.outcome), rawText(ending.reason))
                       .arg(ending.attempts)
                       .arg(std::max(0.0, ending.elapsedSeconds), 0, 'f', 2)
                       .arg(formatText(ending.previousSampleRate, ending.previousChannelCount),
                            formatText(newRate, newChannels), categoryText(ending.previousCategory),
                            categoryText(success ? ending.newCategory : std::nullopt));
    if (!success) {
        text += QStringLiteral("none");
        return text;
    }
    const auto pad = ending.pad.value_or(MeetingMicrophoneRestartPolicy::SilencePad{});
    text += QString::number(pad.seconds(), 'f', 3) + QStringLiteral("s");
    if (pad.truncated)
        text += QStringLiteral(" (truncated)");
    if (ending.substituted)
        text += QStringLiteral(" substitute_for_selected=true");
    if (ending.inPlace)
        text += QStringLiteral(" in_place=true");
    if (!ending.padConfirmed)
        text += QStringLiteral(" pad_unconfirmed=true");
    return text;
}

FollowUp followUp(std::optional<MeetingMicrophoneRestartReason> pending, MeetingMicrophoneRestartOutcome outcome,
                  bool hasEngine, bool engineRunning) {
    if (!pending || outcome == MeetingMicrophoneRestartOutcome::abandonedByStop)
        return FollowUp::none;
    switch (*pending) {
    // These reasons are about which devices are there or chosen, so they call for a check after
    // success as well as after failure.
    case MeetingMicrophoneRestartReason::defaultInputChanged:
    case MeetingMicrophoneRestartReason::topologyChangedAfterFailure:
    case MeetingMicrophoneRestartReason::selectedDeviceReturned:
        return FollowUp::checkTopology;
    case MeetingMicrophoneRestartReason::configurationChange:
    case MeetingMicrophoneRestartReason::deviceDied:
    case MeetingMicrophoneRestartReason::stalled:
        if (outcome == MeetingMicrophoneRestartOutcome::failed)
            return FollowUp::checkTopology;
        // A stream problem is raised again only if the adopted engine has stopped. If it runs, the
        // problem is dropped.
        if (isSuccess(outcome) && hasEngine && !engineRunning)
            return FollowUp::routeProblem;
        return FollowUp::none;
    }
    return FollowUp::none;
}

} // namespace MeetingMicrophoneRecoveryEpisode
