#pragma once

#include "core/Error.h"
#include "meeting/capture/MeetingAudioTransportEvent.h"
#include "core/MediaTime.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

// Why a restart of the system stream was refused.
class SystemAudioRestartError final : public Error {
public:
    enum class Kind { notRunning, streamStillRunning, stopped, abandoned };
    explicit SystemAudioRestartError(Kind kind);
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// The far side of a meeting: what the computer plays, into the system track
// ("system.m4a") and its crash-safe 16 kHz copy ("system-recovery.wav"
// beside it). One object serves meeting after meeting. Start, stop and
// restart are awaited on the GUI thread.
class SystemAudioCapture {
public:
    virtual ~SystemAudioCapture() = default;

    // Throws CaptureError (noDisplayAvailable, audioFileCreationFailed), the
    // stream's SystemAudioStreamError or the recovery copy's file error; a
    // failed start leaves what it made for stop and discardRecoveryFile.
    virtual QCoro::Task<> start(const QString& systemTrackPath) = 0;
    // True only when the system track was completed.
    virtual QCoro::Task<bool> stop() = 0;
    // Closes the copy's writer and deletes "system-recovery.wav".
    virtual void discardRecoveryFile() = 0;
    // Only for the stream restart controller: a new stream continues the
    // same track. Throws SystemAudioRestartError or the stream's error;
    // `cancel` abandons the attempt.
    virtual QCoro::Task<> restartStream(std::stop_token cancel) = 0;
    // The copy's location once a start chose it, until a discard.
    virtual std::optional<QString> recoveryAudioFilePath() const = 0;

    // Set before start, never while a capture runs. All but onStreamStopped
    // run on the capture's audio queue, one buffer at a time; onStreamStopped
    // on the thread of the event that ended the stream.
    std::function<void(float level)> onAudioLevel;
    std::function<void(const MediaTime& presentationTime)> onSessionStarted;
    // 16 kHz mono samples of each accepted buffer and of silence pads.
    std::function<void(const std::vector<float>& samples)> onRawSamples;
    std::function<void(const MeetingAudioTransportEvent&)> onTransportEvent;
    std::function<void(std::exception_ptr error)> onStreamStopped;
    std::function<void(double seconds)> onSilencePadded;
    std::function<void(const QString& reason)> onTimelineRejected;
};
