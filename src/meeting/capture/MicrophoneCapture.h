#pragma once

#include "meeting/capture/MeetingAudioTransportEvent.h"
#include "meeting/capture/MeetingMicrophoneWriterCompletion.h"
#include "meeting/store/MeetingMicrophoneRestartReceipt.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The route a microphone track started on.
struct MicrophoneStartResult {
    MeetingMicrophoneRouteCategory requestedCategory = MeetingMicrophoneRouteCategory::automatic;
    MeetingMicrophoneRouteCategory effectiveCategory = MeetingMicrophoneRouteCategory::unknown;
    // The chosen microphone was replaced by the system default.
    bool routeFallback = false;
    bool operator==(const MicrophoneStartResult&) const = default;
};

// How a microphone track's stop went. The writer closed and the engine was
// torn down; the writer closed but the engine's teardown ran out of time;
// or the writer was still closing when the stop stopped waiting for it (the
// close goes on by itself, see lastWriterClose).
enum class MicrophoneStopOutcome { stopped, engineTeardownTimedOut, writerPending };

// The near side of a meeting: the user's microphone into "mic.wav". What the
// capture manager needs of it to start; one object serves meeting after
// meeting. GUI thread, except the callbacks.
class MicrophoneCapture {
public:
    virtual ~MicrophoneCapture() = default;

    // True at once when access is already granted, else the user's answer.
    virtual QCoro::Task<bool> requestAuthorizationIfNeeded() = 0;
    // Whether access is granted now, without asking.
    virtual bool isAuthorized() const = 0;
    // Reserves the generation of the next start; a stop before that start
    // makes it fail as cancelled.
    virtual qint64 nextStartGeneration() = 0;
    // Throws CaptureError (audioFileCreationFailed, streamStartFailed) or
    // CancelledError when `generation` is no longer the current one.
    virtual QCoro::Task<MicrophoneStartResult> start(const QString& trackPath, qint64 generation) = 0;
    // Ends the running track. Bounded by the capture's own waits (the
    // engine's teardown, then its writer's close); never throws.
    virtual QCoro::Task<MicrophoneStopOutcome> stop() = 0;
    // The track file of the running or last start; none before any start.
    virtual std::optional<QString> audioFilePath() const = 0;
    // The close of the last stop's writer, taken out: later calls give none
    // until another stop.
    virtual std::shared_ptr<MeetingMicrophoneWriterCompletion> takeLastWriterClose() = 0;
    // Buffers the writer wrote to the track of the running or last start.
    virtual qint64 writtenBufferCount() const = 0;

    // Set before start; a start keeps the ones set at that moment. Levels on
    // the audio thread, samples and transport events on the writer's queue,
    // route recoveries on the GUI thread.
    std::function<void(float level)> onAudioLevel;
    std::function<void(const std::vector<float>& samples)> onSamples;
    std::function<void(const MeetingAudioTransportEvent&)> onTransportEvent;
    std::function<void(const MeetingMicrophoneRestartReceipt&, double uptime)> onRouteRecovery;
};

// No microphone capture in this build: access is never granted, so a
// meeting runs on system audio alone, and a start that is tried anyway
// fails.
class NullMicrophoneCapture final : public MicrophoneCapture {
public:
    QCoro::Task<bool> requestAuthorizationIfNeeded() override;
    bool isAuthorized() const override { return false; }
    qint64 nextStartGeneration() override;
    QCoro::Task<MicrophoneStartResult> start(const QString& trackPath, qint64 generation) override;
    // Nothing ever ran, so there is nothing to stop, no file and no close.
    QCoro::Task<MicrophoneStopOutcome> stop() override;
    std::optional<QString> audioFilePath() const override { return std::nullopt; }
    std::shared_ptr<MeetingMicrophoneWriterCompletion> takeLastWriterClose() override { return nullptr; }
    qint64 writtenBufferCount() const override { return 0; }

private:
    std::mutex m_lock;
    qint64 m_generation = 0;
};
