#pragma once

#include "meeting/capture/MeetingMicrophoneRecoveryEpisode.h"
#include "meeting/capture/MeetingMicrophoneRouteRecovery.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// What one recovery episode needs of the microphone capture's streams and
// segments. Streams are named by handles; 0 is the stream the episode took
// out of service.
class MeetingMicrophoneEpisodeStreams {
public:
    using StreamHandle = qint64;

    // The state of the segment an attempt started, read under the capture lock.
    struct SegmentProgress {
        // The generation and the segment are still the current ones.
        bool current = false;
        bool placementStarted = false;
        bool placed = false;
        std::optional<MeetingMicrophoneRestartPolicy::SilencePad> pad;
        std::optional<double> inputSampleRate;
        std::optional<qint64> inputChannelCount;
    };

    // A stream started as a new segment.
    struct Started {
        StreamHandle stream = 0;
        qint64 segment = 0;
        MeetingMicrophoneRouteCategory effectiveCategory = MeetingMicrophoneRouteCategory::unknown;
        MeetingMicrophoneRouteRecovery::AdoptedEngine adopted;
    };

    virtual ~MeetingMicrophoneEpisodeStreams() = default;
    virtual bool handlersPresent() const = 0;
    // Makes buffers still arriving from the old stream stale; false when the
    // generation is.
    virtual bool retireOldSegment(qint64 generation) = 0;
    // The old stream's source and format now.
    virtual std::optional<AudioDeviceId> oldStreamDevice() const = 0;
    virtual double oldStreamSampleRate() const = 0;
    virtual qint64 oldStreamChannelCount() const = 0;
    // Starts the old stream again as a new segment; absent when it fails.
    virtual std::optional<Started> restartOldStream(qint64 generation) = 0;
    // Builds and starts a stream for `target` (absent: the server's default)
    // as a new segment. Throws the build's or start's error; CancelledError
    // when the capture stopped meanwhile.
    virtual Started startStream(std::optional<AudioDeviceId> target, const std::optional<QString>& intentUid,
                                std::optional<AudioDeviceId> explicitDevice, bool builtInFallback,
                                qint64 generation) = 0;
    virtual void abandonSegment(qint64 segment) = 0;
    virtual SegmentProgress progress(qint64 generation, qint64 segment) const = 0;
    // True when the stream was corked and disconnected within its time-out.
    virtual QCoro::Task<bool> teardown(StreamHandle stream) = 0;
    virtual std::optional<AudioDeviceId> builtInInputDevice() const = 0;
    virtual std::optional<AudioDeviceId> systemDefaultInputDevice() const = 0;
    virtual MeetingMicrophoneRouteCategory routeCategory(AudioDeviceId device) const = 0;
};

// Runs one recovery episode to its end: an in-place restart when only the
// format changed, else rebuilds with growing waits, one try on the built-in
// microphone when that is allowed, and the receipt. The sleep may end early
// (a cancelled wait); the generation check after it ends a stopped episode.
QCoro::Task<> runMeetingMicrophoneRecoveryEpisode(MeetingMicrophoneRouteRecovery& recovery,
                                                  MeetingMicrophoneRouteHost& host,
                                                  MeetingMicrophoneEpisodeStreams& streams, const Clock& clock,
                                                  std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep,
                                                  MeetingMicrophoneRestartReason reason, qint64 generation);
