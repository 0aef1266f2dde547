#pragma once

#include "audio/SoundCues.h"
#include "audio/cues/MuteRecoveryRecord.h"
#include "audio/power/AwakeTime.h"
#include "platform/pulse/AudioDevices.h"
#include "platform/resources/ResourceLocator.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <limits>
#include <memory>
#include <optional>

class Clock;
class CuePlayer;
class CuePlayers;
class FileOps;
class OutputMuteControl;
class TimerSource;

// The sound cues of recording (start, end, finished), at a volume that
// follows the system output volume between 0.12 and 0.5, and the muting of
// the default output while a hold-to-record dictation records. Every mute it
// sets is written to the recovery record first and kept there until it has
// seen it undone: after the dictation, across a Bluetooth headset's profile
// switch, at quit, or at the next start after a crash.
//
// One object owned by the composition root; GUI thread, except cueVolume().
// No operation throws or fails its caller: failures are log lines and a
// state the next step repairs.
class SoundManager final : public QObject, public SoundCues {
public:
    static constexpr float kVolumeExponent = 0.73f;
    static constexpr float kVolumeMultiplier = 0.35f;
    static constexpr float kVolumeBase = 0.12f;
    static constexpr float kVolumeCap = 0.5f;
    static constexpr float kVolumeFloor = 0.12f;
    static constexpr double kVolumeCacheInterval = 1.0;
    static constexpr float kFinishedCueScale = 0.85f;
    static constexpr float kWarmUpVolume = 0.001f;
    static constexpr double kWarmUpSeconds = 0.2;
    static constexpr double kFinishedCueGap = 0.05;
    // Below this a Bluetooth output is in its telephony (headset) profile.
    static constexpr double kTelephonyRateLimit = 40'000;
    static constexpr double kRoutePollSeconds = 0.2;
    static constexpr int kRoutePollLimit = 12;
    static constexpr double kUnmuteRetrySeconds = 0.3;
    static constexpr int kUnmuteAttempts = 5;
    static constexpr double kSwitchbackDelaySeconds = 1.5;

    struct Services {
        AudioDevices& devices;
        OutputMuteControl& muteControl;
        CuePlayers& players;
        // Where "sounds/<cue>.wav" is found.
        ResourceLocator resources;
        FileOps& files;
        // The recovery record's file.
        QString recoveryRecordPath;
        Clock& clock;
        TimerSource& timers;
    };

    explicit SoundManager(Services services);
    ~SoundManager() override;

    // Once per process: preload, then, as soon as the sound devices are
    // known, warm-up and the orphaned-mute recovery.
    void prepareOnce() override;
    void emergencyUnmuteBeforeExit() override;

    bool isInitialized() const { return m_isInitialized; }
    void setIsInitialized(bool value) { m_isInitialized = value; }
    void preloadSounds();
    void warmUpPlayers();
    void recoverOrphanedMutes();

    // Any thread; off the GUI thread only the cached system volume is used.
    float cueVolume();
    void playStartSound();
    void playEndSound();
    void playFinishedSound();

    void muteOutputForRecording();
    // Safe on every exit path of a recording: does nothing without a mute.
    void restoreOutputAfterRecording();

    bool holdsMuteLease() const { return m_holdsMuteLease; }
    AudioDeviceId mutedDeviceID() const { return m_mutedDeviceID; }
    AudioDeviceId pendingUnmuteDeviceID() const { return m_pendingUnmuteDeviceID; }
    quint64 muteGeneration() const { return m_muteGeneration; }

private:
    struct RouteWatch;

    bool setOutputMute(bool muted, AudioDeviceId device);
    std::optional<QString> outputDeviceUID(AudioDeviceId device) const;
    float systemOutputVolume() const;
    AudioDeviceId defaultOutputDevice() const;
    std::optional<bool> muteFlag(AudioDeviceId device) const;
    std::optional<double> nominalSampleRate(AudioDeviceId device) const;
    bool isInTelephonyProfile(AudioDeviceId device) const;

    QStringList loadPendingUnmuteUIDs() const;
    bool savePendingUnmuteUIDs(const QStringList& uids);
    bool addPendingUnmuteUID(AudioDeviceId device);
    void removePendingUnmuteUID(const QString& uid);

    void readoptPendingMute(AudioDeviceId device);
    void play(CuePlayer* player, float volume);
    void cancelDelayedUnmuteTask();
    void scheduleWatchStep(double seconds, void (SoundManager::*step)());
    void checkMutedRoute();
    void attemptUnmute();
    void switchbackCheck();
    void endWatch();

    AudioDevices& m_devices;
    OutputMuteControl& m_muteControl;
    CuePlayers& m_players;
    ResourceLocator m_resources;
    MuteRecoveryRecord m_record;
    Clock& m_clock;
    AwakeClock m_awake;

    std::unique_ptr<CuePlayer> m_recordingStartAudioPlayer;
    std::unique_ptr<CuePlayer> m_recordingEndAudioPlayer;
    std::unique_ptr<CuePlayer> m_finishedAudioPlayer;
    bool m_isInitialized = false;
    std::atomic<float> m_cachedSystemVolume {0.5f};
    // Monotonic seconds; the distant past.
    double m_lastVolumeUpdate = -std::numeric_limits<double>::infinity();
    bool m_holdsMuteLease = false;
    AudioDeviceId m_mutedDeviceID = 0;
    // Cancels the route watch's next step.
    CancelAction m_delayedUnmuteTask;
    std::unique_ptr<RouteWatch> m_watch;
    AudioDeviceId m_pendingUnmuteDeviceID = 0;
    quint64 m_muteGeneration = 0;
    int m_devicesListener = 0;
};
