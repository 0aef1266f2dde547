#pragma once

#include "core/Clock.h"
#include "meeting/store/MeetingMicrophoneRestartReceipt.h"
#include "platform/pulse/AudioDevices.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <mutex>
#include <optional>

// Which source the microphone should read, resolved from the user's choice,
// the intent carried over from earlier and the device list of the moment.
struct MeetingMicrophoneRouteTargetSnapshot {
    // The uid (`AudioDeviceInfo::uid`) the user explicitly chose; absent for
    // Automatic. It stays the intent while that source is missing.
    std::optional<QString> explicitIntentUid;
    // The chosen source when it is present and usable.
    std::optional<AudioDeviceId> explicitDeviceId;
    // The source the microphone manager picks for Automatic.
    std::optional<AudioDeviceId> automaticDeviceId;
    // The source to read; absent means the server's default.
    std::optional<AudioDeviceId> resolvedDeviceId;
    // An explicit choice was not honoured and the automatic source stands in.
    bool substituted = false;
    bool operator==(const MeetingMicrophoneRouteTargetSnapshot&) const = default;
};

// What route recovery needs of the microphone capture that owns it. The
// capture answers generation questions under its own lock, which is always
// taken inside the route lock and never around it.
class MeetingMicrophoneRouteHost {
public:
    struct SegmentTimes {
        double segmentStartUptime = 0;
        std::optional<double> lastBufferUptime;
    };

    virtual ~MeetingMicrophoneRouteHost() = default;
    virtual bool isCurrentGeneration(qint64 generation) const = 0;
    virtual SegmentTimes segmentTimes() const = 0;
    // Whether the adopted stream is running (connected and not corked).
    virtual bool engineRunning() const = 0;
    // Reads the user's choice where it lives (the GUI thread) and resolves
    // it with the carried intent.
    virtual MeetingMicrophoneRouteTargetSnapshot targetSnapshot(const std::optional<QString>& carriedIntentUid) = 0;
    // Starts one recovery episode in its own task.
    virtual void beginEpisode(MeetingMicrophoneRestartReason reason, qint64 generation) = 0;
    // The capture's routeRecovery handler, when one was set at start.
    virtual void reportRouteRecovery(const MeetingMicrophoneRestartReceipt& receipt, double uptime) = 0;
};

// The watching side of the meeting microphone's route: notices a source that
// vanishes, changes its format or stalls, a new default source and the
// chosen source coming back, debounces bursts of device events, and starts
// at most one recovery episode at a time within the budget of one capture
// start. Device events arrive from the device layer on the route executor;
// the stall timer and the debounce run on the injected timers, on the
// thread that installed the listeners. Every entry carries the capture
// generation it belongs to and does nothing once that is stale.
class MeetingMicrophoneRouteRecovery {
public:
    // A started stream that is to feed the track.
    struct AdoptedEngine {
        // The source the stream is actually connected to, when it can be read.
        std::optional<AudioDeviceId> currentDeviceId;
        // The source it was asked to use.
        std::optional<AudioDeviceId> requestedDeviceId;
        double sampleRate = 0;
        qint64 channelCount = 0;
        MeetingMicrophoneRouteCategory category = MeetingMicrophoneRouteCategory::unknown;
    };

    // What an episode takes over at its beginning.
    struct EpisodeBeginning {
        bool hadEngine = false;
        std::optional<double> previousSampleRate;
        std::optional<qint64> previousChannelCount;
        std::optional<MeetingMicrophoneRouteCategory> previousCategory;
        std::optional<AudioDeviceId> previousDeviceId;
        std::optional<QString> carriedIntentUid;
    };

    // What an episode leaves for its follow-up when it finishes.
    struct EpisodeEnd {
        std::optional<MeetingMicrophoneRestartReason> pendingReason;
    };

    MeetingMicrophoneRouteRecovery(MeetingMicrophoneRouteHost& host, const Clock& clock, TimerSource& timers);
    ~MeetingMicrophoneRouteRecovery();
    MeetingMicrophoneRouteRecovery(const MeetingMicrophoneRouteRecovery&) = delete;
    MeetingMicrophoneRouteRecovery& operator=(const MeetingMicrophoneRouteRecovery&) = delete;

    // A capture start: the episode fields back to their initial values.
    void resetForStart(std::optional<QString> explicitIntentUid);
    // Makes a started stream the current one; false, changing nothing, for a
    // stale generation.
    bool adoptEngine(const AdoptedEngine& engine, qint64 generation);
    // Starts the stall timer; the device-layer events are forwarded by the
    // capture from then on.
    void installRouteListeners(qint64 generation);
    // Cancels the stall timer and any pending topology check.
    void removeRouteListeners();

    // Device-layer events.
    void configurationChanged(qint64 generation);
    // `alive` is absent when the source's state cannot be read: treated as dead.
    void deviceAliveChanged(std::optional<bool> alive, qint64 generation);
    void defaultInputChanged(qint64 generation);
    void deviceListChanged(qint64 generation);

    // The single entry of every detector.
    void routeProblemDetected(MeetingMicrophoneRestartReason reason, qint64 generation);
    void checkTopology(qint64 generation);
    void evaluateTopology(const MeetingMicrophoneRouteTargetSnapshot& snapshot, qint64 generation);
    void checkStall(qint64 generation);

    // The episode's hold on the route fields.
    std::optional<EpisodeBeginning> takeEngineForEpisode(qint64 generation);
    // Clears the current engine; false when another engine was adopted since.
    bool detachEngine(qint64 generation);
    void setExplicitIntent(std::optional<QString> uid, qint64 generation);
    void recordFailedDevice(std::optional<AudioDeviceId> device, qint64 generation);
    // The episode's end; absent when the generation is stale (stopped).
    std::optional<EpisodeEnd> finishEpisode(MeetingMicrophoneRestartOutcome outcome, qint64 generation);

    struct State {
        bool hasEngine = false;
        std::optional<AudioDeviceId> effectiveDeviceId;
        std::optional<MeetingMicrophoneRouteCategory> effectiveCategory;
        std::optional<double> segmentSampleRate;
        std::optional<qint64> segmentChannelCount;
        std::optional<QString> explicitIntentUid;
        bool episodeInFlight = false;
        std::optional<MeetingMicrophoneRestartReason> pendingEpisodeReason;
        bool hasGivenUp = false;
        bool budgetExhaustionReported = false;
        int episodeCount = 0;
        std::optional<AudioDeviceId> lastFailedDeviceId;
        bool sawDeviceListChange = false;
        bool operator==(const State&) const = default;
    };
    State state() const;

private:
    void scheduleTopologyCheck(bool isDeviceList, qint64 generation);

    MeetingMicrophoneRouteHost& m_host;
    const Clock& m_clock;
    TimerSource& m_timers;

    mutable std::mutex m_routeLock;
    State m_state;
    std::unique_ptr<TimerSource::Timer> m_stallTimer;
    std::unique_ptr<TimerSource::Timer> m_topologyWork;
};
