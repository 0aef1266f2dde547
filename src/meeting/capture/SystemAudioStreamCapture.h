#pragma once

#include "core/Clock.h"
#include "meeting/capture/SystemAudioCapture.h"
#include "platform/systemaudio/SystemAudioSource.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AudioFileWriters;
class FileOps;
class SerialExecutor;
class SystemAudioCaptureDelegate;
class SystemAudioCrashRecoveryWriter;
class SystemAudioTrackWriter;

// The capture's waits; tests lengthen the pad's so that no load can end it.
struct SystemAudioCaptureTiming {
    // How long a silence pad's chunk waits for room in the track's queue.
    double padReadySeconds = 1.0;
    double teardownSeconds = 10.0;
    // The stop of a restarted stream that was refused after its start.
    double refusedStreamStopSeconds = 5.0;
};

// The system capture over the platform's system audio source: one stream at
// a time, its buffers on the audio queue ("com.murmurscribe.audioCaptureQueue")
// into the AAC system track, the 16 kHz recovery copy and the owner's
// callbacks; restarted streams continue the same track where the stream
// timeline places them. There is no screen output: the source delivers
// audio only. Start, stop and restart run on the caller's thread (which runs
// an event loop) and never hold the capture's lock across a wait.
class SystemAudioStreamCapture final : public SystemAudioCapture, public SystemAudioStreamDelegate {
public:
    using Timing = SystemAudioCaptureTiming;

    // `ownApplicationIdentifier`: the program's own identifier, whose sound
    // the stream leaves out; empty when it has none.
    SystemAudioStreamCapture(SystemAudioSource& source, AudioFileWriters& writers, FileOps& files,
                             QString ownApplicationIdentifier, Clock& clock = SystemClock::shared(),
                             TimerSource& timers = QtTimerSource::shared(), Timing timing = {});
    ~SystemAudioStreamCapture() override;

    QCoro::Task<> start(const QString& systemTrackPath) override;
    QCoro::Task<bool> stop() override;
    void discardRecoveryFile() override;
    QCoro::Task<> restartStream(std::stop_token cancel) override;
    std::optional<QString> recoveryAudioFilePath() const override;

    void streamDidStop(SystemAudioStream& stream, std::exception_ptr error) override;

    // The settings of every stream: the first output, and the program's own
    // applications left out. Throws CaptureError (noDisplayAvailable) when
    // there is no output.
    static SystemAudioStreamSetup makeStreamSetup(const SystemAudioShareableContent& content,
                                                  const QString& ownApplicationIdentifier);

private:
    struct PendingStart {
        std::shared_ptr<SystemAudioStream> stream;
        std::exception_ptr stopError;
    };

    void prepareWriters(const QString& systemTrackPath);
    void runAbandonedStopCheck(bool abandoned, const std::exception_ptr& stopError);
    std::shared_ptr<SerialExecutor> audioQueue();

    SystemAudioSource& m_source;
    AudioFileWriters& m_writers;
    FileOps& m_files;
    const QString m_ownIdentifier;
    Clock& m_clock;
    TimerSource& m_timers;
    const Timing m_timing;

    mutable std::mutex m_streamLock;
    // Kept for the capture's life: a stream's queue must outlive the stream,
    // so it is declared before every member that holds one.
    std::shared_ptr<SerialExecutor> m_audioQueue;
    std::shared_ptr<SystemAudioStream> m_stream;
    std::shared_ptr<SystemAudioCaptureDelegate> m_delegate;
    std::shared_ptr<SystemAudioTrackWriter> m_writer;
    std::shared_ptr<SystemAudioCrashRecoveryWriter> m_recoveryWriter;
    std::optional<QString> m_audioFilePath;
    std::optional<QString> m_recoveryAudioFilePath;
    bool m_stopping = false;
    std::map<const SystemAudioStream*, PendingStart> m_pendingStarts;
    std::vector<std::shared_ptr<SystemAudioCaptureDelegate>> m_retiredOutputs;
};
