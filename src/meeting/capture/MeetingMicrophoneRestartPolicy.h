#pragma once

#include "meeting/store/MeetingMicrophoneRestartReceipt.h"

#include <QtGlobal>

#include <chrono>

// The numbers that bound microphone route recovery, and the rule that turns
// the time the microphone was lost into silence on the track. Pure: every
// time is handed in by the caller, from the injected clock.
namespace MeetingMicrophoneRestartPolicy {

using std::chrono::milliseconds;

// Episodes one capture start may run; the problem after the last is refused.
inline constexpr int kEpisodesPerCaptureStart = 30;

inline constexpr double kStallThresholdSeconds = 3.0;
inline constexpr milliseconds kStallTimerFirstTick{1000};
inline constexpr milliseconds kStallTimerInterval{1000};
inline constexpr milliseconds kStallTimerLeeway{200};
inline constexpr milliseconds kTopologyDebounce{500};

// A new engine or a restarted one must deliver audio within this window
// after it is adopted, checked at the poll interval.
inline constexpr milliseconds kFirstAudioWindow{2000};
inline constexpr milliseconds kFirstAudioPollInterval{50};
inline constexpr milliseconds kSettleAfterTeardown{300};
inline constexpr milliseconds kEngineTeardownTimeout{10000};

inline constexpr int kRebuildAttemptsBeforeBuiltIn = 3;
inline constexpr int kBuiltInAttempts = 1;
// In place, the rebuilds, then the built-in microphone.
inline constexpr int kAttemptsPerEpisode = 1 + kRebuildAttemptsBeforeBuiltIn + kBuiltInAttempts;
static_assert(kAttemptsPerEpisode == 5);

inline constexpr milliseconds kBackoffBase{300};
inline constexpr int kBackoffExponentCap = 6;

inline constexpr milliseconds kPadConfirmationWindow{10000};
inline constexpr double kSmallestPaddedGapSeconds = 0.01;
inline constexpr qint64 kPadFramesPerSecond = 16000;
inline constexpr double kLongestPadSeconds = 1800;
inline constexpr qint64 kLongestPadFrames = 28'800'000;
static_assert(kLongestPadFrames == qint64(kLongestPadSeconds) * kPadFramesPerSecond);

// Silence to write in front of a segment's first buffer; 0 frames is no pad.
struct SilencePad {
    qint64 frames = 0;
    bool truncated = false;
    bool operator==(const SilencePad&) const = default;
    double seconds() const { return double(frames) / double(kPadFramesPerSecond); }
};

// The pad for a gap of `gapSeconds`: none below the smallest padded gap or
// for a gap that is not finite, at most the longest pad (then truncated).
SilencePad silencePad(double gapSeconds);

// Whether another episode may begin after `episodesBegun` of this capture.
bool episodeAllowed(int episodesBegun);

// The wait after `failedRebuilds` failed rebuild attempts: 0.3 s × 2ⁿ with
// the exponent capped, so 0.6 s and 1.2 s between rebuilds and 2.4 s before
// the built-in microphone. No wait before the first rebuild.
milliseconds backoffAfterFailedRebuilds(int failedRebuilds);

// Whether the same engine may be restarted instead of a new one built.
bool inPlaceRestartAllowed(MeetingMicrophoneRestartReason reason, bool sameDevice, double previousSampleRate,
                           qint64 previousChannelCount, double currentSampleRate, qint64 currentChannelCount);

} // namespace MeetingMicrophoneRestartPolicy
