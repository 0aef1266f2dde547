/*
 * Drives a microphone recording from the choice of device to the closed file. The public
 * coroutines wrap a private body and hand it to onActor, which runs it on the actor's thread, so
 * the recording state needs no lock; the callbacks have one of their own. A start reuses or builds
 * the stream, resets the session state, creates the file and starts the drain timer before it
 * starts the stream, and a stop ends the stream before it drains, flushes and closes. Prewarming
 * leaves a stopped stream behind, with the microphone selection and preference it was made for,
 * and the next start compares both. Bodies can interleave at their waits, so a start carries a
 * serial number and a stream generation to recognise what is still its own.
 */
#include "audio/recorder/AUHALRecorder.h"

#include "audio/RecorderError.h"
#include "audio/RecordingSettings.h"
#include "audio/devices/AudioDeviceQueries.h"
#include "audio/devices/MicrophoneManager.h"
#include "audio/levels/AudioLevelMonitor.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "audio/power/AwakeTime.h"
#include "audio/recorder/AUHALLiveSampleConverter.h"
#include "audio/recorder/AUHALRecorderSupport.h"
#include "audio/recorder/AUHALStartError.h"
#include "audio/recorder/VoiceTypingRecorderHooks.h"
#include "core/CancelledError.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/SerialExecutor.h"
#include "platform/pulse/AudioRecordStreams.h"
#include "platform/pulse/RecorderContext.h"
#include "platform/recording/RecordingFiles.h"
#include "platform/settings/SettingKey.h"

#include <QFileInfo>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {


} // namespace

AUHALRecorder::AUHALRecorder(Services services)
    : m_devices(services.devices), m_microphones(services.microphones), m_permission(services.permission),
      m_settings(services.settings), m_streams(services.streams), m_files(services.files),
      m_sleepEvents(services.sleepEvents), m_clock(services.clock), m_timers(services.timers),
      m_latencyTrace(services.latencyTrace), m_readinessSink(services.readinessSink),
      m_levelMonitor(services.levelMonitor), m_actor(std::make_unique<QObject>()),
      m_liveSampleDeliveryQueue(std::make_unique<SerialExecutor>(QString::fromUtf16(kLiveSamplesQueueLabel))) {
    // With Thread::caller the actor stays on the thread that constructed the recorder, and that
    // thread's event loop has to run the queued work.
    if (services.thread == Thread::own) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QString::fromUtf16(kWriterQueueLabel));
        // Qt lets an object be pushed only from the thread it lives on, so the move happens here,
        // before anything is posted to the actor.
        m_actor->moveToThread(m_thread.get());
        m_thread->start();
    }
}

AUHALRecorder::~AUHALRecorder() {
    shutdown();
    // Work still posted to the actor is dropped with it.
    m_actor.reset();
}

void AUHALRecorder::shutdown() {
    // The flag is set before the work, so a later call, such as the one in the destructor, returns
    // at once. It is a plain bool: two threads must not call this at the same time.
    if (std::exchange(m_isShutDown, true))
        return;
    if (m_thread) {
        // Blocks until tearDown has run on the actor's thread, the only thread that may touch that
        // state. Calling shutdown from the recorder's own thread, for example inside a callback,
        // would wait for itself forever.
        QMetaObject::invokeMethod(m_actor.get(), [this] { tearDown(); }, Qt::BlockingQueuedConnection);
        // Jobs posted later wait on a thread that no longer runs them.
        m_thread->quit();
        // Once the thread has ended, nothing on it can still reach the members that the destructor
        // is about to free.
        m_thread->wait();
    } else {
        // No hop here, so with Thread::caller the shutdown has to come from the thread the actor
        // lives on.
        tearDown();
    }
}

// Observers, the pending prewarm and the timer go before the stream and the file, so that none of
// them starts new work on something already released.
void AUHALRecorder::tearDown() {
    removeSleepObserver();
    removeWakeObserver();
    if (m_deviceChangeObserver)
        QObject::disconnect(*std::exchange(m_deviceChangeObserver, std::nullopt));
    // The function is taken out of the member before it is called, so it runs at most once.
    if (m_cancelDeviceChangePrewarm)
        std::exchange(m_cancelDeviceChangePrewarm, nullptr)();
    cancelWriteTimer();
    // The stream goes first: after that no callback or end notice runs.
    disposeAudioUnit();
    closeOutputFile();
    // Released last, so the hold on system sleep lasts until the file is closed.
    m_sleepDelay.reset();
}

// Runs the task to its end and puts its value or exception into the shared result. The pointer
// arrives untyped and is cast back, so T must be the type onActor created the result with. Both
// parameters live in the coroutine frame, which keeps the result alive even if the waiting side is
// gone.
template <typename T>
QCoro::Task<> AUHALRecorder::settleFrom(QCoro::Task<T> task, std::shared_ptr<void> result) {
    auto outcome = std::static_pointer_cast<OneShotResult<T>>(result);
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->resolve();
        } else {
            outcome->resolve(co_await std::move(task));
        }
    } catch (...) {
        // Nobody awaits this coroutine itself, so an exception has to travel through the result to
        // reach the caller of the operation.
        outcome->fail(std::current_exception());
    }
}

// Awaits the body in place when already on the actor's thread; otherwise queues it there and waits
// for the result on the calling thread. The body must be a plain callable that returns a task, not
// a coroutine with captures: it is destroyed after the queued call, while the task may still be
// suspended.
template <typename T, typename Body>
QCoro::Task<T> AUHALRecorder::onActor(Body body) {
    if (QThread::currentThread() == m_actor->thread()) {
        if constexpr (std::is_void_v<T>) {
            co_await body();
            co_return;
        } else {
            co_return co_await body();
        }
    }
    auto result = std::make_shared<OneShotResult<T>>();
    // The task is made on the actor's thread: it starts running at once.
    const auto hop = [body = std::move(body), result]() mutable { settleFrom<T>(body(), result); };
    QMetaObject::invokeMethod(m_actor.get(), hop, Qt::QueuedConnection);
    // Lives in this coroutine's frame on the calling thread, so it exists exactly as long as the
    // wait does.
    QObject anchor;
    if constexpr (std::is_void_v<T>) {
        co_await result->wait(anchor);
    } else {
        co_return co_await result->wait(anchor);
    }
}

// Queued even when called on the actor's thread: the job runs in a later turn of the event loop,
// not inside the caller.
void AUHALRecorder::post(std::function<void()> job) {
    QMetaObject::invokeMethod(m_actor.get(), std::move(job), Qt::QueuedConnection);
}

QCoro::Task<> AUHALRecorder::prewarm() {
    const auto body = [this] { return prewarmOnActor(); };
    co_await onActor<void>(body);
}

QCoro::Task<> AUHALRecorder::startRecording(QString path, bool preferBuiltIn, std::optional<QUuid> voiceTypingSessionID,
                                            std::stop_token stop) {
    // The captures are copied again into the parameters of startOnActor, so the running start does
    // not depend on this lambda.
    const auto body = [this, path, preferBuiltIn, voiceTypingSessionID, stop] {
        return startOnActor(path, preferBuiltIn, voiceTypingSessionID, stop);
    };
    co_await onActor<void>(body);
}

QCoro::Task<> AUHALRecorder::stopRecording() {
    const auto body = [this] { return stopOnActor(); };
    co_await onActor<void>(body);
}

QCoro::Task<> AUHALRecorder::pauseRecording() {
    const auto body = [this] { return setPausedOnActor(true); };
    co_await onActor<void>(body);
}

QCoro::Task<> AUHALRecorder::resumeRecording() {
    const auto body = [this] { return setPausedOnActor(false); };
    co_await onActor<void>(body);
}

QCoro::Task<VoiceTypingTailDecision> AUHALRecorder::waitForTailGrace(VoiceTypingTailPolicy policy,
                                                                    int minimumMilliseconds, int maximumMilliseconds,
                                                                    std::stop_token stop) {
    const auto body = [this, policy, minimumMilliseconds, maximumMilliseconds, stop] {
        return tailGraceOnActor(policy, minimumMilliseconds, maximumMilliseconds, stop);
    };
    co_return co_await onActor<VoiceTypingTailDecision>(body);
}

QCoro::Task<> AUHALRecorder::setOnStreamingSamples(StreamingSamplesCallback callback) {
    const auto body = [this, callback] { return setStreamingOnActor(callback); };
    co_await onActor<void>(body);
}

QCoro::Task<> AUHALRecorder::detachStreamingSamples() { co_await setOnStreamingSamples({}); }

QCoro::Task<AUHALRecorder::RunningState> AUHALRecorder::runningState() {
    const auto body = [this] { return runningStateOnActor(); };
    co_return co_await onActor<RunningState>(body);
}

// All three values are read in one step on the actor, so they belong to the same moment.
QCoro::Task<AUHALRecorder::RunningState> AUHALRecorder::runningStateOnActor() {
    co_return RunningState {m_activeRecordingURL, m_isAudioUnitRunning, m_currentDeviceID};
}

// Stored under the lock rather than sent to the actor, so the callback is in place on return and
// the caller needs no event loop. The other setters below work the same way.
void AUHALRecorder::setOnSilenceDetected(SilenceCallback callback) {
    std::lock_guard lock(m_callbackLock);
    m_onSilenceDetected = std::move(callback);
}

void AUHALRecorder::setOnAudioLevel(LevelCallback callback) {
    std::lock_guard lock(m_callbackLock);
    m_onAudioLevel = std::move(callback);
}

void AUHALRecorder::setOnDeviceInterrupted(InterruptionCallback callback) {
    std::lock_guard lock(m_callbackLock);
    m_onDeviceInterrupted = std::move(callback);
}

void AUHALRecorder::setOnDeviceSwitched(DeviceSwitchedCallback callback) {
    std::lock_guard lock(m_callbackLock);
    m_onDeviceSwitched = std::move(callback);
}

void AUHALRecorder::setOnSleepInterrupted(InterruptionCallback callback) {
    std::lock_guard lock(m_callbackLock);
    m_onSleepInterrupted = std::move(callback);
}

// ---- on the actor ----

double AUHALRecorder::now() const { return m_clock.monotonicSeconds(); }

bool AUHALRecorder::isMicrophoneAuthorized() const { return m_permission.isAuthorized(); }

QString AUHALRecorder::currentSelection() const { return m_microphones.selectedDeviceId(); }

// Falls back to the system's default input when the microphone manager resolves nothing. Callers
// treat an id of 0 as "no input device".
AudioDeviceId AUHALRecorder::resolveDevice(bool preferBuiltIn) const {
    if (const std::optional<AudioDeviceId> resolved = m_microphones.resolveRecordingDeviceID(preferBuiltIn))
        return *resolved;
    return m_devices.snapshot().defaultInputId();
}

// Writes nothing unless a latency origin is set. With an origin of 10.0 s and a current time of
// 10.0423 s the line starts with +42.3 ms, padded to six characters.
void AUHALRecorder::traceLatency(const QString& text) const {
    const std::optional<double> origin = m_latencyTrace.fnLatencyOrigin();
    if (!origin)
        return;
    logLine(QString::asprintf("[FnLatency] +%6.1fms  ", (now() - *origin) * 1000.0) + text);
}

// Couples the active path to the hold on system sleep: setting a path takes a hold unless one
// exists, clearing it releases the hold. The path also marks a start in progress for prewarmNow
// and ownsRecording, so clear it only after the file is closed.
void AUHALRecorder::setActiveRecording(const std::optional<QString>& path) {
    m_activeRecordingURL = path;
    if (!path)
        m_sleepDelay.reset();
    else if (!m_sleepDelay)
        m_sleepDelay = m_sleepEvents.holdSleepDelay(u"Finishing a recording before the system sleeps"_s);
}

// Ends with CancelledError when the token asks for a stop; callers that must not fail have to
// catch it.
QCoro::Task<> AUHALRecorder::sleepFor(double seconds, std::stop_token stop) {
    co_await sleepOnSuspendingClock(AwakeClock {m_clock, m_timers}, seconds, stop);
}

QCoro::Task<> AUHALRecorder::prewarmOnActor() {
    prewarmNow();
    co_return;
}

// Contains no wait, so it runs as a single step that no start or stop can interleave with.
// Problems are logged, not thrown.
void AUHALRecorder::prewarmNow() {
    if (!isMicrophoneAuthorized()) {
        logLine(u"AUHALRecorder: Skipping prewarm — no microphone permission");
        return;
    }
    // The path stays set from the start until the stop or abort, so a prewarm cannot swap the
    // stream under a recording.
    if (m_activeRecordingURL) {
        logLine(u"AUHALRecorder: Skipping prewarm — a recording start is in progress");
        return;
    }
    const bool preferBuiltIn = RecordingSettings::voiceTypingPreferBuiltInMic.read(m_settings);
    const AudioDeviceId device = resolveDevice(preferBuiltIn);
    if (device == 0) {
        logLine(u"AUHALRecorder: No input device available for prewarm");
        return;
    }
    // A stopped stream left from an earlier device is closed here too; the observers are installed
    // although no stream is kept.
    if (isBluetoothTransport(inputTransportType(m_devices, device))) {
        if (m_audioUnit && !m_isAudioUnitRunning)
            disposeAudioUnit();
        installDeviceChangeObserver();
        installSleepObserver();
        logLine(u"AUHALRecorder: Skipping prewarm for Bluetooth device %1"_s.arg(device));
        return;
    }
    // A stream that ended (its device went, the server restarted) can never
    // run again, even when the device came back under the same id.
    if (m_audioUnit && m_currentDeviceID == device && !m_audioUnit->hasEnded()) {
        // The same device can be reached through another selection. Refreshing both keys lets the
        // next start take its fast path instead of resolving the device again.
        m_prewarmedPreferBuiltIn = preferBuiltIn;
        m_prewarmedSelectionID = currentSelection();
        logLine(u"AUHALRecorder: Already prewarmed for device %1"_s.arg(device));
        return;
    }
    if (m_audioUnit)
        disposeAudioUnit();
    try {
        setupAudioUnit(device);
    } catch (const Error& error) {
        logLine(u"AUHALRecorder: Prewarm failed: "_s + error.logDetail());
        return;
    }
    m_prewarmedPreferBuiltIn = preferBuiltIn;
    m_prewarmedSelectionID = currentSelection();
    logLine(u"AUHALRecorder: Prewarmed for device %1 ✅"_s.arg(device));
    installDeviceChangeObserver();
    installSleepObserver();
}

// True when no recording is active, or when this start set it up. If start 4 waits for a retry
// while start 5 takes over, the owner is 5, and start 4 gets false and must leave file and stream
// alone.
bool AUHALRecorder::ownsRecording(quint64 startSerial) const {
    return !m_activeRecordingURL || m_recordingOwner == startSerial;
}

// There is no wait between the entry and the first startStream, so no other operation sees a
// half-prepared session. Everything after that has to reckon with a stop or another start having
// run in between.
QCoro::Task<> AUHALRecorder::startOnActor(QString path, bool preferBuiltIn, std::optional<QUuid> sessionID,
                                          std::stop_token stop) {
    const quint64 startSerial = ++m_startSerial;
    // The origin of the latency trace when there is one, otherwise the moment of entry.
    m_recordingRequestTime = m_latencyTrace.fnLatencyOrigin().value_or(now());
    m_audioUnitStartedTime = 0;
    m_firstFrameTime.reset();
    m_firstNonSilentFrameTime.reset();
    m_hasReceivedFramesInSession = false;
    m_activeStartPath = AUHALReadinessStartPath::unknown;
    m_activeVoiceTypingSessionID = sessionID;
    traceLatency(u"AUHAL: entered"_s);

    // Read at every start: a grant remembered from earlier does not count.
    if (!isMicrophoneAuthorized()) {
        logLine(u"AUHALRecorder: Refusing to open microphone without current TCC authorization");
        throw AUHALStartError::microphonePermission();
    }
    const QString selection = currentSelection();

    AudioDeviceId device = 0;
    // Skips resolving the device only if the selection and preference are those of the prewarm,
    // the device is still listed and its stream has not ended. Picking another microphone after
    // the prewarm changes the selection and leads to the other branch.
    if (m_audioUnit && m_currentDeviceID != 0 && preferBuiltIn == m_prewarmedPreferBuiltIn
        && selection == m_prewarmedSelectionID && inputDeviceInfo(m_devices.snapshot(), m_currentDeviceID)
        && !m_audioUnit->hasEnded()) {
        device = m_currentDeviceID;
        traceLatency(u"AUHAL: device fast path (prewarmed id=%1)"_s.arg(device));
    } else {
        device = resolveDevice(preferBuiltIn);
        traceLatency(u"AUHAL: device resolved (id=%1)"_s.arg(device));
    }
    if (device == 0)
        throw AUHALStartError::deviceUnavailable();

    if (m_audioUnit && m_currentDeviceID == device && !m_audioUnit->hasEnded()) {
        const std::optional<AudioDeviceInfo> info = inputDeviceInfo(m_devices.snapshot(), device);
        const double rate = info ? info->sampleRate : 0;
        // The file below is created with the stored rate, so it has to match the device. A stream
        // set up at 48000 Hz is rebuilt when the device now reports 44100; a difference of up to 1
        // Hz, or an unknown rate, counts as unchanged.
        if (m_deviceSampleRate && rate > 0 && std::abs(rate - *m_deviceSampleRate) > 1.0) {
            logLine(u"AUHALRecorder: ⚠️ device %1 rate changed %2 → %3 Hz, rebuilding AudioUnit"_s.arg(device).arg(
                shortestRateText(*m_deviceSampleRate), shortestRateText(rate)));
            m_activeStartPath = AUHALReadinessStartPath::sampleRateRebuild;
            disposeAudioUnit();
            setupAudioUnit(device);
            traceLatency(u"AUHAL: rebuilt AU after sample-rate change"_s);
        } else {
            m_activeStartPath = AUHALReadinessStartPath::prewarmed;
            traceLatency(u"AUHAL: reused prewarmed AudioUnit"_s);
        }
    } else {
        m_activeStartPath = AUHALReadinessStartPath::coldSetup;
        if (m_audioUnit)
            disposeAudioUnit();
        setupAudioUnit(device);
        traceLatency(u"AUHAL: setupAudioUnit done (cold path)"_s);
    }

    // Stored after a cold setup as well, so a stream kept after the stop can serve the next start.
    m_prewarmedSelectionID = selection;
    m_prewarmedPreferBuiltIn = preferBuiltIn;
    if (!m_audioUnit || !m_deviceSampleRate)
        throw RecorderError(RecorderError::Kind::couldNotStartRecording, u"no stream after setup"_s);
    // Read after any rebuild above, so that it names the stream this start will really use.
    const quint64 unitOfThisStart = m_audioUnitGeneration;

    // A reused stream brings its context along from earlier use, so the context and the session
    // counters start over here.
    m_context->resetForRecording();
    m_currentAudioLevel = 0;
    m_silentDrainCount = 0;
    m_silentStreakDrainsWithoutFrames = 0;
    m_sessionFramesReceived = 0;
    m_sessionPeakSampleMagnitude = 0;
    m_tailQuietDrainCount = 0;
    m_silentStreakSawNonZeroSample = false;
    m_silenceAlertFired = false;
    m_hasDetectedVoiceInSession = false;
    m_didAttemptSilentInputFallback = false;
    m_sessionSilenceAlertCause.reset();

    // Comes before setActiveRecording, so a failure to create the file leaves the active path as
    // it was.
    createOutputFile(path, *m_deviceSampleRate);
    traceLatency(u"AUHAL: ExtAudioFile setup"_s);

    setActiveRecording(path);
    m_recordingOwner = startSerial;
    m_consecutiveWriteFailures = 0;
    m_lastWriteFailureStatus = 0;
    m_writeFailureInterruptionScheduled = false;

    // Timer and listeners are in place before the stream starts; abortStart takes them down again
    // if it does not.
    startWriteTimer();
    installDeviceAliveListener(device);
    installSleepObserver();

    // A stop, an interruption or another start may run while this start
    // waits; after each wait it checks that the stream and the file are
    // still its own.
    const auto stillOurs = [&] { return m_audioUnitGeneration == unitOfThisStart && m_activeRecordingURL == path; };
    int status = startStream();
    // A status of 0 means the stream started. With three retries there are at most four attempts
    // and three waits of 0.5 s, so a persistent failure is reported after about 1.5 s.
    for (int retry = 1; status != 0; ++retry) {
        if (retry > kStartRetries) {
            abortStart();
            throw AUHALStartError::audioUnitStart(status);
        }
        logLine(u"AUHALRecorder: AudioOutputUnitStart failed (%1), retry %2/3..."_s.arg(status).arg(retry));
        try {
            co_await sleepFor(std::chrono::duration<double>(kStartRetryDelay).count(), stop);
        } catch (const CancelledError&) {
            // A cancelled start must not leave its file open, its timer
            // draining and its listeners installed (later prewarms would
            // all see "a start in progress").
            if (ownsRecording(startSerial))
                abortStart();
            throw;
        }
        if (!stillOurs()) {
            logLine(u"AUHALRecorder: AudioUnit was disposed during the start retry — aborting start");
            if (ownsRecording(startSerial))
                abortStart();
            throw RecorderError(RecorderError::Kind::couldNotStartRecording, u"torn down during the start retry"_s);
        }
        status = startStream();
    }

    traceLatency(u"AUHAL: AudioOutputUnitStart returned"_s);
    // Set only after a successful start, so a stop arriving during the retries of a first start
    // skips the tail grace and stopStream.
    m_isAudioUnitRunning = true;
    m_audioUnitStartedTime = now();

    co_await waitForReadiness(stop);

    if (m_levelMonitor) {
        AudioLevelMonitor* monitor = m_levelMonitor;
        // The lambda holds a copy of the monitor pointer instead of this, and the call is queued
        // to the monitor's own thread.
        QMetaObject::invokeMethod(monitor, [monitor] { monitor->setHasPermission(true); }, Qt::QueuedConnection);
    }

    // Readiness waiting let other operations run, so success is reported only if stream and path
    // are still those of this start.
    if (stillOurs()) {
        logLine(u"AUHALRecorder: Recording started → "_s + QFileInfo(path).fileName());
        co_return;
    }
    logLine(u"AUHALRecorder: Recording start was torn down before it could be handed over — reporting failure");
    if (ownsRecording(startSerial)) {
        m_isAudioUnitRunning = false;
        abortStart();
    }
    throw RecorderError(RecorderError::Kind::couldNotStartRecording, u"torn down before the hand-over"_s);
}

// Undoes what a start set up, without checking who owns it: callers must make sure the recording
// is theirs. The timer ends first, so no drain meets a closed file, and as the stream is disposed
// too, the next start builds a new one.
void AUHALRecorder::abortStart() {
    cancelWriteTimer();
    closeOutputFile();
    removeDeviceAliveListener();
    removeSleepObserver();
    setActiveRecording(std::nullopt);
    disposeAudioUnit();
}

// How long captured sound may still be on its way, plus 20 ms, kept between 50 and 500 ms. At
// 48000 Hz, 4800 frames give 100 + 20 = 120 ms, while 480 frames give 30 ms and are raised to 50.
// Latencies the stream does not report count as 0.
double AUHALRecorder::tailGraceSeconds() const {
    if (!m_audioUnit || m_currentDeviceID == 0 || !m_deviceSampleRate || !(*m_deviceSampleRate > 0))
        return 0.05;
    const AudioRecordStream::Latency latency = m_audioUnit->latency();
    const double frames = latency.latencyFrames.value_or(0) + latency.safetyOffsetFrames.value_or(0)
                          + latency.bufferFrames.value_or(0);
    return std::clamp(frames / *m_deviceSampleRate + 0.02, 0.05, 0.5);
}

QCoro::Task<> AUHALRecorder::stopOnActor() {
    // Taken out before the first wait, so a second stop that runs during the grace does not report
    // the same session again.
    const std::optional<QUuid> sessionID = std::exchange(m_activeVoiceTypingSessionID, std::nullopt);
    if (!m_audioUnit)
        co_return;

    const double t0 = now();
    double grace = 0;
    double hardware = 0;
    if (m_isAudioUnitRunning) {
        // The samples still in the device's input pipeline belong to the recording.
        const double graceStart = now();
        try {
            // The empty token means no caller can cut this short; the drain timer keeps running
            // meanwhile.
            co_await sleepFor(tailGraceSeconds(), {});
        } catch (const CancelledError&) {
        }
        grace = now() - graceStart;
        const double hardwareStart = now();
        // Checked again because another operation may have stopped or disposed the stream during
        // the wait.
        if (m_audioUnit && m_isAudioUnitRunning)
            stopStream();
        hardware = now() - hardwareStart;
        m_isAudioUnitRunning = false;
    }

    cancelWriteTimer();
    const double drainStart = now();
    // Collects what arrived since the last timer tick. It follows the stream stop, so these are
    // the final samples, and precedes the close, so they still reach the file.
    drainRingBuffer();
    const double drain = now() - drainStart;

    // Blocks from the last drain are delivered before the stop returns.
    if (m_onStreamingSamples || m_liveSampleConverter)
        co_await flushLiveSamples();

    if (m_context) {
        const std::uint64_t renderErrors = m_context->renderErrorCount.load(std::memory_order_relaxed);
        if (renderErrors > 0)
            logLine(u"AUHALRecorder: ⚠️ %1 AudioUnitRender failures this session (last status %2)"_s.arg(renderErrors).arg(
                m_context->lastRenderErrorStatus.load(std::memory_order_relaxed)));
        const std::uint64_t dropped = m_context->droppedSliceCount.load(std::memory_order_relaxed);
        if (dropped > 0)
            logLine(u"AUHALRecorder: ⚠️ %1 slices dropped on ring overflow this session"_s.arg(dropped));
        const VoiceTypingAudioReadinessMetrics metrics = buildReadinessMetrics();
        logLine(metrics.logLine());
        // Pure zeros from a muted input are expected, so only an unmuted zero session counts
        // against the stream. A session that switched its input drops the stream as well.
        m_discardPrewarmAfterStop = (metrics.isExactZeroSession() && !metrics.inputMuted) || m_switchedInputThisSession;
        m_switchedInputThisSession = false;
        if (sessionID)
            m_readinessSink.recordAudioReadiness(*sessionID, metrics);
    }

    const double closeStart = now();
    closeOutputFile();
    const double dispose = now() - closeStart;
    removeDeviceAliveListener();
    // Follows the close, so until the file is finished prewarms stay away and system sleep is held
    // off.
    setActiveRecording(std::nullopt);
    logLine(u"AUHALRecorder: Recording stopped");

    const double total = now() - t0;
    if (total >= 1.0)
        logLine(QString::asprintf("[AUHALStop] Slow recorder teardown: total=%.2fs grace=%.2fs hardware=%.2fs "
                                  "drain=%.2fs dispose=%.2fs",
                                  total, grace, hardware, drain, dispose));

    // The flag is used up here. If neither branch applies, the stopped stream stays for the next
    // start.
    if (m_discardPrewarmAfterStop) {
        m_discardPrewarmAfterStop = false;
        disposeAudioUnit();
        logLine(u"AUHALRecorder: exact-zero session → discarded the AudioUnit; next start builds a fresh unit (no "
                "prewarmed reuse)");
    } else if (m_currentDeviceID != 0 && isBluetoothTransport(inputTransportType(m_devices, m_currentDeviceID))) {
        disposeAudioUnit();
        logLine(u"AUHALRecorder: Released Bluetooth AudioUnit after stop (dropping HFP claim)");
    }
}

QCoro::Task<> AUHALRecorder::setPausedOnActor(bool paused) {
    // Only a flag in the shared context changes; the stream and the drain timer are not stopped.
    // Without a context there is nothing to pause.
    if (m_context)
        m_context->isPaused.store(paused, std::memory_order_release);
    logLine(paused ? u"AUHALRecorder: Recording paused"_s : u"AUHALRecorder: Recording resumed"_s);
    co_return;
}

QCoro::Task<VoiceTypingTailDecision> AUHALRecorder::tailGraceOnActor(VoiceTypingTailPolicy policy,
                                                                    int minimumMilliseconds, int maximumMilliseconds,
                                                                    std::stop_token stop) {
    // Cancelled sleeps end early; the decision stays what it would have been.
    const auto sleepMs = [this, stop](int milliseconds) -> QCoro::Task<> {
        return sleepQuietly(milliseconds, stop);
    };
    if (policy == VoiceTypingTailPolicy::fixed) {
        co_await sleepMs(maximumMilliseconds);
        co_return VoiceTypingTailDecision::fixed;
    }
    if (m_audioUnit && m_isAudioUnitRunning) {
        const std::optional<quint32> transport = inputTransportType(m_devices, m_currentDeviceID);
        // An unknown transport is treated like an external input and gets the full wait.
        if (!transport || *transport != kTransportBuiltIn) {
            co_await sleepMs(maximumMilliseconds);
            co_return VoiceTypingTailDecision::adaptiveMaxExternalInput;
        }
        // Both values are taken before the wait, so the early exit needs quiet on either side of
        // it. With 120 and 300 ms, a session that had voice and at least two quiet drains before
        // and after returns after 120 ms; otherwise 180 ms follow.
        const bool voice = m_hasDetectedVoiceInSession;
        const int quietBefore = m_tailQuietDrainCount;
        co_await sleepMs(minimumMilliseconds);
        if (voice && quietBefore > 1 && m_tailQuietDrainCount > 1)
            co_return VoiceTypingTailDecision::adaptiveQuiet;
        // If the maximum is not above the minimum, the first wait was already the whole wait.
        if (maximumMilliseconds - minimumMilliseconds >= 1)
            co_await sleepMs(maximumMilliseconds - minimumMilliseconds);
        co_return VoiceTypingTailDecision::adaptiveMaxActivity;
    }
    co_await sleepMs(maximumMilliseconds);
    co_return VoiceTypingTailDecision::adaptiveMaxRecorderUnavailable;
}

QCoro::Task<> AUHALRecorder::sleepQuietly(int milliseconds, std::stop_token stop) {
    try {
        // Negative durations count as zero; 250 becomes 0.25 s.
        co_await sleepFor(std::max(0, milliseconds) / 1000.0, stop);
    } catch (const CancelledError&) {
    }
}

QCoro::Task<> AUHALRecorder::setStreamingOnActor(StreamingSamplesCallback callback) {
    if (callback) {
        m_onStreamingSamples = std::move(callback);
        // A new converter for each consumer, so nothing left over from the previous one reaches
        // it.
        m_liveSampleConverter = std::make_unique<AUHALLiveSampleConverter>();
        co_return;
    }
    // Nothing is installed, so the removal returns without waiting for the queue.
    if (!m_onStreamingSamples && !m_liveSampleConverter)
        co_return;
    // Cleared before the wait: drains that run while it waits must not queue
    // blocks for the consumer behind the marker, to arrive after the return.
    m_onStreamingSamples = nullptr;
    m_liveSampleConverter.reset();
    co_await flushLiveSamples();
}

QCoro::Task<> AUHALRecorder::flushLiveSamples() {
    // A marker behind every block already queued.
    const auto marker = [] {};
    // The queue runs its jobs one after another, so once the marker has run, the earlier blocks
    // have been delivered. The actor stays free during the wait.
    co_await m_liveSampleDeliveryQueue->run(marker);
}
