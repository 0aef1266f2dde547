#pragma once

#include "core/Clock.h"

#include <QObject>

#include <functional>
#include <memory>

class AudioInputTap;
class MicrophonePermissionCoordinator;

// A level meter for the microphone, independent of any recording: views that
// show whether the microphone hears something start it, read `audioLevel`
// and stop it again. It opens the current default input and publishes one
// level between 0 and 1 per 1024-frame block. Main thread only.
class AudioLevelMonitor final : public QObject {
    Q_OBJECT
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)
    Q_PROPERTY(bool hasPermission READ hasPermission NOTIFY hasPermissionChanged)

public:
    static constexpr int kBlockFrames = 1024;
    static constexpr std::chrono::milliseconds kRestartDelay {500};

    using LevelCallback = std::function<void(float level)>;
    using CloseInput = std::function<void()>;

    // The three ways the monitor reaches the system, replaceable as a whole.
    struct Environment {
        std::function<bool()> isAuthorized;
        // Opens the input; the callback gets one level per block, on any
        // thread. May throw.
        std::function<CloseInput(LevelCallback)> openInput;
        // Runs the work item on the main thread after kRestartDelay unless
        // the returned handle is dropped first.
        std::function<std::unique_ptr<TimerSource::Timer>(std::function<void()>)> scheduleRestart;
    };

    static Environment defaultEnvironment(MicrophonePermissionCoordinator& permission, AudioInputTap& tap,
                                          TimerSource& timers);

    explicit AudioLevelMonitor(Environment environment, QObject* parent = nullptr);
    ~AudioLevelMonitor() override;

    float audioLevel() const { return m_audioLevel; }
    bool isMonitoring() const { return m_isMonitoring; }
    bool hasPermission() const { return m_hasPermission; }
    // The recorders report a successful start through this.
    void setHasPermission(bool value);

    void startMonitoring();
    void stopMonitoring();
    // After a device change: close the input and reopen it shortly, if
    // metering is still wanted.
    void restartMonitoring();
    // The application became active: only the permission flag is refreshed.
    void appDidBecomeActive();

Q_SIGNALS:
    void audioLevelChanged();
    void isMonitoringChanged();
    void hasPermissionChanged();

private:
    void closeInputIfOpen();
    void publishLevel(float level);
    void setAudioLevel(float value);
    void setIsMonitoring(bool value);

    float m_audioLevel = 0;
    bool m_isMonitoring = false;
    bool m_hasPermission = false;
    Environment m_environment;
    CloseInput m_closeInput;
    std::unique_ptr<TimerSource::Timer> m_restartWorkItem;
    bool m_wantsMonitoring = false;
};

// What a view keeps to remember whether it holds the meter, so a view that
// never started the meter never stops it for another.
struct AudioLevelMeterLease {
    bool isHeld = false;
    void acquire(AudioLevelMonitor& monitor);
    void release(AudioLevelMonitor& monitor);
};

// One level from one block of samples: min(pow(rms × 25, 0.7), 1). Nothing is
// delivered for an empty block.
void meterLevel(const float* samples, int frames, const AudioLevelMonitor::LevelCallback& deliver);

// The default `openInput`: a record stream on the current default input.
AudioLevelMonitor::CloseInput openLevelMeterInput(AudioInputTap& tap, AudioLevelMonitor::LevelCallback callback);
