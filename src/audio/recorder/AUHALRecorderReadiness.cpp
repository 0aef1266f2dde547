// How quickly a recording became ready, what its silence means, the switch
// away from a silent Bluetooth headset, and the readiness record at its end.

#include "audio/recorder/AUHALRecorder.h"

#include "audio/devices/AudioDeviceQueries.h"
#include "audio/devices/MicrophoneManager.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "audio/recorder/AUHALRecorderSupport.h"
#include "core/CancelledError.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "platform/pulse/AudioRecordStreams.h"
#include "platform/pulse/RecorderContext.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Judges whether a started stream really delivers sound. After a start it waits for the first
// frames up to a deadline that depends on the route; from then on each drain feeds accountDrain,
// and evaluateSilence reads its counters on the same timer tick. A long silent streak raises one
// alert with a cause, and on a Bluetooth input without any voice so far it leads to a single
// attempt to move to another device. The metrics read the context and the current device, so they
// have to be built before disposeAudioUnit clears both.
constexpr double kBuiltInReadinessSeconds = 0.35;
constexpr double kOtherReadinessSeconds = 1.5;
constexpr double kReadinessPollSeconds = 0.01;

// Takes seconds and never returns a negative span: 1.0 to 1.2346 gives 235, and a frame noted
// before the start time gives 0.
qint64 millisecondsBetween(double from, double to) { return std::llround(std::max(0.0, (to - from) * 1000.0)); }

QString authorizationText(MicrophoneAuthorizationStatus status) {
    switch (status) {
    case MicrophoneAuthorizationStatus::notDetermined:
        return u"not_determined"_s;
    case MicrophoneAuthorizationStatus::restricted:
        return u"restricted"_s;
    case MicrophoneAuthorizationStatus::denied:
        return u"denied"_s;
    case MicrophoneAuthorizationStatus::authorized:
        return u"authorized"_s;
    }
    return u"unknown"_s;
}

} // namespace

// Returns normally when the deadline passes and when stop is requested, and only logs that no
// frames came. The caller has to look at the token or at m_hasReceivedFramesInSession to tell the
// cases apart.
QCoro::Task<> AUHALRecorder::waitForReadiness(std::stop_token stop) {
    const std::optional<quint32> transport = inputTransportType(m_devices, m_currentDeviceID);
    double deadline = kOtherReadinessSeconds;
    if (transport == kTransportBuiltIn) {
        m_activeInputRoute = AUHALReadinessInputRoute::builtIn;
        deadline = kBuiltInReadinessSeconds;
    } else if (isBluetoothTransport(transport)) {
        m_activeInputRoute = AUHALReadinessInputRoute::bluetooth;
    } else {
        // A device whose transport cannot be read lands here as well, and keeps the longer
        // deadline.
        m_activeInputRoute = AUHALReadinessInputRoute::externalOrUnknown;
    }
    // The context is checked at every poll, because it can be disposed while the coroutine sleeps.
    // Its flag shows frames before the next drain has picked them up.
    const auto marked = [this] { return m_context && m_context->hasWrittenFrames.load(std::memory_order_acquire); };
    const double start = now();
    while (!m_hasReceivedFramesInSession && !marked() && now() - start < deadline && !stop.stop_requested()) {
        try {
            co_await sleepFor(kReadinessPollSeconds, stop);
        } catch (const CancelledError&) {
            break;
        }
    }
    // A drain may have noted the first frame during the sleep; noting it again would move
    // m_firstFrameTime later.
    if (!m_hasReceivedFramesInSession && marked())
        noteFirstFrame();
    const double elapsedMs = (now() - start) * 1000.0;
    const QString route = rawText(m_activeInputRoute);
    const QString path = rawText(m_activeStartPath);
    if (m_hasReceivedFramesInSession) {
        // A quick start stays out of the log: 80 ms writes nothing, 300 ms writes a line. A wait
        // without frames is logged whatever its length.
        if (elapsedMs > 100)
            logLine(QString::asprintf("[AUHALReadiness] route=%s start_path=%s ready_ms=%.0f",
                                      route.toUtf8().constData(), path.toUtf8().constData(), elapsedMs));
    } else {
        logLine(QString::asprintf("[AUHALReadiness] route=%s start_path=%s no_frames_within_ms=%.0f",
                                  route.toUtf8().constData(), path.toUtf8().constData(), elapsedMs));
    }
}

void AUHALRecorder::noteFirstFrame() {
    m_hasReceivedFramesInSession = true;
    m_firstFrameTime = now();
    traceLatency(u"AUHAL: first audio frame"_s);
}

// Needs frames above zero. Drains without frames do not come here; drainRingBuffer counts those
// itself.
void AUHALRecorder::accountDrain(double sumOfSquares, qint64 frames, int peak) {
    m_sessionFramesReceived += frames;
    m_sessionPeakSampleMagnitude = std::max(m_sessionPeakSampleMagnitude, peak);
    const float rms = float(std::sqrt(sumOfSquares / double(frames)));
    // The power of 0.7 lifts quiet sound on the meter: an rms of 0.004 shows as about 0.20, and
    // from 0.04 upwards the level stays at 1.
    m_currentAudioLevel = std::min(std::pow(25.0f * rms, 0.7f), 1.0f);
    if (rms < kSilenceThreshold) {
        ++m_silentDrainCount;
        // Any non-zero sample in the streak later separates a weak signal from a device that sends
        // pure zeros.
        if (peak > 0)
            m_silentStreakSawNonZeroSample = true;
    } else {
        if (!m_firstNonSilentFrameTime) {
            m_firstNonSilentFrameTime = now();
            traceLatency(u"AUHAL: first non-silent frame"_s);
        }
        // One drain at or above the threshold ends the whole streak and arms the alert again.
        m_silentDrainCount = 0;
        m_silentStreakDrainsWithoutFrames = 0;
        m_silentStreakSawNonZeroSample = false;
        m_silenceAlertFired = false;
        m_hasDetectedVoiceInSession = true;
    }
    // The tail has its own threshold and count, so a drain can end the one streak while the other
    // goes on.
    if (rms < kTailQuietThreshold)
        ++m_tailQuietDrainCount;
    else
        m_tailQuietDrainCount = 0;
}

void AUHALRecorder::evaluateSilence() {
    LevelCallback level;
    {
        // Only the copy is made under the lock. The callback runs outside it and may itself set
        // callbacks.
        std::lock_guard lock(m_callbackLock);
        level = m_onAudioLevel;
    }
    if (level)
        level(m_currentAudioLevel);

    // Fires once in a streak; the flag comes down again when accountDrain hears sound or after a
    // successful switch.
    if (m_silentDrainCount >= kSilenceAlertDrains && !m_silenceAlertFired) {
        m_silenceAlertFired = true;
        const int silent = m_silentDrainCount;
        const int withoutFrames = m_silentStreakDrainsWithoutFrames;
        const std::uint64_t renderErrors = m_context ? m_context->renderErrorCount.load(std::memory_order_relaxed) : 0;
        AUHALSilenceCause cause = AUHALSilenceCause::noFrames;
        // True when frames came in more than half of the silent drains, so that their content can
        // be judged. Of 100 silent drains, 40 without frames gives 100 > 80 and looks at the
        // samples; 50 gives 100 > 100, which fails, and the stream itself is blamed.
        if (silent > 2 * withoutFrames) {
            // Mute is asked first, as it explains both zeros and a faint signal.
            if (m_currentDeviceID != 0 && MicrophoneManager::isInputMuted(m_devices, m_currentDeviceID))
                cause = AUHALSilenceCause::inputMuted;
            else if (m_silentStreakSawNonZeroSample)
                cause = AUHALSilenceCause::lowLevel;
            else
                cause = AUHALSilenceCause::exactZero;
        } else if (renderErrors > 0) {
            cause = AUHALSilenceCause::renderFailing;
        }
        m_sessionSilenceAlertCause = cause;
        logLine(u"AUHALRecorder: silence alert cause=%1 drains=%2 no_frame_drains=%3 render_errors=%4"_s.arg(
            rawText(cause), QString::number(silent), QString::number(withoutFrames), QString::number(renderErrors)));
        SilenceCallback callback;
        {
            std::lock_guard lock(m_callbackLock);
            callback = m_onSilenceDetected;
        }
        if (callback)
            callback(cause, m_currentDeviceID, m_hasDetectedVoiceInSession);
    }

    if (!m_hasDetectedVoiceInSession && !m_didAttemptSilentInputFallback
        && m_silentDrainCount >= kSilentFallbackDrains && m_isAudioUnitRunning) {
        const std::optional<quint32> transport = inputTransportType(m_devices, m_currentDeviceID);
        if (transport && isBluetoothTransport(transport)) {
            // Set before the attempt, so that staying put is not retried on every tick. An input
            // that is not Bluetooth leaves the flag down.
            m_didAttemptSilentInputFallback = true;
            attemptSilentInputFallback();
        }
    }
}

void AUHALRecorder::attemptSilentInputFallback() {
    if (!m_audioUnit || !m_isAudioUnitRunning)
        return;
    const AudioDeviceId silentDevice = m_currentDeviceID;
    // In place before the automatic choice is asked for, and taken back below if the recording
    // stays on this device. After a switch it remains.
    m_microphones.setSilentInputCooldown(silentDevice, kSilentInputCooldownSeconds);
    const AudioDeviceId alternative = m_microphones.automaticInputDeviceID(false, std::nullopt);
    const bool usable = alternative != 0 && alternative != silentDevice
                        && !isBluetoothTransport(inputTransportType(m_devices, alternative))
                        && MicrophoneManager::isAutomaticCandidate(m_devices, alternative);
    if (!usable) {
        m_microphones.clearSilentInputCooldown(silentDevice);
        logLine(u"AUHALRecorder: Silent-input fallback — no non-Bluetooth input available, staying put");
        return;
    }
    const QString alternativeName = audioDeviceName(m_devices, alternative);
    logLine(u"AUHALRecorder: 8s silent input on %1 with no voice detected — switching to %2"_s.arg(
        audioDeviceName(m_devices, silentDevice), alternativeName));
    // Stop, lower the flag, then drain: the old device's frames reach the file before switchDevice
    // changes its client rate, and an empty ring is not counted as silence.
    stopStream();
    m_isAudioUnitRunning = false;
    drainRingBuffer();
    removeDeviceAliveListener();
    if (switchDevice(alternative)) {
        // Anything that came in after the drain has the old rate and would be written as if it had
        // the new one. No stream is filling the ring at this point: the old one is gone and the
        // new one has not started.
        m_context->ringBuffer.discardAll();
        // Installed before the start, so that a device lost right away is noticed. The notice is
        // queued to the actor and handled after this method has set the running flag.
        installDeviceAliveListener(alternative);
        const int status = startStream();
        if (status == 0) {
            m_isAudioUnitRunning = true;
            // The new device starts with a clean streak. With the old count kept and the alert
            // armed again, the next tick would report silence at once.
            m_silentDrainCount = 0;
            m_silentStreakDrainsWithoutFrames = 0;
            m_tailQuietDrainCount = 0;
            m_silentStreakSawNonZeroSample = false;
            m_silenceAlertFired = false;
            // The stop drops this stream, so the next start resolves again.
            m_switchedInputThisSession = true;
            DeviceSwitchedCallback switched;
            {
                std::lock_guard lock(m_callbackLock);
                switched = m_onDeviceSwitched;
            }
            if (switched)
                switched(alternativeName);
            logLine(u"AUHALRecorder: Silent-input fallback succeeded → "_s + redactedPathsInText(alternativeName));
            return;
        }
        logLine(u"AUHALRecorder: Silent-input fallback — AudioOutputUnitStart failed (%1)"_s.arg(status));
    }
    // Reached when the switch or the start fails. The old stream is already gone, so the recording
    // ends here with the audio drained above kept in the file.
    logLine(u"AUHALRecorder: Silent-input fallback failed — interrupting recording");
    cancelWriteTimer();
    closeOutputFile();
    removeSleepObserver();
    disposeAudioUnit();
    setActiveRecording(std::nullopt);
    deliverInterruption(false);
}

VoiceTypingAudioReadinessMetrics AUHALRecorder::buildReadinessMetrics() const {
    VoiceTypingAudioReadinessMetrics metrics;
    metrics.actualInputRoute = m_activeInputRoute;
    metrics.startPath = m_activeStartPath;
    // A session without frames leaves these spans unset instead of reporting zero, which would
    // read as an instant start.
    if (m_firstFrameTime) {
        metrics.requestToFirstFrameMs = millisecondsBetween(m_recordingRequestTime, *m_firstFrameTime);
        metrics.startToFirstFrameMs = millisecondsBetween(m_audioUnitStartedTime, *m_firstFrameTime);
    }
    if (m_firstNonSilentFrameTime)
        metrics.requestToFirstVoiceMs = millisecondsBetween(m_recordingRequestTime, *m_firstNonSilentFrameTime);
    if (m_context) {
        metrics.renderErrorCount = m_context->renderErrorCount.load(std::memory_order_relaxed);
        metrics.lastRenderStatus = m_context->lastRenderErrorStatus.load(std::memory_order_relaxed);
        metrics.renderErrorClass = renderErrorClass(metrics.lastRenderStatus);
    }
    metrics.framesReceived = m_sessionFramesReceived;
    metrics.peakSampleMagnitude = m_sessionPeakSampleMagnitude;
    metrics.silenceAlertCause = m_sessionSilenceAlertCause;
    metrics.microphoneAuthorization = authorizationText(m_permission.authorizationStatus());
    const QString selection = currentSelection();
    // An empty selection counts as automatic. Any other text is recorded only as manual, so the
    // chosen device's identifier stays out of this field.
    metrics.inputSelection = selection.isEmpty() || selection == u"automatic" ? u"automatic"_s : u"manual"_s;
    if (m_currentDeviceID != 0) {
        metrics.inputDeviceCategory = rawText(MicrophoneManager::deviceKind(m_devices, m_currentDeviceID));
        metrics.inputMuted = MicrophoneManager::isInputMuted(m_devices, m_currentDeviceID);
    } else {
        metrics.inputDeviceCategory = u"unknown"_s;
    }
    return metrics;
}
