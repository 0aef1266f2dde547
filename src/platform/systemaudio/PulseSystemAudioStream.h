#pragma once

// The system-audio source's stream, shared by its pieces: the monitor capture
// and the following of the default output, and the recording of each other
// application's stream.

#include "core/SerialExecutor.h"
#include "platform/pulse/PulseRecordConnection.h"
#include "platform/systemaudio/OwnCueSilencer.h"
#include "platform/systemaudio/PulseSystemAudioQueries.h"
#include "platform/systemaudio/PulseSystemAudioSource.h"
#include "platform/systemaudio/SystemAudioClockSteering.h"
#include "platform/systemaudio/SystemAudioSliceRing.h"
#include "platform/systemaudio/SystemAudioStreamMix.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class OwnCueLedger;
class PulseAudioDevices;
class ThreadReaper;
struct AudioDeviceSnapshot;

namespace pulsesystemaudio {

inline constexpr auto kTag = u"SystemAudio";
inline constexpr int kRate = 48'000;
inline constexpr int kChannels = 2;

// One record stream on a sink's monitor, and what its callbacks touch. The
// callbacks run on the client-library thread; `ready` and `ended` wake the
// stream's worker.
struct MonitorConnection {
    std::uint32_t id = 0;
    QString sink;
    QString source;
    SystemAudioSliceRing* ring = nullptr;
    std::mutex* wakeLock = nullptr;
    std::condition_variable* wake = nullptr;
    std::atomic<bool> ready {false};
    std::atomic<bool> ended {false};
    double openedAt = 0;
    std::unique_ptr<PulseRecordConnection> connection;

    // Real-time path: no allocation, no lock, no log.
    static void onSlice(void* userdata, const void* data, std::size_t bytes, double arrival,
                        double firstFrameTime) noexcept;
    static void onReady(void* userdata) noexcept;
    static void onEnded(void* userdata) noexcept;
    void notify() noexcept;
    int endStatus() const { return connection ? connection->endStatus() : 0; }
};

// The server refused to record a single playback stream: it has no
// per-stream capture.
struct PerStreamRefused {};

// What the buffer jobs posted on the output's queue share with the stream:
// once closed, a job that has not run yet does nothing.
struct DeliveryGate {
    std::atomic<bool> open {true};
};

class PulseSystemAudioStream final : public SystemAudioStream {
public:
    PulseSystemAudioStream(PulseAudioDevices& devices, const OwnCueLedger* ownCues, ThreadReaper& reaper,
                           std::chrono::milliseconds answerTimeout, PerStreamCapture perStream,
                           SystemAudioStreamSetup setup, SystemAudioStreamDelegate& delegate);
    ~PulseSystemAudioStream() override;

    void addAudioOutput(SystemAudioStreamOutput& output, SerialExecutor& queue) override;
    QCoro::Task<> startCapture() override;
    QCoro::Task<> stopCapture() override;

private:
    // One other application's stream, recorded on its own.
    struct PlaybackInput {
        std::uint32_t sinkInput = kNoServerIndex;
        // In m_monitors.
        MonitorConnection* monitor = nullptr;
        std::unique_ptr<SystemAudioClockSteering> steering;
        bool delivered = false;
        double lastArrival = 0;
        // Logged as recorded once the server has set its record stream up.
        bool announced = false;
    };
    // Frames of the stream's clock waiting for the other streams' frames.
    struct HeldRun {
        std::int64_t firstFrame = 0;
        std::int64_t frames = 0;
        double arrival = 0;
        double heldAt = 0;
    };

    // ---- control thread (PulseSystemAudioStream.cpp) ----
    void start();
    void shutDown();
    std::uint32_t serverProtocolVersion();
    static int startCode(int status);
    static QString monitorOf(const AudioDeviceSnapshot& snapshot, const QString& sink);
    MonitorConnection* open(const QString& sink, const QString& source,
                            std::optional<std::uint32_t> sinkInput = std::nullopt);
    void close(MonitorConnection* monitor);

    // ---- worker thread (PulseSystemAudioStream.cpp) ----
    void work();
    bool stopRequested();
    bool drain();
    void steer(const OwnCueSilencer::Slice& slice);
    void give(const SystemAudioClockSteering::Run& run, double arrival);
    void post(const SystemAudioClockSteering::Run& run, double arrival);
    void followDefaultSink();
    void switchTo(const QString& sink, const QString& source);
    void checkPending(double now);
    bool activeEnded();
    void end(int code, const QString& detail);
    double answerSeconds() const { return std::chrono::duration<double>(m_answerTimeout).count(); }

    // ---- each other application's stream, mixed (PulseSystemAudioPlaybackStreams.cpp) ----
    PlaybackInput* inputOf(std::uint32_t connection);
    void mixIn(PlaybackInput& input, const SystemAudioSliceRing::Slice& slice);
    bool streamsHaveReached(std::int64_t frame, double now) const;
    void releaseHeld(double now, bool everything);
    bool isOwn(const PlaybackStream& stream, std::uint32_t ownClient) const;
    void followPlaybackStreams(double now);
    std::uint32_t inputIndex(const MonitorConnection* monitor) const;
    void fallBackToMonitorMix(double now);

    PulseAudioDevices& m_devices;
    const OwnCueLedger* const m_ownCues;
    ThreadReaper& m_reaper;
    const std::chrono::milliseconds m_answerTimeout;
    const bool m_perStreamAllowed;
    const SystemAudioStreamSetup m_setup;
    SystemAudioStreamDelegate& m_delegate;
    SerialExecutor m_control;
    SystemAudioSliceRing m_ring;
    std::shared_ptr<DeliveryGate> m_gate;

    // Guards the output, its queue and the two flags.
    std::mutex m_lock;
    SystemAudioStreamOutput* m_output = nullptr;
    SerialExecutor* m_queue = nullptr;
    bool m_started = false;
    bool m_stopRequested = false;

    std::mutex m_wakeLock;
    std::condition_variable m_wake;

    // The control thread until the worker starts, then the worker until it
    // is joined.
    std::vector<std::unique_ptr<MonitorConnection>> m_monitors;
    MonitorConnection* m_active = nullptr;
    MonitorConnection* m_pending = nullptr;
    std::uint32_t m_nextConnectionId = 0;
    QString m_lastDefaultSink;
    std::unique_ptr<SystemAudioClockSteering> m_steering;
    // The program's own cues, silenced before the steering; none when the
    // setup lets them through or no ledger was given.
    std::unique_ptr<OwnCueSilencer> m_silencer;
    std::vector<float> m_scratch;
    std::uint64_t m_reportedDrops = 0;

    // Recording each other application's stream: the streams, their mix, and
    // the stream's own frames waiting for them.
    bool m_perStream = false;
    std::vector<PlaybackInput> m_inputs;
    std::vector<std::uint32_t> m_refusedInputs;
    std::unique_ptr<SystemAudioStreamMix> m_mix;
    std::deque<HeldRun> m_held;
    std::vector<float> m_mixScratch;
    std::uint64_t m_seenStreamChanges = 0;
    double m_lastStreamList = 0;
    QString m_inputsSink;
    const QByteArray m_hostName = ownHostName();
    const QByteArray m_binaryName = ownBinaryName();
    std::thread m_worker;
};

} // namespace pulsesystemaudio
