/*
 * Answers each recovery question from its arguments alone, so it needs no lock and keeps nothing
 * between calls.
 */
#include "meeting/capture/MeetingMicrophoneRestartPolicy.h"

#include <algorithm>
#include <cmath>

namespace MeetingMicrophoneRestartPolicy {

SilencePad silencePad(double gapSeconds) {
    // NaN compares false with everything, so without the finite test it would slip past both
    // limits into llround.
    if (!std::isfinite(gapSeconds) || gapSeconds < kSmallestPaddedGapSeconds)
        return {};
    if (gapSeconds > kLongestPadSeconds)
        return {kLongestPadFrames, true};
    // llround rounds halves away from zero.
    return {std::llround(gapSeconds * double(kPadFramesPerSecond)), false};
}

bool episodeAllowed(int episodesBegun) {
    return episodesBegun < kEpisodesPerCaptureStart;
}

milliseconds backoffAfterFailedRebuilds(int failedRebuilds) {
    if (failedRebuilds <= 0)
        return milliseconds{0};
    // From six failures on the wait stays at 300 ms × 64 = 19.2 s; the cap also keeps the shift in
    // range.
    return kBackoffBase * (qint64(1) << std::min(failedRebuilds, kBackoffExponentCap));
}

bool inPlaceRestartAllowed(MeetingMicrophoneRestartReason reason, bool sameDevice, double previousSampleRate,
                           qint64 previousChannelCount, double currentSampleRate, qint64 currentChannelCount) {
    return reason == MeetingMicrophoneRestartReason::configurationChange && sameDevice
        && std::abs(previousSampleRate - currentSampleRate) < 1.0 && previousChannelCount == currentChannelCount;
}

} // namespace MeetingMicrophoneRestartPolicy
