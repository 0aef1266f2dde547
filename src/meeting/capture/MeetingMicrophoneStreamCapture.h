#pragma once

#include "core/Clock.h"
#include "meeting/capture/MeetingMicrophoneRecoveryEpisodeRun.h"
#include "meeting/capture/MeetingMicrophoneRouteRecovery.h"
#include "meeting/capture/MeetingMicrophoneSegmentTimeline.h"
#include "meeting/capture/MeetingMicrophoneTrackWriter.h"
#include "meeting/capture/MicrophoneCapture.h"
#include "platform/meetingmic/MeetingMicrophoneStream.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

class FileOps;
class MicrophoneManager;
class MicrophonePermissionCoordinator;
class QObject;

// What the engine of one segment was asked for.
struct MeetingMicrophoneRouteRequest {
    MeetingMicrophoneRouteCategory requestedCategory = MeetingMicrophoneRouteCategory::automatic;
    // The explicitly chosen source when it is usable.
    std::optional<AudioDeviceId> requestedDeviceId;
    // The server's default input when the stream was bound.
    std::optional<AudioDeviceId> defaultDeviceId;
    bool explicitSelection = false;
    // The stream was bound to a source other than the server's default.
    bool deviceOverridden = false;
    bool operator==(const MeetingMicrophoneRouteRequest&) const = default;
};

// The user's microphone into a meeting's "mic.wav" (32-bit float, 16 kHz,
// mono), read through one record stream at a time. Each stream run that feeds
// the track is a segment; the route recovery it owns replaces a stream that
// vanishes, changes or stalls, and the segment timeline pads the lost time
// with silence so the file stays on the meeting's clock.
//
// Start, stop, the device events, the route recovery's timers and its
// episodes run on the thread that made the capture (the GUI thread, which
// runs an event loop). Buffers arrive on the stream's delivery thread, where
// they are metered, converted and placed; every file write runs on the track
// writer's queue, which also delivers the samples and transport events.
class MeetingMicrophoneStreamCapture final : public MicrophoneCapture,
                                             public MeetingMicrophoneRouteHost,
                                             public MeetingMicrophoneEpisodeStreams {
public:
    static constexpr std::int64_t kTapBufferFrames = 4096;
    static constexpr qint64 kPadChunkFrames = 160'000;
    static constexpr double kEngineTeardownSeconds = 10.0;
    static constexpr double kWriterCloseSeconds = 3.0;

    MeetingMicrophoneStreamCapture(AudioDevices& devices, MeetingMicrophoneStreams& streams,
                                   MicrophoneManager& microphones, MicrophonePermissionCoordinator& permission,
                                   FileOps& files, const Clock& clock, TimerSource& timers);
    // The capture must be stopped, and its episode ended, before it goes.
    ~MeetingMicrophoneStreamCapture() override;
    MeetingMicrophoneStreamCapture(const MeetingMicrophoneStreamCapture&) = delete;
    MeetingMicrophoneStreamCapture& operator=(const MeetingMicrophoneStreamCapture&) = delete;

    // MicrophoneCapture
    QCoro::Task<bool> requestAuthorizationIfNeeded() override;
    bool isAuthorized() const override;
    qint64 nextStartGeneration() override;
    QCoro::Task<MicrophoneStartResult> start(const QString& trackPath, qint64 generation) override;
    QCoro::Task<MicrophoneStopOutcome> stop() override;
    std::optional<QString> audioFilePath() const override;
    std::shared_ptr<MeetingMicrophoneWriterCompletion> takeLastWriterClose() override;
    qint64 writtenBufferCount() const override;

    // MeetingMicrophoneRouteHost
    bool isCurrentGeneration(qint64 generation) const override;
    SegmentTimes segmentTimes() const override;
    bool engineRunning() const override;
    MeetingMicrophoneRouteTargetSnapshot targetSnapshot(const std::optional<QString>& carriedIntentUid) override;
    void beginEpisode(MeetingMicrophoneRestartReason reason, qint64 generation) override;
    void reportRouteRecovery(const MeetingMicrophoneRestartReceipt& receipt, double uptime) override;

    // MeetingMicrophoneEpisodeStreams
    bool handlersPresent() const override;
    bool retireOldSegment(qint64 generation) override;
    std::optional<AudioDeviceId> oldStreamDevice() const override;
    double oldStreamSampleRate() const override;
    qint64 oldStreamChannelCount() const override;
    std::optional<Started> restartOldStream(qint64 generation) override;
    Started startStream(std::optional<AudioDeviceId> target, const std::optional<QString>& intentUid,
                        std::optional<AudioDeviceId> explicitDevice, bool builtInFallback, qint64 generation) override;
    void abandonSegment(qint64 segment) override;
    SegmentProgress progress(qint64 generation, qint64 segment) const override;
    QCoro::Task<bool> teardown(StreamHandle stream) override;
    std::optional<AudioDeviceId> builtInInputDevice() const override;
    std::optional<AudioDeviceId> systemDefaultInputDevice() const override;
    MeetingMicrophoneRouteCategory routeCategory(AudioDeviceId device) const override;

    // What route recovery knows of the running route; for diagnostics and tests.
    MeetingMicrophoneRouteRecovery::State routeState() const { return m_recovery.state(); }

    // 0 for no buffer or silence, 1 for full scale, from the rms of the
    // buffer's first channel in dB between −60 and 0.
    static float inputLevel(const MeetingMicrophoneTapBuffer& buffer);

private:
    struct Handlers;
    struct Ledger;
    struct Engine;
    struct Converter;
    struct PreparedEngine {
        std::shared_ptr<Engine> engine;
        MeetingMicrophoneRouteRequest request;
        MeetingMicrophoneStreamFormat tapFormat;
    };

    PreparedEngine prepareEngine(std::optional<AudioDeviceId> target, const std::optional<QString>& intentUid,
                                 std::optional<AudioDeviceId> explicitDevice, bool builtInFallback);
    qint64 startEngineSegment(const std::shared_ptr<Engine>& engine, qint64 generation,
                              const std::shared_ptr<const Handlers>& handlers);
    MicrophoneStartResult checkEffectiveRoute(const MeetingMicrophoneRouteRequest& request, const Engine& engine) const;
    MeetingMicrophoneRouteTargetSnapshot readTargetSnapshot(const std::optional<QString>& carriedIntentUid);
    void abandonFailedStart();
    QCoro::Task<bool> closeWriter();
    QCoro::Task<bool> teardownEngines(std::vector<std::shared_ptr<Engine>> engines);
    QCoro::Task<> runEpisode(MeetingMicrophoneRestartReason reason, qint64 generation, std::stop_token stop);

    void handleTapBuffer(const MeetingMicrophoneTapBuffer& buffer, qint64 generation, qint64 segment,
                         const std::shared_ptr<const Handlers>& handlers);
    std::shared_ptr<Converter> segmentConverter(const MeetingMicrophoneStreamFormat& format, qint64 generation,
                                                qint64 segment);
    void watchEngine(const std::shared_ptr<Engine>& engine, qint64 generation);
    void handleStreamEvent(const std::weak_ptr<Engine>& engine, MeetingMicrophoneStreamEvent event, qint64 generation);
    void handleDeviceEvent(const AudioDeviceEvent& event, qint64 generation);
    void removeDeviceListener();
    // The running and the episodes' engines, each once, taken out; under m_lock.
    std::vector<std::shared_ptr<Engine>> takeEnginesLocked();

    AudioDevices& m_devices;
    MeetingMicrophoneStreams& m_streams;
    MicrophoneManager& m_microphones;
    MicrophonePermissionCoordinator& m_permission;
    FileOps& m_files;
    const Clock& m_clock;
    TimerSource& m_timers;
    // Lives on the capture's thread: stream events and episodes are posted to it.
    std::unique_ptr<QObject> m_context;

    // Guards the capture's own fields below; taken inside the route lock,
    // never around it.
    mutable std::mutex m_lock;
    qint64 m_startGeneration = 0;
    qint64 m_activeSegment = 0;
    bool m_writerOpen = false;
    std::optional<MeetingMicrophoneTrackWriter::SinkToken> m_writerToken;
    std::optional<QString> m_audioFilePath;
    std::shared_ptr<Ledger> m_ledger;
    std::shared_ptr<MeetingMicrophoneWriterCompletion> m_lastWriterClose;
    MeetingMicrophoneSegmentTimeline m_timeline;
    double m_segmentStartUptime = 0;
    std::optional<double> m_lastBufferUptime;
    bool m_segmentPlacementStarted = false;
    bool m_segmentPlaced = false;
    std::optional<MeetingMicrophoneRestartPolicy::SilencePad> m_segmentPad;
    std::optional<MeetingMicrophoneStreamFormat> m_segmentInputFormat;
    bool m_converterFailureLogged = false;
    std::shared_ptr<Converter> m_converter;
    std::shared_ptr<const Handlers> m_handlers;
    // The stream feeding the track, and during an episode the streams it
    // handles: 0 is the one it took out of service.
    std::shared_ptr<Engine> m_engine;
    std::map<StreamHandle, std::shared_ptr<Engine>> m_episodeEngines;
    StreamHandle m_nextHandle = 0;

    // The capture's thread only.
    int m_deviceListenerToken = 0;
    std::stop_source m_episodeStop;

    MeetingMicrophoneTrackWriter m_writer;
    MeetingMicrophoneRouteRecovery m_recovery;
};
