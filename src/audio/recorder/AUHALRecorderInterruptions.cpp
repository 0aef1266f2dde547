// Recordings that end without a stop (the device went, the file cannot be
// written, the system sleeps), and the observers that keep the prewarmed
// stream valid between recordings.

#include "audio/recorder/AUHALRecorder.h"

#include "audio/devices/MicrophoneManager.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "audio/power/AwakeTime.h"
#include "core/Log.h"
#include "platform/pulse/AudioRecordStreams.h"

#include <QObject>

using namespace Qt::Literals::StringLiterals;

// Ends a recording from outside events: the handlers lower the running flag, cancel the timer,
// close the file, dispose the stream, clear the active recording and only then tell the owner. The
// callbacks are taken out under the lock and called outside it, so one may register new callbacks,
// and a second interruption finds nothing to call. Sleep and wake events are posted to the actor,
// where the handlers check the state again, since it may have changed while they were queued.
// Between recordings the same events drop the prewarmed stream and prepare it anew.
void AUHALRecorder::deliverInterruption(bool sleep) {
    InterruptionCallback callback;
    {
        std::lock_guard lock(m_callbackLock);
        InterruptionCallback device = std::exchange(m_onDeviceInterrupted, nullptr);
        InterruptionCallback slept = std::exchange(m_onSleepInterrupted, nullptr);
        m_onDeviceSwitched = nullptr;
        callback = sleep ? std::move(slept) : std::move(device);
    }
    if (callback)
        callback();
}

void AUHALRecorder::installDeviceAliveListener(AudioDeviceId device) {
    removeDeviceAliveListener();
    if (!m_audioUnit)
        return;
    // Copied now, as the member may have moved on when the notice is handled. A notice from
    // generation 4 that arrives after a switch to generation 5 is dropped, even if the device is
    // the same.
    const quint64 generation = m_audioUnitGeneration;
    QObject* actor = m_actor.get();
    // Runs on the sound server's thread: it only hands the news to the actor.
    // The stream is disposed before the actor goes, and its handler with it.
    m_audioUnit->setEndedHandler([this, actor, device, generation] {
        QMetaObject::invokeMethod(actor, [this, device, generation] { handleDeviceDied(device, generation); },
                                  Qt::QueuedConnection);
    });
    m_deviceAliveListenerInstalled = true;
    m_deviceAliveListenerDeviceID = device;
}

// Does not recall a notice that is already queued; the checks in handleDeviceDied deal with that
// one.
void AUHALRecorder::removeDeviceAliveListener() {
    if (m_deviceAliveListenerInstalled && m_audioUnit)
        m_audioUnit->setEndedHandler({});
    m_deviceAliveListenerInstalled = false;
    m_deviceAliveListenerDeviceID = 0;
}

void AUHALRecorder::handleDeviceDied(AudioDeviceId device, quint64 streamGeneration) {
    // A late notice of an earlier stream, or of a recording already over.
    if (!m_isAudioUnitRunning || device != m_currentDeviceID || streamGeneration != m_audioUnitGeneration)
        return;
    logLine(u"AUHALRecorder: Device %1 died — saving partial audio"_s.arg(device));
    // Lowered before the drain, so that an empty ring does not count as silence and failing writes
    // do not schedule handleWriteFailure.
    m_isAudioUnitRunning = false;
    cancelWriteTimer();
    // Must precede closeOutputFile and disposeAudioUnit: without the file or the ring the drain
    // returns at once and the last frames are lost.
    drainRingBuffer();
    removeDeviceAliveListener();
    closeOutputFile();
    removeSleepObserver();
    disposeAudioUnit();
    setActiveRecording(std::nullopt);
    deliverInterruption(false);
}

void AUHALRecorder::handleWriteFailure(int status) {
    // The recording may have ended between the post and this call.
    if (!m_isAudioUnitRunning || !m_activeRecordingURL)
        return;
    logLine(u"AUHALRecorder: ExtAudioFileWrite kept failing (status %1) — stopping capture and saving the audio "
            "written so far"_s.arg(status));
    // No last drain on this path: the file has been refusing writes, so the frames still in the
    // ring are given up.
    cancelWriteTimer();
    stopStream();
    m_isAudioUnitRunning = false;
    closeOutputFile();
    removeDeviceAliveListener();
    removeSleepObserver();
    disposeAudioUnit();
    setActiveRecording(std::nullopt);
    deliverInterruption(false);
}

void AUHALRecorder::installSleepObserver() {
    // Keeps at most one listener registered. An id of 0 stands for none, here and for the wake
    // observer.
    removeSleepObserver();
    m_sleepObserver = m_sleepEvents.addListener([this](SystemSleepEvents::Event event) {
        if (event == SystemSleepEvents::Event::willSleep)
            post([this] { handleSystemWillSleep(); });
    });
}

void AUHALRecorder::removeSleepObserver() {
    if (m_sleepObserver != 0)
        m_sleepEvents.removeListener(std::exchange(m_sleepObserver, 0));
}

void AUHALRecorder::handleSystemWillSleep() {
    if (m_isAudioUnitRunning || m_activeRecordingURL) {
        removeSleepObserver();
        logLine(u"AUHALRecorder: System will sleep — finalizing active recording");
        // Stopped before the drain below, so that the final read is not chasing a stream that is
        // still filling the ring.
        if (m_audioUnit)
            stopStream();
        m_isAudioUnitRunning = false;
        cancelWriteTimer();
        drainRingBuffer();
        closeOutputFile();
        removeDeviceAliveListener();
        // Releases the delay lock: the system may sleep once the file is closed.
        setActiveRecording(std::nullopt);
        disposeAudioUnit();
        installWakeObserver();
        deliverInterruption(true);
        return;
    }
    removeSleepObserver();
    logLine(u"AUHALRecorder: System will sleep — invalidating prewarmed AU");
    disposeAudioUnit();
    // Both branches leave a wake observer behind, since both have disposed the stream that the
    // wake is to prepare again.
    installWakeObserver();
}

void AUHALRecorder::installWakeObserver() {
    removeWakeObserver();
    m_wakeObserver = m_sleepEvents.addListener([this](SystemSleepEvents::Event event) {
        if (event == SystemSleepEvents::Event::didWake)
            post([this] { handleSystemDidWake(); });
    });
}

void AUHALRecorder::removeWakeObserver() {
    if (m_wakeObserver != 0)
        m_sleepEvents.removeListener(std::exchange(m_wakeObserver, 0));
}

void AUHALRecorder::handleSystemDidWake() {
    // A zero id means the observer was removed, or an earlier wake was handled, after this call
    // was posted.
    if (m_wakeObserver == 0)
        return;
    removeWakeObserver();
    logLine(u"AUHALRecorder: System woke — re-prewarming AudioUnit");
    prewarmNow();
}

void AUHALRecorder::installDeviceChangeObserver() {
    // A second connection would schedule the prewarm twice for each change.
    if (m_deviceChangeObserver)
        return;
    m_deviceChangeObserver = QObject::connect(&m_microphones, &MicrophoneManager::bestInputDeviceDidChange,
                                              m_actor.get(), [this] { scheduleDeviceChangePrewarm(); });
}

// Each change cancels the wait before it, so a burst gives one prewarm. With changes at 0 and at
// half the delay, it runs once, at one and a half delays.
void AUHALRecorder::scheduleDeviceChangePrewarm() {
    if (m_cancelDeviceChangePrewarm)
        m_cancelDeviceChangePrewarm();
    const double delay = std::chrono::duration<double>(kDeviceChangePrewarmDelay).count();
    m_cancelDeviceChangePrewarm = scheduleAfterAwakeTime(AwakeClock {m_clock, m_timers}, delay, m_actor.get(), [this] {
        // Checked when the delay ends and not when it begins, because a recording may have started
        // or the permission changed in between.
        if (m_isAudioUnitRunning)
            return;
        if (isMicrophoneAuthorized())
            prewarmNow();
        else
            logLine(u"AUHALRecorder: Skipping device-change prewarm — microphone not authorized");
    });
}
