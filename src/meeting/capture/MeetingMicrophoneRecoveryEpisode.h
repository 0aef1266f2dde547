#pragma once

#include "meeting/capture/MeetingMicrophoneRestartPolicy.h"
#include "meeting/store/MeetingMicrophoneRestartReceipt.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

// The decisions of one microphone recovery episode, apart from the streams
// and the waits that carry them out: whether the old stream may be restarted
// in place, what follows a failed attempt, the receipt and log line of the
// end, and what a problem raised meanwhile leads to.
namespace MeetingMicrophoneRecoveryEpisode {

// What is known of the old stream when an episode begins.
struct InPlaceFacts {
    MeetingMicrophoneRestartReason reason = MeetingMicrophoneRestartReason::configurationChange;
    bool handlersPresent = false;
    bool hadEngine = false;
    // The source the old stream is connected to now, when it can be read.
    std::optional<quint32> currentDeviceId;
    std::optional<quint32> previousDeviceId;
    std::optional<double> previousSampleRate;
    std::optional<qint64> previousChannelCount;
    // The old stream's format now.
    double currentSampleRate = 0;
    qint64 currentChannelCount = 0;
};

// Only a format change on the same source, within 1 Hz and with the same
// channel count, can be met by starting the same stream again.
bool inPlaceRestartPossible(const InPlaceFacts& facts);

enum class GiveUpCause { builtInAlreadyTried, explicitDeviceStillPresent, builtInUnavailable };
QString rawText(GiveUpCause cause);

struct FailureFacts {
    // Failed rebuilds so far, the one just failed included; an attempt on
    // the built-in microphone is not counted.
    int failedRebuilds = 0;
    // The episode has already turned to the built-in microphone.
    bool builtInStageMarked = false;
    // The effective category after a start, the target's after an error.
    MeetingMicrophoneRouteCategory failedCategory = MeetingMicrophoneRouteCategory::unknown;
    bool carriedIntentPresent = false;
    // The explicitly chosen source is still attached.
    bool explicitDevicePresent = false;
    bool builtInAvailable = false;
    bool operator==(const FailureFacts&) const = default;
};

struct FailureDecision {
    // Set: the episode ends as failed with this cause.
    std::optional<GiveUpCause> giveUp;
    // Otherwise the wait before the next pass, and whether that pass uses
    // the built-in microphone.
    std::chrono::milliseconds delay{0};
    bool useBuiltInNext = false;
    bool operator==(const FailureDecision&) const = default;
};

FailureDecision afterFailedAttempt(const FailureFacts& facts);

// The log line of a give-up, without its tag.
QString giveUpLogText(MeetingMicrophoneRestartReason reason, GiveUpCause cause, qint64 attempts);

// Everything the end of an episode is told.
struct Ending {
    MeetingMicrophoneRestartReason reason = MeetingMicrophoneRestartReason::configurationChange;
    MeetingMicrophoneRestartOutcome outcome = MeetingMicrophoneRestartOutcome::failed;
    qint64 attempts = 0;
    double elapsedSeconds = 0;
    std::optional<double> previousSampleRate;
    std::optional<qint64> previousChannelCount;
    std::optional<MeetingMicrophoneRouteCategory> previousCategory;
    // The first buffer's format of the new segment.
    std::optional<double> newSampleRate;
    std::optional<qint64> newChannelCount;
    std::optional<MeetingMicrophoneRouteCategory> newCategory;
    std::optional<MeetingMicrophoneRestartPolicy::SilencePad> pad;
    bool substituted = false;
    bool inPlace = false;
    // The writer accepted the new segment's first buffer in time.
    bool padConfirmed = true;
};

MeetingMicrophoneRestartReceipt receipt(const Ending& ending);
// The one line that sums the episode up, without its tag.
QString outcomeLogText(const Ending& ending);

enum class FollowUp { none, checkTopology, routeProblem };

// What the problem that waited during the episode leads to. `engineRunning`
// is whether the stream adopted at the end runs.
FollowUp followUp(std::optional<MeetingMicrophoneRestartReason> pending, MeetingMicrophoneRestartOutcome outcome,
                  bool hasEngine, bool engineRunning);

} // namespace MeetingMicrophoneRecoveryEpisode
