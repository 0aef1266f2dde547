#pragma once

#include "audio/RecorderError.h"
#include "audio/capture/RecorderControl.h"
#include "core/OneShotResult.h"
#include "platform/pulse/AudioInputTap.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class AudioDevices;
class AudioFileWriter;
class AudioFileWriters;
class AudioLevelMonitor;
class AudioRecorderDelegate;
class Clock;
class MicrophoneManager;
class MicrophonePermissionCoordinator;
class SerialExecutor;
class TemporaryFolders;
class TimerSource;
struct AudioDeviceInfo;
struct AudioFileSpec;
template <typename T>
class OneShotResult;

// Records the microphone into a file for note recordings when the audio-unit
// recorder is not in use. Two paths, both a record stream of the sound
// server at the device's own rate, mono:
// - the default-input path, on the system default input, when the
//   selection is Automatic;
// - the explicit-device path (the "capture session"), on the selected
//   microphone, with a settle time after a tear-down, a start wait and the
//   owner's handler for a device that fails while recording.
// Both write the format asked for, and fall back from AAC to WAV when AAC
// cannot be set up.
//
// Lives on the GUI thread; its operations interleave only at their awaits.
// Encoding and file writes run one at a time on the queue
// "com.murmurscribe.recorder.audio", fed from the stream's blocks.
class Recorder final : public QObject, public RecorderControl {
public:
    static constexpr double kAudioSubsystemReleaseDelay = 0.15;
    static constexpr std::chrono::milliseconds kSessionStartWait {200};
    static constexpr double kFallbackSampleRate = 48'000;
    static constexpr int kAACBitRate = 128'000;
    static constexpr int kBlockFrames = 1024;
    // How far the GUI thread may fall behind the stream before audio is
    // lost: about 5.5 s at 48 kHz, 1 MiB allocated when a recording starts.
    static constexpr int kRingBlocks = 256;

    struct Services {
        MicrophonePermissionCoordinator& permission;
        MicrophoneManager& microphones;
        AudioLevelMonitor& levelMonitor;
        AudioDevices& devices;
        AudioInputTap& tap;
        AudioFileWriters& writers;
        TemporaryFolders& temporaryFolders;
        Clock& clock;
        TimerSource& timers;
    };

    explicit Recorder(Services services);
    ~Recorder() override;

    // Throws RecorderError; CancelledError when `stop` ends the settle wait;
    // the writer's own error when the WAV fallback of the default input
    // cannot even be created. On return activeRecordingURL() names the file
    // being written (the ".wav" after a fallback). The delegate is told of
    // the default-input recording's end; it must outlive the recording.
    QCoro::Task<> startRecording(QUrl toOutputFile, AudioRecorderDelegate& delegate, RecorderFormat format,
                                 std::stop_token stop = {}) override;
    QCoro::Task<> stopRecording() override;
    // The file has no gap for a pause.
    QCoro::Task<> pauseRecording() override;
    QCoro::Task<> resumeRecording() override;
    // Brings the default input up with a throw-away recording in the private
    // temporary folder, removed on every path. Never fails.
    QCoro::Task<> prewarm() override;
    // The explicit-device path's tear-down: stops its stream, finishes its
    // file and clears it.
    QCoro::Task<> cleanupCaptureSession();

    std::optional<QUrl> activeRecordingURL() const override { return m_activeRecordingURL; }
    bool isUsingCaptureSession() const;

    // Set by the owner before a start; called at most once when the
    // explicit-device recording's stream fails, after its tear-down, then
    // cleared.
    std::function<void()> onCaptureSessionInterrupted;
    void setOnCaptureSessionInterrupted(std::function<void()> callback) override {
        onCaptureSessionInterrupted = std::move(callback);
    }

    // The private temporary folder's subfolder of recordings and prewarm files.
    static constexpr QStringView kTemporaryFolderName = u"Recorder";

private:
    struct Session;
    struct WriterAttempt;
    class AudioSampleBufferDelegate;

    std::optional<double> defaultInputSampleRate() const;
    std::optional<double> nativeSampleRate(const AudioDeviceInfo& device) const;
    int configureAudioOutput(const AudioDeviceInfo& device) const;

    std::unique_ptr<Session> newSession(bool explicitDevice, AudioInputTap::Input input);
    QCoro::Task<WriterAttempt> tryCreateWriter(QString path, AudioFileSpec spec);
    QCoro::Task<> startRecordingWithCaptureSession(QUrl toOutputFile, AudioDeviceInfo device, RecorderFormat format,
                                                   std::stop_token stop);
    QCoro::Task<> startDefaultInputRecording(QUrl toOutputFile, AudioRecorderDelegate* delegate,
                                             RecorderFormat format, double sampleRate);
    QCoro::Task<bool> tryDefaultInputRecording(QUrl file, AudioRecorderDelegate* delegate, AudioFileSpec spec,
                                               WriterAttempt attempt);
    QCoro::Task<bool> startSessionAndWait(quint64 sessionId);
    bool openStream(Session& session, AudioInputTap::Events events);
    // `started` is settled by the stream's start or end; may be null.
    AudioInputTap::Events streamEvents(quint64 sessionId, std::shared_ptr<OneShotResult<bool>> started);
    void installCaptureSessionObservers(Session& session);
    void onStreamEnded(quint64 sessionId, const QString& detail);
    static QCoro::Task<> handleCaptureSessionFailure(QPointer<Recorder> self);
    static QCoro::Task<> handleDefaultInputEnd(QPointer<Recorder> self, quint64 sessionId, QString detail);
    // The file's failure, if it failed.
    QCoro::Task<std::optional<QString>> endSession(std::unique_ptr<Session> session);
    QCoro::Task<> finishDefaultInputRecording(bool stoppedByOwner);
    QCoro::Task<> endEarlierRecording();
    // A start has no session until its waits (the settle time, the writer)
    // are over; a stop, a pause or another start that comes meanwhile waits
    // for it to end, so it acts on the recording the start made. Throws
    // CancelledError when the recorder went meanwhile.
    QCoro::Task<> waitForStartInFlight();
    void endStartInFlight();

    MicrophonePermissionCoordinator& m_permission;
    MicrophoneManager& m_microphones;
    AudioLevelMonitor& m_levelMonitor;
    AudioDevices& m_devices;
    AudioInputTap& m_tap;
    AudioFileWriters& m_writers;
    TemporaryFolders& m_temporaryFolders;
    Clock& m_clock;
    TimerSource& m_timers;
    std::shared_ptr<SerialExecutor> m_audioQueue;

    std::unique_ptr<Session> m_session;
    quint64 m_sessionCount = 0;
    std::optional<QUrl> m_activeRecordingURL;
    // Monotonic seconds of the last tear-down of an explicit-device session.
    std::optional<double> m_lastSessionCleanupTime;
    bool m_startInFlight = false;
    std::vector<std::shared_ptr<OneShotResult<void>>> m_startWaiters;
};

// A new file name for a recording in the private temporary folder:
// "recording_<UUID>.m4a" or ".wav". Throws TemporaryFolderError.
QUrl newTemporaryRecordingURL(TemporaryFolders& folders, RecorderFormat format);
