#pragma once

#include "audio/devices/AudioInputDevice.h"
#include "audio/devices/MicrophoneSelection.h"
#include "core/Clock.h"
#include "platform/pulse/AudioDevices.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class AudioLevelMonitor;
class MicrophonePermissionCoordinator;
class SettingsStore;

enum class AudioInputDeviceKind { builtIn, bluetooth, usb, virtualDevice, aggregate, externalOrUnknown };

// "built_in", "bluetooth", "usb", "virtual", "aggregate", "external_or_unknown".
QString rawText(AudioInputDeviceKind kind);

// The one place that knows the machine's microphones: the list the pickers
// show, the user's choice (one device or Automatic, kept in the settings),
// the device Automatic stands for, and the device the recorders record
// from. Device changes are handled 0.5 s after the last of a burst.
//
// The list, the selection, the refreshes and the debounce belong to the main
// thread. The automatic choice, the recording resolution, the cooldown and
// the static queries may be called from any thread.
class MicrophoneManager final : public QObject, public MicrophoneSelection {
    Q_OBJECT
    Q_PROPERTY(QString selectedDeviceId READ selectedDeviceId WRITE setSelectedDeviceId NOTIFY selectedDeviceIdChanged)

public:
    static constexpr std::chrono::milliseconds kDeviceChangeDebounce {500};

    // The device in silent-input cooldown, copied on the main thread for a
    // caller that chooses later elsewhere. `until` is in monotonic seconds.
    struct SilentInputCooldownSnapshot {
        AudioDeviceId deviceID = 0;
        double until = 0;
        bool operator==(const SilentInputCooldownSnapshot&) const = default;
    };

    // Runs a job off the main thread (the background refresh).
    using BackgroundRunner = std::function<void(std::function<void()> job)>;

    struct Services {
        AudioDevices& devices;
        SettingsStore& settings;
        MicrophonePermissionCoordinator& permission;
        AudioLevelMonitor& levelMonitor;
        Clock& clock;
        TimerSource& timers;
        // Qt's global thread pool when empty.
        BackgroundRunner background;
    };

    explicit MicrophoneManager(Services services, QObject* parent = nullptr);
    ~MicrophoneManager() override;

    const QList<AudioInputDevice>& availableDevices() const { return m_availableDevices; }
    QString selectedDeviceId() const;
    // Every assignment is stored under "selectedMicrophoneId".
    void setSelectedDeviceId(const QString& id);
    void saveSelectedDeviceId();
    bool isSelectedDeviceAvailable() const;
    AudioInputDevice selectedDevice() const;
    AudioInputDevice selectedInputDevice() const override { return selectedDevice(); }
    quint64 devicesGeneration() const { return m_devicesGeneration; }

    void refreshDevices();
    // The same discovery off the main thread; its list is dropped when a
    // synchronous refresh ran meanwhile.
    void refreshDevicesInBackground();
    void applyAvailableDevices(const QList<AudioInputDevice>& devices);

    // 0 when there is none.
    AudioDeviceId automaticInputDeviceID(bool preferBuiltIn,
                                         const std::optional<SilentInputCooldownSnapshot>& snapshot) const;
    // None: record from the system default input.
    std::optional<AudioDeviceId> resolveRecordingDeviceID(bool preferBuiltIn) const;
    // The device of an explicit selection, when it is there and plugged in.
    std::optional<AudioDeviceInfo> captureDeviceForSelection() const;

    void setSilentInputCooldown(AudioDeviceId device, double seconds);
    void clearSilentInputCooldown(AudioDeviceId device);
    bool isInSilentInputCooldown(AudioDeviceId device,
                                 const std::optional<SilentInputCooldownSnapshot>& snapshot) const;
    SilentInputCooldownSnapshot silentInputCooldownSnapshot() const;

    QString inputDeviceDiagnosticsLine(bool preferBuiltIn) const;

    static AudioInputDeviceKind deviceKind(const AudioDevices& devices, AudioDeviceId id);
    static bool isInputMuted(const AudioDevices& devices, AudioDeviceId id);
    static bool isAutomaticCandidate(const AudioDevices& devices, AudioDeviceId id);

Q_SIGNALS:
    void availableDevicesChanged();
    void selectedDeviceIdChanged();
    // "DefaultInputDeviceDidChange" and "BestInputDeviceDidChange".
    void defaultInputDeviceDidChange();
    void bestInputDeviceDidChange();

private:
    void registerDefaultInputListener();
    void scheduleDeviceChangeHandling();
    void handleDeviceChange();
    void logAutomaticSkip(const AudioDeviceSnapshot& snapshot, AudioDeviceId systemDefault, AudioDeviceId chosen,
                          const std::optional<SilentInputCooldownSnapshot>& cooldown) const;
    bool inCooldown(AudioDeviceId device, const std::optional<SilentInputCooldownSnapshot>& snapshot) const;

    AudioDevices& m_devices;
    SettingsStore& m_settings;
    MicrophonePermissionCoordinator& m_permission;
    AudioLevelMonitor& m_levelMonitor;
    Clock& m_clock;
    TimerSource& m_timers;
    BackgroundRunner m_background;

    QList<AudioInputDevice> m_availableDevices;
    // Read from other threads by the recording resolution.
    mutable std::mutex m_selectionLock;
    QString m_selectedDeviceId;
    bool m_deviceChangeListenerRegistered = false;
    int m_listenerToken = 0;
    AudioDeviceId m_lastKnownInputDeviceID = 0;
    std::unique_ptr<TimerSource::Timer> m_deviceChangeDebounceTask;
    bool m_backgroundRefreshInFlight = false;
    quint64 m_devicesGeneration = 0;
    mutable std::mutex m_automaticSkipLogLock;
    mutable std::optional<std::pair<AudioDeviceId, AudioDeviceId>> m_lastLoggedAutomaticSkip;
    // The recorders set and clear the cooldown from their own executors.
    mutable std::mutex m_cooldownLock;
    AudioDeviceId m_silentInputCooldownDeviceID = 0;
    double m_silentInputCooldownUntil = -std::numeric_limits<double>::infinity();
};
