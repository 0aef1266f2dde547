#pragma once

#include "audio/recorder/AUHALRecorderControl.h"
#include "core/Clock.h"
#include "platform/power/SystemSleepEvents.h"
#include "platform/pulse/AudioDevices.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

class AUHALLiveSampleConverter;
class AudioLevelMonitor;
class AudioRecordStream;
class AudioRecordStreams;
class MicrophoneManager;
class MicrophonePermissionCoordinator;
class QObject;
class QThread;
class RecordingFile;
class RecordingFiles;
class SerialExecutor;
class SettingsStore;
class VoiceTypingLatencyTrace;
class VoiceTypingReadinessSink;
struct RecorderContext;

// The microphone recorder of voice typing and of note recordings: a record
// stream of the input device, written to a 16 kHz mono 16-bit WAV file,
// with live 16 kHz samples, a level and silence alerts while it records.
// Between recordings it keeps a stopped stream for the device the next
// recording will most likely use ("prewarm"), so that a start only has to
// uncork it. Bluetooth inputs are never kept open, and a stream that
// delivered pure digital silence is dropped after its recording.
//
// An actor: its state belongs to one thread of its own (or, for tests that
// drive a fake clock, the thread that created it), on which every operation
// runs, one step at a time, re-entrant at its waits. The operations may be
// awaited from any thread that runs an event loop; the callbacks are called
// on the recorder's thread. Design notes: docs/design/audio.md.
class AUHALRecorder final : public AUHALRecorderControl {
public:
    // Where the recorder's work runs.
    enum class Thread { own, caller };

    struct Services {
        AudioDevices& devices;
        MicrophoneManager& microphones;
        MicrophonePermissionCoordinator& permission;
        SettingsStore& settings;
        AudioRecordStreams& streams;
        RecordingFiles& files;
        SystemSleepEvents& sleepEvents;
        const Clock& clock;
        TimerSource& timers;
        VoiceTypingLatencyTrace& latencyTrace;
        VoiceTypingReadinessSink& readinessSink;
        // Told on its own thread that a recording could open the microphone.
        AudioLevelMonitor* levelMonitor = nullptr;
        Thread thread = Thread::own;
    };

    static constexpr auto kWriterQueueLabel = u"com.murmurscribe.auhal.writer";
    static constexpr auto kLiveSamplesQueueLabel = u"com.murmurscribe.auhal.live-samples";
    static constexpr std::chrono::milliseconds kDrainInterval {50};
    static constexpr std::chrono::milliseconds kStartRetryDelay {500};
    static constexpr int kStartRetries = 3;
    static constexpr std::chrono::milliseconds kDeviceChangePrewarmDelay {250};
    static constexpr int kScratchCapacity = 9600;
    static constexpr float kSilenceThreshold = 0.005f;
    static constexpr float kTailQuietThreshold = 0.002f;
    static constexpr int kSilenceAlertDrains = 30;
    static constexpr int kSilentFallbackDrains = 160;
    static constexpr double kSilentInputCooldownSeconds = 60;

    explicit AUHALRecorder(Services services);
    ~AUHALRecorder() override;
    AUHALRecorder(const AUHALRecorder&) = delete;
    AUHALRecorder& operator=(const AUHALRecorder&) = delete;

    // Releases the stream, the file and every listener, and ends the
    // recorder's own thread, while the services it was built on still
    // exist: a detached task can hold the recorder past them, and its last
    // release then tears nothing down. Work asked of the recorder's thread
    // later never runs. The destructor does this when it has not run.
    void shutdown();

    // Prepares (or keeps) a stopped stream for the device a start would use
    // now. Never fails.
    QCoro::Task<> prewarm() override;
    // Creates the WAV file at `path` (replacing one), starts capturing and
    // returns once the stream runs and the readiness wait is over. Throws
    // AUHALStartError, RecorderError (couldNotStartRecording) or, when
    // `stop` asked during a retry, CancelledError.
    QCoro::Task<> startRecording(QString path, bool preferBuiltIn, std::optional<QUuid> voiceTypingSessionID,
                                 std::stop_token stop = {}) override;
    // When it returns the file is complete and closed. Never fails.
    QCoro::Task<> stopRecording() override;
    QCoro::Task<> pauseRecording() override;
    QCoro::Task<> resumeRecording() override;
    // Waits between the release of the trigger key and the stop. Never fails.
    QCoro::Task<VoiceTypingTailDecision> waitForTailGrace(VoiceTypingTailPolicy policy, int minimumMilliseconds,
                                                          int maximumMilliseconds, std::stop_token stop = {}) override;
    // Installs (or, empty, removes) the one live-sample consumer. Removing
    // waits until every block already queued was delivered.
    QCoro::Task<> setOnStreamingSamples(StreamingSamplesCallback callback) override;
    QCoro::Task<> detachStreamingSamples() override;
    QCoro::Task<RunningState> runningState() override;

    // Set before a start; called on the recorder's thread. An interruption
    // takes its callback out (and clears the other two of the three below),
    // so each fires at most once per recording.
    void setOnSilenceDetected(SilenceCallback callback) override;
    void setOnAudioLevel(LevelCallback callback) override;
    void setOnDeviceInterrupted(InterruptionCallback callback) override;
    void setOnDeviceSwitched(DeviceSwitchedCallback callback) override;
    void setOnSleepInterrupted(InterruptionCallback callback) override;

private:
    void tearDown();
    template <typename T, typename Body>
    QCoro::Task<T> onActor(Body body);
    template <typename T>
    static QCoro::Task<> settleFrom(QCoro::Task<T> task, std::shared_ptr<void> result);
    void post(std::function<void()> job);

    // Lifecycle.
    QCoro::Task<> prewarmOnActor();
    void prewarmNow();
    QCoro::Task<> startOnActor(QString path, bool preferBuiltIn, std::optional<QUuid> sessionID,
                               std::stop_token stop);
    QCoro::Task<> stopOnActor();
    QCoro::Task<VoiceTypingTailDecision> tailGraceOnActor(VoiceTypingTailPolicy policy, int minimumMilliseconds,
                                                          int maximumMilliseconds, std::stop_token stop);
    QCoro::Task<> setStreamingOnActor(StreamingSamplesCallback callback);
    QCoro::Task<RunningState> runningStateOnActor();
    QCoro::Task<> flushLiveSamples();
    QCoro::Task<> sleepFor(double seconds, std::stop_token stop);
    QCoro::Task<> sleepQuietly(int milliseconds, std::stop_token stop);
    QCoro::Task<> setPausedOnActor(bool paused);
    double now() const;
    bool ownsRecording(quint64 startSerial) const;
    void abortStart();
    AudioDeviceId resolveDevice(bool preferBuiltIn) const;
    bool isMicrophoneAuthorized() const;
    QString currentSelection() const;
    void setActiveRecording(const std::optional<QString>& path);
    void traceLatency(const QString& text) const;
    double tailGraceSeconds() const;

    // Capture path.
    void setupAudioUnit(AudioDeviceId device);
    void disposeAudioUnit();
    void createOutputFile(const QString& path, double sampleRate);
    void closeOutputFile();
    void startWriteTimer();
    void cancelWriteTimer();
    void drainRingBuffer();
    bool switchDevice(AudioDeviceId device);
    int startStream();
    void stopStream();

    // Readiness and silence.
    QCoro::Task<> waitForReadiness(std::stop_token stop);
    void noteFirstFrame();
    void accountDrain(double sumOfSquares, qint64 frames, int peak);
    void evaluateSilence();
    void attemptSilentInputFallback();
    VoiceTypingAudioReadinessMetrics buildReadinessMetrics() const;

    // Interruptions, sleep and device changes.
    void installDeviceAliveListener(AudioDeviceId device);
    void removeDeviceAliveListener();
    void handleDeviceDied(AudioDeviceId device, quint64 streamGeneration);
    void handleWriteFailure(int status);
    void installSleepObserver();
    void removeSleepObserver();
    void handleSystemWillSleep();
    void installWakeObserver();
    void removeWakeObserver();
    void handleSystemDidWake();
    void installDeviceChangeObserver();
    void scheduleDeviceChangePrewarm();
    // Takes the callback of the interruption (the device one, or the sleep
    // one), clears the other two and calls it.
    void deliverInterruption(bool sleep);

    AudioDevices& m_devices;
    MicrophoneManager& m_microphones;
    MicrophonePermissionCoordinator& m_permission;
    SettingsStore& m_settings;
    AudioRecordStreams& m_streams;
    RecordingFiles& m_files;
    SystemSleepEvents& m_sleepEvents;
    const Clock& m_clock;
    TimerSource& m_timers;
    VoiceTypingLatencyTrace& m_latencyTrace;
    VoiceTypingReadinessSink& m_readinessSink;
    AudioLevelMonitor* m_levelMonitor;

    // The actor's thread and the object that stands for it.
    std::unique_ptr<QThread> m_thread;
    bool m_isShutDown = false;
    std::unique_ptr<QObject> m_actor;
    std::unique_ptr<SerialExecutor> m_liveSampleDeliveryQueue;

    // Callbacks, set from any thread.
    mutable std::mutex m_callbackLock;
    SilenceCallback m_onSilenceDetected;
    LevelCallback m_onAudioLevel;
    InterruptionCallback m_onDeviceInterrupted;
    DeviceSwitchedCallback m_onDeviceSwitched;
    InterruptionCallback m_onSleepInterrupted;

    // Everything below belongs to the actor's thread.
    std::optional<QString> m_activeRecordingURL;
    // Which start set up the recording in progress.
    quint64 m_startSerial = 0;
    quint64 m_recordingOwner = 0;
    std::unique_ptr<AudioRecordStream> m_audioUnit;
    // Counts streams, so that a start can tell its own from a replacement
    // and a late end notice from the current stream's.
    quint64 m_audioUnitGeneration = 0;
    bool m_isAudioUnitRunning = false;
    AudioDeviceId m_currentDeviceID = 0;
    QString m_prewarmedSelectionID;
    bool m_prewarmedPreferBuiltIn = false;
    std::shared_ptr<RecorderContext> m_context;
    std::unique_ptr<RecordingFile> m_extAudioFile;
    std::unique_ptr<TimerSource::Timer> m_writeTimer;
    StreamingSamplesCallback m_onStreamingSamples;
    std::unique_ptr<AUHALLiveSampleConverter> m_liveSampleConverter;
    float m_currentAudioLevel = 0;
    int m_silentDrainCount = 0;
    int m_tailQuietDrainCount = 0;
    bool m_silenceAlertFired = false;
    int m_silentStreakDrainsWithoutFrames = 0;
    bool m_silentStreakSawNonZeroSample = false;
    qint64 m_sessionFramesReceived = 0;
    int m_sessionPeakSampleMagnitude = 0;
    std::optional<AUHALSilenceCause> m_sessionSilenceAlertCause;
    bool m_discardPrewarmAfterStop = false;
    bool m_switchedInputThisSession = false;
    bool m_hasDetectedVoiceInSession = false;
    bool m_didAttemptSilentInputFallback = false;
    double m_recordingRequestTime = 0;
    double m_audioUnitStartedTime = 0;
    std::optional<double> m_firstFrameTime;
    std::optional<double> m_firstNonSilentFrameTime;
    bool m_hasReceivedFramesInSession = false;
    int m_consecutiveWriteFailures = 0;
    int m_lastWriteFailureStatus = 0;
    bool m_writeFailureInterruptionScheduled = false;
    AUHALReadinessInputRoute m_activeInputRoute = AUHALReadinessInputRoute::externalOrUnknown;
    AUHALReadinessStartPath m_activeStartPath = AUHALReadinessStartPath::unknown;
    std::optional<QUuid> m_activeVoiceTypingSessionID;
    std::unique_ptr<qint16[]> m_scratchBuffer;
    std::optional<double> m_deviceSampleRate;
    bool m_deviceAliveListenerInstalled = false;
    AudioDeviceId m_deviceAliveListenerDeviceID = 0;
    int m_sleepObserver = 0;
    int m_wakeObserver = 0;
    std::optional<QMetaObject::Connection> m_deviceChangeObserver;
    std::function<void()> m_cancelDeviceChangePrewarm;
    // Held while a recording runs, so the machine does not sleep before the
    // file was finished.
    std::unique_ptr<SystemSleepEvents::DelayHold> m_sleepDelay;
};
