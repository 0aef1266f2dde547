/*
 * Publishes a microphone level to observers on the main thread. startMonitoring opens the input
 * through the Environment; meterLevel reduces each block to one number on the delivering thread,
 * and the number is queued to the main thread, where publishLevel stores it. m_wantsMonitoring
 * holds the wish to meter and m_isMonitoring whether an input is open, so restartMonitoring can
 * close the input and reopen it later without losing the wish. stopMonitoring clears the wish, any
 * pending restart and the input.
 */
#include "audio/levels/AudioLevelMonitor.h"

#include "audio/levels/AudioInputTapSafety.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "core/Log.h"
#include "platform/pulse/AudioInputTap.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kTag = u"AudioLevelMonitor";

QString describe(const std::exception& error) {
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->userText().isEmpty() ? known->logDetail() : known->userText();
    return QString::fromUtf8(error.what());
}

} // namespace

AudioLevelMonitor::Environment AudioLevelMonitor::defaultEnvironment(MicrophonePermissionCoordinator& permission,
                                                                      AudioInputTap& tap, TimerSource& timers) {
    Environment environment;
    // These closures hold references, so the permission coordinator, the tap and the timers must
    // outlive the monitor that uses this environment.
    environment.isAuthorized = [&permission] { return permission.isAuthorized(); };
    environment.openInput = [&tap](LevelCallback callback) { return openLevelMeterInput(tap, std::move(callback)); };
    environment.scheduleRestart = [&timers](std::function<void()> item) {
        return timers.singleShot(kRestartDelay, nullptr, std::move(item));
    };
    return environment;
}

AudioLevelMonitor::AudioLevelMonitor(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {
    m_hasPermission = m_environment.isAuthorized();
}

AudioLevelMonitor::~AudioLevelMonitor() {
    // The pending work item captures a bare `this`, so its handle is dropped before anything else.
    // The input is closed directly, without the change signals that stopMonitoring would emit.
    m_restartWorkItem.reset();
    if (m_closeInput)
        m_closeInput();
}

void AudioLevelMonitor::setHasPermission(bool value) {
    if (m_hasPermission == value)
        return;
    m_hasPermission = value;
    Q_EMIT hasPermissionChanged();
}

void AudioLevelMonitor::setAudioLevel(float value) {
    // An unchanged level emits nothing, so steady silence does not wake the observers for each
    // block.
    if (m_audioLevel == value)
        return;
    m_audioLevel = value;
    Q_EMIT audioLevelChanged();
}

void AudioLevelMonitor::setIsMonitoring(bool value) {
    if (m_isMonitoring == value)
        return;
    m_isMonitoring = value;
    Q_EMIT isMonitoringChanged();
}

void AudioLevelMonitor::startMonitoring() {
    // Permission is asked afresh here; m_hasPermission is just the last answer, kept for
    // observers.
    if (!m_environment.isAuthorized()) {
        setHasPermission(false);
        logLine(kTag, u"No microphone permission");
        return;
    }
    setHasPermission(true);
    // Set before the input is opened, so a failed open leaves the wish in place and a later
    // restartMonitoring tries again.
    m_wantsMonitoring = true;
    if (m_isMonitoring)
        return;

    CloseInput close;
    try {
        // The callback may run on any thread, so it only queues the level. The application object
        // is the receiver, and the QPointer is tested inside the queued call, on the thread where
        // the monitor lives; a monitor destroyed in the meantime is skipped.
        close = m_environment.openInput([self = QPointer<AudioLevelMonitor>(this)](float level) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, level] {
                    if (self)
                        self->publishLevel(level);
                },
                Qt::QueuedConnection);
        });
    } catch (const std::exception& error) {
        logLine(kTag, u"Level meter off: %1"_s.arg(describe(error)));
        return;
    }
    m_closeInput = std::move(close);
    setIsMonitoring(true);
    logLine(kTag, u"Started monitoring");
}

void AudioLevelMonitor::publishLevel(float level) {
    // A level queued before the input was closed can arrive after it. Without this test it would
    // overwrite the 0 set on closing, and the meter would stay stuck at an old value.
    if (m_isMonitoring)
        setAudioLevel(level);
}

void AudioLevelMonitor::stopMonitoring() {
    m_wantsMonitoring = false;
    m_restartWorkItem.reset();
    closeInputIfOpen();
}

void AudioLevelMonitor::closeInputIfOpen() {
    if (!m_isMonitoring)
        return;
    if (m_closeInput) {
        // The function is moved out and the member set to null before the call, because a
        // moved-from std::function is not guaranteed to be empty.
        const CloseInput close = std::move(m_closeInput);
        m_closeInput = nullptr;
        close();
    }
    setIsMonitoring(false);
    setAudioLevel(0);
    logLine(kTag, u"Stopped monitoring");
}

void AudioLevelMonitor::restartMonitoring() {
    // Dropping the earlier handle merges a burst of device changes into one reopen: with the 500
    // ms delay, calls at 0, 200 and 400 ms reopen the input once, at 900 ms.
    m_restartWorkItem.reset();
    if (!m_wantsMonitoring)
        return;
    if (!m_environment.isAuthorized()) {
        setHasPermission(false);
        stopMonitoring();
        return;
    }
    closeInputIfOpen();
    m_restartWorkItem = m_environment.scheduleRestart([this] {
        m_restartWorkItem.reset();
        if (m_wantsMonitoring && m_environment.isAuthorized())
            startMonitoring();
    });
}

void AudioLevelMonitor::appDidBecomeActive() { setHasPermission(m_environment.isAuthorized()); }

void AudioLevelMeterLease::acquire(AudioLevelMonitor& monitor) {
    monitor.startMonitoring();
    isHeld = true;
}

void AudioLevelMeterLease::release(AudioLevelMonitor& monitor) {
    if (isHeld)
        monitor.stopMonitoring();
    isHeld = false;
}

void meterLevel(const float* samples, int frames, const AudioLevelMonitor::LevelCallback& deliver) {
    if (!samples || frames <= 0)
        return;
    double sum = 0;
    for (int i = 0; i < frames; ++i)
        sum += double(samples[i]) * double(samples[i]);
    const double rms = std::sqrt(sum / frames);
    // The power lifts quiet sounds: an rms of 0.01 gives 0.25 and then about 0.38, while 0.04
    // already reaches 1 and louder blocks are capped there.
    deliver(float(std::min(std::pow(rms * 25.0, 0.7), 1.0)));
}

AudioLevelMonitor::CloseInput openLevelMeterInput(AudioInputTap& tap, AudioLevelMonitor::LevelCallback callback) {
    const AudioInputTap::Input input = AudioInputTapSafety::prepareInput(tap);
    auto stream = AudioInputTapSafety::startTap(tap, input, AudioLevelMonitor::kBlockFrames,
                                                [callback = std::move(callback)](const float* samples, int frames) {
                                                    meterLevel(samples, frames, callback);
                                                });
    // std::function needs a copyable closure and a unique_ptr is not, so the stream sits behind a
    // shared_ptr. Copies of the closer share one stream, and a second call finds it already reset.
    auto shared = std::make_shared<std::unique_ptr<AudioInputTap::Stream>>(std::move(stream));
    return [shared] { AudioInputTapSafety::removeTapAndStop(*shared); };
}
