/*
 * Plays the stream side of a microphone recovery episode from values a test sets, with no audio
 * running. Every successful start opens a new numbered segment, and progress() answers with data
 * only for the newest segment under the current generation. Retiring the old segment or abandoning
 * the active one moves the number on, so whatever was running then reads as stale.
 */
#pragma once

#include "core/Clock.h"
#include "meeting/capture/MeetingMicrophoneRecoveryEpisodeRun.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <map>
#include <stdexcept>
#include <vector>

// Streams of a scripted microphone: each start takes the next step of the
// script (a start error, a stream that stays silent, or one whose first
// buffer is placed at once with the step's pad and format). Records when
// each stream was started and which were torn down.
class FakeMeetingMicrophoneEpisodeStreams final : public MeetingMicrophoneEpisodeStreams {
public:
    struct Step {
        bool startFails = false;
        bool delivers = true;
        std::optional<AudioDeviceId> connectedTo;
        MeetingMicrophoneRouteCategory effectiveCategory = MeetingMicrophoneRouteCategory::unknown;
        double sampleRate = 48000;
        qint64 channelCount = 1;
        MeetingMicrophoneRestartPolicy::SilencePad pad;
    };
    struct StartCall {
        double at = 0;
        std::optional<AudioDeviceId> target;
        bool builtInFallback = false;
    };

    // Both references are kept, not copied, so the clock and the generation variable must outlive
    // this object. When a test changes its variable, progress() and retireOldSegment() treat the
    // earlier generation as stale at once.
    explicit FakeMeetingMicrophoneEpisodeStreams(const Clock& clock, const qint64& generation)
        : m_clock(clock), m_generation(generation) {}

    bool handlers = true;
    std::optional<AudioDeviceId> oldDevice;
    double oldRate = 48000;
    qint64 oldChannels = 2;
    // Not used up by a restart: the same step serves each call until the test changes it, and its
    // startFails is not consulted.
    std::optional<Step> oldRestart;
    std::deque<Step> script;
    std::optional<AudioDeviceId> builtIn;
    std::optional<AudioDeviceId> systemDefault;
    std::map<AudioDeviceId, MeetingMicrophoneRouteCategory> categories;
    std::vector<StartCall> starts;
    std::vector<StreamHandle> tornDown;
    bool teardownTimesOut = false;

    bool handlersPresent() const override { return handlers; }
    bool retireOldSegment(qint64 generation) override {
        if (generation != m_generation)
            return false;
        // Takes a number that no start was given: from 0 it goes to 1, and the next start gets
        // segment 2.
        ++m_activeSegment;
        return true;
    }
    std::optional<AudioDeviceId> oldStreamDevice() const override { return oldDevice; }
    double oldStreamSampleRate() const override { return oldRate; }
    qint64 oldStreamChannelCount() const override { return oldChannels; }
    std::optional<Started> restartOldStream(qint64) override {
        if (!oldRestart)
            return std::nullopt;
        return begin(0, *oldRestart);
    }
    Started startStream(std::optional<AudioDeviceId> target, const std::optional<QString>&,
                        std::optional<AudioDeviceId>, bool builtInFallback, qint64) override {
        starts.push_back({m_clock.monotonicSeconds(), target, builtInFallback});
        Step step;
        // With the script used up a start still succeeds but stays silent, unlike a default Step,
        // which delivers.
        step.delivers = false;
        if (!script.empty()) {
            step = script.front();
            script.pop_front();
        }
        // Thrown after the call is recorded and the step taken, but before begin(), so the active
        // segment is unchanged.
        if (step.startFails)
            throw std::runtime_error("The source refused the stream");
        if (!step.connectedTo)
            step.connectedTo = target;
        // Handles count start calls from 1, failed ones included, which leaves 0 to the restarted
        // old stream. If the first call fails and the second works, the second gets handle 2 but
        // segment 1 when nothing else moved the counter.
        return begin(qint64(starts.size()), step);
    }
    void abandonSegment(qint64 segment) override {
        // A late call for an older segment must not end the newer one that replaced it.
        if (segment == m_activeSegment)
            ++m_activeSegment;
    }
    SegmentProgress progress(qint64 generation, qint64 segment) const override {
        SegmentProgress progress;
        progress.current = generation == m_generation && segment == m_activeSegment;
        // A stale or silent segment keeps the defaults of SegmentProgress; a silent one that is
        // still active has current set.
        if (const auto found = m_delivering.find(segment); progress.current && found != m_delivering.end()) {
            progress.placementStarted = true;
            progress.placed = true;
            progress.pad = found->second.pad;
            progress.inputSampleRate = found->second.sampleRate;
            progress.inputChannelCount = found->second.channelCount;
        }
        return progress;
    }
    QCoro::Task<bool> teardown(StreamHandle stream) override {
        tornDown.push_back(stream);
        co_return !teardownTimesOut;
    }
    std::optional<AudioDeviceId> builtInInputDevice() const override { return builtIn; }
    std::optional<AudioDeviceId> systemDefaultInputDevice() const override { return systemDefault; }
    MeetingMicrophoneRouteCategory routeCategory(AudioDeviceId device) const override {
        const auto found = categories.find(device);
        return found == categories.end() ? MeetingMicrophoneRouteCategory::unknown : found->second;
    }

private:
    Started begin(StreamHandle stream, const Step& step) {
        const qint64 segment = ++m_activeSegment;
        if (step.delivers)
            m_delivering[segment] = step;
        Started started;
        started.stream = stream;
        started.segment = segment;
        started.effectiveCategory = step.effectiveCategory;
        started.adopted = {step.connectedTo, step.connectedTo, step.sampleRate, step.channelCount,
                           step.effectiveCategory};
        return started;
    }

    const Clock& m_clock;
    const qint64& m_generation;
    qint64 m_activeSegment = 0;
    std::map<qint64, Step> m_delivering;
};
