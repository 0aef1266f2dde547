#pragma once

#include "core/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class SystemAudioClockSteeringError final : public Error {
public:
    SystemAudioClockSteeringError(int status, const QString& detail);
    int status() const noexcept { return m_status; }

private:
    int m_status;
};

// Puts a sound card's frames on CLOCK_MONOTONIC. A card's clock runs a few
// hundred parts per million away from the machine's, which over a meeting of
// hours adds up to seconds; the capture above places its buffers by their
// stamps, so their lengths must follow the monotonic clock, not the card's.
//
// Slices go in with the monotonic time of their first frame; frames come out
// numbered on the monotonic clock at the nominal rate (frame n is at n / rate
// seconds), one run after another without a hole. libswresample stretches or
// squeezes the audio by as much as the card drifts (swr_set_compensation),
// a stretch of time without data comes out as silence of its length, and
// audio that arrives for time already given out is dropped. One thread at a
// time.
class SystemAudioClockSteering {
public:
    // A step of this size between where the output stands and where a slice
    // says it belongs is a gap or an overlap, not drift.
    static constexpr double kStepSeconds = 0.04;
    // The most the audio is stretched or squeezed: 0.5 %.
    static constexpr double kMaximumRatio = 0.005;

    // Frames given out: `firstFrame` on the monotonic frame count, then
    // interleaved samples; valid for the call only.
    struct Run {
        std::int64_t firstFrame = 0;
        std::int64_t frames = 0;
        std::span<const float> samples;
    };
    using RunSink = std::function<void(const Run&)>;

    // Throws SystemAudioClockSteeringError.
    SystemAudioClockSteering(int rate, int channels);
    ~SystemAudioClockSteering();
    SystemAudioClockSteering(const SystemAudioClockSteering&) = delete;
    SystemAudioClockSteering& operator=(const SystemAudioClockSteering&) = delete;

    int rate() const noexcept { return m_rate; }
    int channels() const noexcept { return m_channels; }

    // One slice of `frames` interleaved frames whose first frame was played
    // at `firstFrameTime` (CLOCK_MONOTONIC seconds). Throws
    // SystemAudioClockSteeringError.
    void push(const float* samples, std::int64_t frames, double firstFrameTime, const RunSink& sink);
    // The output begins at `time` even when the first slice comes later
    // (a sink that sends nothing yet): the wait is then silence. Only before
    // the first slice.
    void startAt(double time);
    // No data has come for a while: silence up to `time` when the output
    // stands more than a step before it. Nothing before the first slice.
    void fillSilenceUntil(double time, const RunSink& sink);

    bool hasStarted() const noexcept { return m_started; }
    // The monotonic frame number of the next frame given out.
    std::int64_t nextFrame() const noexcept { return m_nextFrame; }
    // The output's stretch now, positive when it is lengthened.
    double currentRatio() const noexcept { return m_ratio; }

private:
    void convert(const float* samples, std::int64_t frames, const RunSink& sink);
    void silence(std::int64_t frames, const RunSink& sink);
    void steer(double offsetFrames);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    const int m_rate;
    const int m_channels;
    bool m_started = false;
    std::int64_t m_nextFrame = 0;
    // Smoothed offset of the output from the slices' stamps, in frames;
    // positive when the output is ahead.
    double m_offset = 0;
    std::int64_t m_framesSinceSteer = 0;
    double m_ratio = 0;
};
