#include "platform/systemaudio/PulseSystemAudioSource.h"

#include "core/Log.h"
#include "core/SerialExecutor.h"
#include "platform/apps/ApplicationIdentifiers.h"
#include "platform/pulse/OwnCueLedger.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseRecordConnection.h"
#include "platform/pulse/ThreadReaper.h"
#include "platform/systemaudio/OwnCueSilencer.h"
#include "platform/systemaudio/SystemAudioClockSteering.h"
#include "platform/systemaudio/SystemAudioSliceRing.h"
#include "platform/systemaudio/SystemAudioStreamMix.h"

#include <pulse/pulseaudio.h>
#include <pulse/util.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <deque>
#include <vector>

#include <time.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// Named as well: the library's files are compiled in batches.
namespace pulsesystemaudio {
namespace {

constexpr auto kTag = u"SystemAudio";
constexpr int kRate = 48'000;
constexpr int kChannels = 2;
static_assert(kRate == OwnCueLedger::kRate, "the monitor is recorded at the rate the ledger keeps the cues in");
// 10 ms slices: the monitor's own pace.
constexpr int kFragmentFrames = 480;
// How long without any slice before the time is given out as silence, and
// how far behind the present that silence stops. An idle sink renders in
// blocks of up to two seconds and its monitor sends nothing in between: only
// a longer quiet is a stretch without data (a suspended sink), and a block
// may still be on its way for the last two seconds and a half.
constexpr double kQuietSeconds = 3.0;
constexpr double kQuietHoldBackSeconds = 2.5;
constexpr std::chrono::milliseconds kWorkerTick {10};
constexpr double kFollowCheckSeconds = 0.1;
// Playback streams are listed again at each of the server's reports of them,
// and at least this often, should a report be missed.
constexpr double kStreamListSeconds = 1.0;
// How long the stream's frames wait for the other applications' streams to
// deliver theirs: the server renders both in the same pass, so they arrive
// within milliseconds of each other; a stream that has sent nothing for this
// long is paused, and its time is silence.
constexpr double kStreamWaitSeconds = 0.5;
// What the mix keeps ahead of the frames given out: an idle output's two
// second blocks and more.
constexpr std::int64_t kMixCapacityFrames = std::int64_t(kRate) * 8;

double monotonicNow() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// ---- Bounded questions to the server ---------------------------------------

// What a question's callbacks fill in, on the client-library thread; the
// asking thread waits for it with a deadline.
struct Answer {
    std::mutex lock;
    std::condition_variable changed;
    int remaining = 0;
    bool failed = false;
};

void finishOne(Answer& answer, bool failed) {
    std::lock_guard guard(answer.lock);
    answer.remaining = std::max(0, answer.remaining - 1);
    answer.failed = answer.failed || failed;
    answer.changed.notify_all();
}

// An operation that the server drops (the connection went) never calls its
// callback: its state says so.
void onOperationState(pa_operation* operation, void* userdata) {
    if (pa_operation_get_state(operation) == PA_OPERATION_CANCELLED) {
        auto* answer = static_cast<Answer*>(userdata);
        std::lock_guard guard(answer->lock);
        answer->failed = true;
        answer->changed.notify_all();
    }
}

enum class AskOutcome { answered, connectionLost, accessDenied, failed, timedOut };

// Starts the operations with the mainloop locked, then waits for them
// without it, at most `timeout`; whatever has not answered by then is
// cancelled, so no callback runs after the return.
template <typename Start>
AskOutcome ask(PulseAudioDevices& devices, Answer& answer, std::chrono::milliseconds timeout, Start start) {
    pa_threaded_mainloop* loop = devices.mainloop();
    if (!loop)
        return AskOutcome::connectionLost;
    pa_threaded_mainloop_lock(loop);
    pa_context* context = devices.context();
    if (!context || pa_context_get_state(context) != PA_CONTEXT_READY) {
        pa_threaded_mainloop_unlock(loop);
        return AskOutcome::connectionLost;
    }
    std::vector<pa_operation*> operations = start(context, &answer);
    bool started = true;
    for (pa_operation* operation : operations) {
        if (operation)
            pa_operation_set_state_callback(operation, &onOperationState, &answer);
        else
            started = false;
    }
    const int startError = started ? 0 : pa_context_errno(context);
    {
        std::lock_guard guard(answer.lock);
        answer.remaining = int(std::count_if(operations.begin(), operations.end(), [](pa_operation* o) { return o; }));
    }
    pa_threaded_mainloop_unlock(loop);

    bool done = false;
    if (started) {
        std::unique_lock guard(answer.lock);
        done = answer.changed.wait_for(guard, timeout, [&] { return answer.remaining == 0 || answer.failed; });
    }

    pa_threaded_mainloop_lock(loop);
    for (pa_operation* operation : operations) {
        if (!operation)
            continue;
        pa_operation_set_state_callback(operation, nullptr, nullptr);
        if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    pa_context* now = devices.context();
    const bool connected = now == context && pa_context_get_state(context) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(loop);

    if (!connected)
        return AskOutcome::connectionLost;
    if (!started)
        return startError == PA_ERR_ACCESS ? AskOutcome::accessDenied : AskOutcome::failed;
    if (!done)
        return AskOutcome::timedOut;
    std::lock_guard guard(answer.lock);
    return answer.failed ? AskOutcome::failed : AskOutcome::answered;
}

struct SinkEntry {
    QString name;
    QString monitor;
    std::uint32_t index = PA_INVALID_INDEX;
};

struct SinkListing : Answer {
    QString defaultSink;
    std::vector<SinkEntry> sinks;
};

AskOutcome listSinks(PulseAudioDevices& devices, std::chrono::milliseconds timeout, SinkListing& listing) {
    return ask(devices, listing, timeout, [](pa_context* context, Answer* answer) {
        const auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* listing = static_cast<SinkListing*>(userdata);
            if (eol != 0) {
                finishOne(*listing, eol < 0);
                return;
            }
            std::lock_guard guard(listing->lock);
            listing->sinks.push_back({QString::fromUtf8(info->name),
                                      QString::fromUtf8(info->monitor_source_name ? info->monitor_source_name : ""),
                                      info->index});
        };
        const auto onServer = [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* listing = static_cast<SinkListing*>(userdata);
            {
                std::lock_guard guard(listing->lock);
                if (info && info->default_sink_name)
                    listing->defaultSink = QString::fromUtf8(info->default_sink_name);
            }
            finishOne(*listing, info == nullptr);
        };
        return std::vector<pa_operation*> {pa_context_get_sink_info_list(context, onSink, answer),
                                           pa_context_get_server_info(context, onServer, answer)};
    });
}

struct PlaybackClient {
    qint64 processID = 0;
    QString binary;
};

struct ClientListing : Answer {
    std::vector<PlaybackClient> clients;
};

AskOutcome listPlaybackClients(PulseAudioDevices& devices, std::chrono::milliseconds timeout,
                               ClientListing& listing) {
    return ask(devices, listing, timeout, [](pa_context* context, Answer* answer) {
        const auto onInput = [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
            auto* listing = static_cast<ClientListing*>(userdata);
            if (eol != 0) {
                finishOne(*listing, eol < 0);
                return;
            }
            const char* pid = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
            const char* binary =
                info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY) : nullptr;
            bool ok = false;
            const qint64 processID = pid ? QByteArray(pid).toLongLong(&ok) : 0;
            if (!ok || processID <= 0)
                return;
            std::lock_guard guard(listing->lock);
            listing->clients.push_back({processID, QString::fromUtf8(binary ? binary : "")});
        };
        return std::vector<pa_operation*> {pa_context_get_sink_input_info_list(context, onInput, answer)};
    });
}

// One application's playback stream (a sink input), and whose it is.
struct PlaybackStream {
    std::uint32_t index = PA_INVALID_INDEX;
    std::uint32_t sink = PA_INVALID_INDEX;
    std::uint32_t client = PA_INVALID_INDEX;
    qint64 processID = 0;
    QByteArray host;
    QByteArray binary;
};

struct PlaybackStreamListing : Answer {
    std::vector<SinkEntry> sinks;
    std::vector<PlaybackStream> streams;
    // This connection's own client; a new one after every reconnection.
    std::uint32_t ownClient = PA_INVALID_INDEX;
};

AskOutcome listPlaybackStreams(PulseAudioDevices& devices, std::chrono::milliseconds timeout,
                               PlaybackStreamListing& listing) {
    return ask(devices, listing, timeout, [](pa_context* context, Answer* answer) {
        auto* self = static_cast<PlaybackStreamListing*>(answer);
        self->ownClient = pa_context_get_index(context);
        const auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* listing = static_cast<PlaybackStreamListing*>(userdata);
            if (eol != 0) {
                finishOne(*listing, eol < 0);
                return;
            }
            std::lock_guard guard(listing->lock);
            listing->sinks.push_back({QString::fromUtf8(info->name), {}, info->index});
        };
        const auto onInput = [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
            auto* listing = static_cast<PlaybackStreamListing*>(userdata);
            if (eol != 0) {
                finishOne(*listing, eol < 0);
                return;
            }
            const auto property = [&](const char* key) -> const char* {
                return info->proplist ? pa_proplist_gets(info->proplist, key) : nullptr;
            };
            PlaybackStream stream;
            stream.index = info->index;
            stream.sink = info->sink;
            stream.client = info->client;
            bool ok = false;
            const char* pid = property(PA_PROP_APPLICATION_PROCESS_ID);
            stream.processID = pid ? QByteArray(pid).toLongLong(&ok) : 0;
            if (!ok)
                stream.processID = 0;
            stream.host = QByteArray(property(PA_PROP_APPLICATION_PROCESS_HOST));
            stream.binary = QByteArray(property(PA_PROP_APPLICATION_PROCESS_BINARY));
            std::lock_guard guard(listing->lock);
            listing->streams.push_back(std::move(stream));
        };
        return std::vector<pa_operation*> {pa_context_get_sink_info_list(context, onSink, answer),
                                           pa_context_get_sink_input_info_list(context, onInput, answer)};
    });
}

QByteArray ownHostName() {
    char name[256] {};
    return pa_get_host_name(name, sizeof name) ? QByteArray(name) : QByteArray();
}

QByteArray ownBinaryName() {
    char name[4096] {};
    return pa_get_binary_name(name, sizeof name) ? QByteArray(name) : QByteArray();
}

int codeFor(AskOutcome outcome) {
    switch (outcome) {
    case AskOutcome::connectionLost:
        return SystemAudioStreamError::connectionLost;
    case AskOutcome::accessDenied:
        return SystemAudioStreamError::accessDenied;
    default:
        return SystemAudioStreamError::otherFailure;
    }
}

QString textFor(AskOutcome outcome) {
    switch (outcome) {
    case AskOutcome::answered:
        return u"answered"_s;
    case AskOutcome::connectionLost:
        return u"sound server not connected"_s;
    case AskOutcome::accessDenied:
        return u"sound server refused access"_s;
    case AskOutcome::failed:
        return u"sound server could not answer"_s;
    case AskOutcome::timedOut:
        return u"sound server did not answer in time"_s;
    }
    return {};
}

SystemAudioShareableContent listContent(PulseAudioDevices& devices, std::chrono::milliseconds timeout) {
    SinkListing sinks;
    const AskOutcome sinkOutcome = listSinks(devices, timeout, sinks);
    if (sinkOutcome != AskOutcome::answered)
        throw SystemAudioStreamError(codeFor(sinkOutcome) == SystemAudioStreamError::accessDenied
                                         ? SystemAudioStreamError::accessDenied
                                         : SystemAudioStreamError::otherFailure,
                                     textFor(sinkOutcome));
    ClientListing clients;
    const AskOutcome clientOutcome = listPlaybackClients(devices, timeout, clients);
    if (clientOutcome != AskOutcome::answered)
        throw SystemAudioStreamError(SystemAudioStreamError::otherFailure, textFor(clientOutcome));

    SystemAudioShareableContent content;
    for (const SinkEntry& sink : sinks.sinks) {
        if (sink.name == sinks.defaultSink)
            content.displays.prepend(sink.name);
        else
            content.displays.append(sink.name);
    }
    for (const PlaybackClient& client : clients.clients) {
        const bool known = std::any_of(content.applications.begin(), content.applications.end(),
                                       [&](const SystemAudioApplication& a) { return a.processID == client.processID; });
        if (known)
            continue;
        ApplicationIdentity identity;
        // The executable's full path tells a browser's channels apart; a
        // process of another user hides it, and its binary's name stands in.
        identity.executablePath = QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(client.processID));
        if (identity.executablePath.isEmpty())
            identity.executablePath = client.binary;
        content.applications.append({ApplicationIdentifiers::bundleIdentifier(identity), client.processID});
    }
    return content;
}

// ---- The stream -------------------------------------------------------------

class PulseSystemAudioStream;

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
                        double firstFrameTime) noexcept {
        auto* self = static_cast<MonitorConnection*>(userdata);
        self->ring->deliver(self->id, static_cast<const float*>(data), bytes / (sizeof(float) * kChannels), arrival,
                            firstFrameTime);
    }
    static void onReady(void* userdata) noexcept {
        auto* self = static_cast<MonitorConnection*>(userdata);
        self->ready.store(true, std::memory_order_release);
        self->notify();
    }
    static void onEnded(void* userdata) noexcept {
        auto* self = static_cast<MonitorConnection*>(userdata);
        self->ended.store(true, std::memory_order_release);
        self->notify();
    }
    void notify() noexcept {
        try {
            std::lock_guard guard(*wakeLock);
            wake->notify_all();
        } catch (...) {
        }
    }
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
                           SystemAudioStreamSetup setup, SystemAudioStreamDelegate& delegate)
        : m_devices(devices), m_ownCues(ownCues), m_reaper(reaper), m_answerTimeout(answerTimeout),
          m_perStreamAllowed(perStream == PerStreamCapture::whenServerOffers), m_setup(std::move(setup)),
          m_delegate(delegate), m_control(u"com.murmurscribe.systemaudio.stream"_s),
          m_ring(kChannels, std::size_t(kRate) * kChannels * 5, 4096), m_gate(std::make_shared<DeliveryGate>()) {}

    ~PulseSystemAudioStream() override { shutDown(); }

    void addAudioOutput(SystemAudioStreamOutput& output, SerialExecutor& queue) override {
        std::lock_guard guard(m_lock);
        m_output = &output;
        m_queue = &queue;
    }

    QCoro::Task<> startCapture() override {
        co_await m_control.run([this] { start(); });
    }

    QCoro::Task<> stopCapture() override {
        co_await m_control.run([this] { shutDown(); });
    }

private:
    // One other application's stream, recorded on its own.
    struct PlaybackInput {
        std::uint32_t sinkInput = PA_INVALID_INDEX;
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

    // ---- control thread ----

    void start() {
        {
            std::lock_guard guard(m_lock);
            if (m_started)
                throw SystemAudioStreamError(SystemAudioStreamError::otherFailure, u"stream already started"_s);
            if (m_stopRequested)
                throw SystemAudioStreamError(SystemAudioStreamError::otherFailure, u"stream already stopped"_s);
            m_started = true;
        }
        const AudioDeviceSnapshot snapshot = m_devices.snapshot();
        if (!snapshot.reachable)
            throw SystemAudioStreamError(SystemAudioStreamError::connectionLost, u"sound server not connected"_s);
        const AudioDeviceInfo* defaultSink = snapshot.sink(snapshot.defaultSinkId);
        m_lastDefaultSink = defaultSink ? defaultSink->serverName : QString();
        const QString sink = m_setup.display.isEmpty() ? m_lastDefaultSink : m_setup.display;
        if (sink.isEmpty())
            throw SystemAudioStreamError(SystemAudioStreamError::noOutputLeft, u"no output to record"_s);
        try {
            m_steering = std::make_unique<SystemAudioClockSteering>(kRate, kChannels);
        } catch (const SystemAudioClockSteeringError& error) {
            throw SystemAudioStreamError(SystemAudioStreamError::otherFailure, error.logDetail());
        }
        // Where the server records each playback stream on its own, the
        // other applications' streams are recorded and mixed, and this
        // process's are never heard; elsewhere the monitor's mix is all
        // there is, and the program's cues are silenced in it.
        const std::uint32_t protocol = serverProtocolVersion();
        m_perStream = m_perStreamAllowed && m_setup.excludesCurrentProcessAudio
                      && PulseSystemAudioSource::offersPerStreamCapture(protocol);
        if (!m_perStream && m_ownCues && m_setup.excludesCurrentProcessAudio)
            m_silencer = std::make_unique<OwnCueSilencer>(*m_ownCues, kRate, kChannels);
        MonitorConnection* first = open(sink, monitorOf(snapshot, sink));
        std::unique_lock guard(m_wakeLock);
        m_wake.wait_for(guard, m_answerTimeout, [&] {
            return first->ready.load(std::memory_order_acquire) || first->ended.load(std::memory_order_acquire);
        });
        guard.unlock();
        if (!first->ready.load(std::memory_order_acquire) || first->ended.load(std::memory_order_acquire)) {
            const int status = first->endStatus();
            const bool timedOut = !first->ended.load(std::memory_order_acquire);
            close(first);
            throw SystemAudioStreamError(timedOut ? SystemAudioStreamError::otherFailure : startCode(status),
                                         timedOut ? textFor(AskOutcome::timedOut) : pulseErrorText(status));
        }
        m_active = first;
        // The stream's time begins now, whether or not the sink sends.
        m_steering->startAt(monotonicNow());
        logLine(kTag, u"system stream started sink=%1 source=%2 other_side=%3"_s.arg(
                          sink, first->source, m_perStream ? u"each_other_stream"_s : u"monitor_mix"_s));
        if (m_perStream) {
            m_mix = std::make_unique<SystemAudioStreamMix>(kChannels, kMixCapacityFrames);
            m_mix->startAt(m_steering->nextFrame());
            // What already plays is recorded from the start.
            followPlaybackStreams(monotonicNow());
        }
        m_worker = std::thread([this] { work(); });
    }

    void shutDown() {
        {
            std::lock_guard guard(m_lock);
            m_stopRequested = true;
        }
        {
            std::lock_guard guard(m_wakeLock);
            m_wake.notify_all();
        }
        // Destroyed from inside its own end report, the stream is on its
        // worker, which ends when that report returns: the reaper joins it.
        m_reaper.join(std::move(m_worker));
        m_gate->open.store(false, std::memory_order_release);
        SerialExecutor* queue = nullptr;
        {
            std::lock_guard guard(m_lock);
            queue = m_queue;
        }
        // A buffer job that is running now ends before the stop does.
        if (queue) {
            try {
                queue->runAndWait([] {});
            } catch (...) {
                logLine(kTag, u"system stream stop found its output queue gone"_s);
            }
        }
        while (!m_monitors.empty())
            close(m_monitors.back().get());
        m_active = nullptr;
        m_pending = nullptr;
    }

    std::uint32_t serverProtocolVersion() {
        pa_threaded_mainloop* loop = m_devices.mainloop();
        if (!loop)
            return PA_INVALID_INDEX;
        pa_threaded_mainloop_lock(loop);
        pa_context* context = m_devices.context();
        const std::uint32_t version = context && pa_context_get_state(context) == PA_CONTEXT_READY
                                          ? pa_context_get_server_protocol_version(context)
                                          : PA_INVALID_INDEX;
        pa_threaded_mainloop_unlock(loop);
        return version;
    }

    static int startCode(int status) {
        switch (status) {
        case PA_ERR_ACCESS:
            return SystemAudioStreamError::accessDenied;
        case PA_ERR_CONNECTIONTERMINATED:
            return SystemAudioStreamError::connectionLost;
        case PA_ERR_NOENTITY:
            return SystemAudioStreamError::noOutputLeft;
        default:
            return SystemAudioStreamError::otherFailure;
        }
    }

    static QString monitorOf(const AudioDeviceSnapshot& snapshot, const QString& sink) {
        for (const AudioDeviceInfo& info : snapshot.sinks) {
            if (info.serverName != sink)
                continue;
            for (const AudioDeviceInfo& source : snapshot.sources) {
                if (source.isMonitor && source.monitorOfSinkId == info.id)
                    return source.serverName;
            }
        }
        return sink + u".monitor"_s;
    }

    // Throws SystemAudioStreamError when the stream cannot even be made.
    // `sinkInput`: only that playback stream of the sink, not its mix.
    MonitorConnection* open(const QString& sink, const QString& source,
                            std::optional<std::uint32_t> sinkInput = std::nullopt) {
        auto monitor = std::make_unique<MonitorConnection>();
        monitor->id = ++m_nextConnectionId;
        monitor->sink = sink;
        monitor->source = source;
        monitor->ring = &m_ring;
        monitor->wakeLock = &m_wakeLock;
        monitor->wake = &m_wake;
        monitor->openedAt = monotonicNow();
        PulseRecordConnection::Format format;
        format.sampleFormat = PulseRecordConnection::SampleFormat::float32;
        format.sampleRate = kRate;
        format.channels = kChannels;
        format.fragmentFrames = kFragmentFrames;
        format.timing = true;
        format.monitoredSinkInput = sinkInput;
        PulseRecordConnection::Callbacks callbacks;
        callbacks.userdata = monitor.get();
        callbacks.timedSlice = &MonitorConnection::onSlice;
        callbacks.ready = &MonitorConnection::onReady;
        callbacks.ended = &MonitorConnection::onEnded;
        try {
            monitor->connection =
                std::make_unique<PulseRecordConnection>(m_devices, "System audio", source, format, callbacks);
        } catch (const PulseRecordConnection::Failure& failure) {
            const bool connected = failure.created && failure.status != 0;
            if (sinkInput && (failure.status == PA_ERR_NOTSUPPORTED || failure.status == PA_ERR_INVALID))
                throw PerStreamRefused {};
            throw SystemAudioStreamError(connected ? startCode(failure.status) : SystemAudioStreamError::connectionLost,
                                         failure.detail);
        }
        m_monitors.push_back(std::move(monitor));
        return m_monitors.back().get();
    }

    void close(MonitorConnection* monitor) {
        if (!monitor)
            return;
        // Disconnected first: no callback of it runs after this.
        monitor->connection.reset();
        std::erase_if(m_inputs, [&](const PlaybackInput& input) { return input.monitor == monitor; });
        std::erase_if(m_monitors, [&](const std::unique_ptr<MonitorConnection>& m) { return m.get() == monitor; });
    }

    // ---- worker thread ----

    void work() {
        double lastSlice = monotonicNow();
        double lastFollowCheck = 0;
        for (;;) {
            {
                std::unique_lock guard(m_wakeLock);
                m_wake.wait_for(guard, kWorkerTick);
            }
            if (stopRequested())
                return;
            try {
                if (drain())
                    lastSlice = monotonicNow();
                const double now = monotonicNow();
                if (m_perStream)
                    followPlaybackStreams(now);
                if (m_silencer)
                    m_silencer->poll(now, [&](const OwnCueSilencer::Slice& slice) { steer(slice); });
                // Silence stands for time already past: it "arrives" at its
                // own end, as a slice arrives just after its last frame, so
                // that arrival gaps still match time gaps across it. Frames
                // held for a cue go first, so that the time keeps its order.
                if (now - lastSlice > kQuietSeconds) {
                    if (m_silencer && m_silencer->isHolding())
                        m_silencer->flush([&](const OwnCueSilencer::Slice& slice) { steer(slice); });
                    m_steering->fillSilenceUntil(now - kQuietHoldBackSeconds,
                                                 [&](const SystemAudioClockSteering::Run& run) {
                                                     give(run, double(run.firstFrame + run.frames) / kRate);
                                                 });
                }
                if (m_perStream)
                    releaseHeld(now, false);
                if (now - lastFollowCheck > kFollowCheckSeconds) {
                    lastFollowCheck = now;
                    followDefaultSink();
                }
                checkPending(now);
                if (m_active && !m_active->ready.load(std::memory_order_acquire)
                    && !m_active->ended.load(std::memory_order_acquire)
                    && now - m_active->openedAt > answerSeconds()) {
                    end(SystemAudioStreamError::otherFailure, textFor(AskOutcome::timedOut));
                    return;
                }
                if (m_active && m_active->ended.load(std::memory_order_acquire)) {
                    // What it delivered before its end still counts.
                    drain();
                    if (!activeEnded())
                        return;
                }
            } catch (const SystemAudioStreamError& error) {
                end(error.code(), error.detail());
                return;
            } catch (const std::exception& error) {
                end(SystemAudioStreamError::otherFailure, QString::fromUtf8(error.what()));
                return;
            }
        }
    }

    bool stopRequested() {
        std::lock_guard guard(m_lock);
        return m_stopRequested;
    }

    // Steers and posts every slice in the ring; true when there was one of
    // the stream's current monitor.
    bool drain() {
        bool any = false;
        SystemAudioSliceRing::Slice slice;
        while (m_ring.peek(slice)) {
            if (m_pending && slice.connection == m_pending->id) {
                // The new monitor's first slice: the old one has done its part.
                logLine(kTag, u"system stream follows sink=%1 (was %2)"_s.arg(m_pending->sink,
                                                                              m_active ? m_active->sink : u"-"_s));
                close(m_active);
                m_active = m_pending;
                m_pending = nullptr;
            }
            PlaybackInput* input = inputOf(slice.connection);
            if (!input && (!m_active || slice.connection != m_active->id)) {
                m_ring.take(slice, nullptr);
                continue;
            }
            const std::size_t values = std::size_t(slice.frames) * kChannels;
            if (m_scratch.size() < values)
                m_scratch.resize(values);
            m_ring.take(slice, m_scratch.data());
            if (input) {
                mixIn(*input, slice);
                continue;
            }
            const OwnCueSilencer::Slice taken {m_scratch.data(), slice.frames, slice.firstFrameTime, slice.arrival};
            if (m_perStream)
                steer(taken);
            else if (m_silencer)
                m_silencer->push(m_active->sink, taken, [&](const OwnCueSilencer::Slice& ready) { steer(ready); });
            else
                steer(taken);
            any = true;
        }
        // The steering turns what was lost into silence; the log says why.
        const std::uint64_t dropped = m_ring.droppedSliceCount();
        if (dropped != m_reportedDrops) {
            logLine(kTag, u"system stream ring full dropped_slices=%1"_s.arg(dropped));
            m_reportedDrops = dropped;
        }
        return any;
    }

    void steer(const OwnCueSilencer::Slice& slice) {
        m_steering->push(slice.samples, slice.frames, slice.firstFrameTime,
                         [&](const SystemAudioClockSteering::Run& run) { give(run, slice.arrival); });
    }

    // The stream's own frames, on its clock: from the monitor's mix, or,
    // recording each other stream, the mix of those for the same frames
    // once they have delivered them.
    void give(const SystemAudioClockSteering::Run& run, double arrival) {
        if (!m_perStream) {
            post(run, arrival);
            return;
        }
        m_held.push_back({run.firstFrame, run.frames, arrival, monotonicNow()});
    }

    // ---- each other application's stream, mixed ----

    PlaybackInput* inputOf(std::uint32_t connection) {
        for (PlaybackInput& input : m_inputs) {
            if (input.monitor->id == connection)
                return &input;
        }
        return nullptr;
    }

    // One slice of an application's stream (in the scratch buffer), put on
    // the monotonic clock by its own stamps and added to the mix.
    void mixIn(PlaybackInput& input, const SystemAudioSliceRing::Slice& slice) {
        input.delivered = true;
        input.lastArrival = slice.arrival;
        input.steering->push(m_scratch.data(), slice.frames, slice.firstFrameTime,
                             [&](const SystemAudioClockSteering::Run& run) { m_mix->add(run.firstFrame, run.samples); });
    }

    // Whether every stream that is delivering has given its frames up to
    // `frame`; a new one is waited for a little, a paused one not at all.
    bool streamsHaveReached(std::int64_t frame, double now) const {
        for (const PlaybackInput& input : m_inputs) {
            if (input.monitor->ended.load(std::memory_order_acquire))
                continue;
            if (!input.delivered) {
                if (now - input.monitor->openedAt < kStreamWaitSeconds)
                    return false;
                continue;
            }
            if (now - input.lastArrival > kStreamWaitSeconds)
                continue;
            if (input.steering->nextFrame() < frame)
                return false;
        }
        return true;
    }

    // Gives out the held frames whose streams have all come, or that have
    // waited long enough (all of them: `everything`).
    void releaseHeld(double now, bool everything) {
        while (!m_held.empty()) {
            const HeldRun run = m_held.front();
            if (!everything && now - run.heldAt < kStreamWaitSeconds
                && !streamsHaveReached(run.firstFrame + run.frames, now))
                return;
            m_held.pop_front();
            const std::size_t values = std::size_t(run.frames) * kChannels;
            if (m_mixScratch.size() < values)
                m_mixScratch.resize(values);
            m_mix->take(run.firstFrame, run.frames, m_mixScratch.data());
            post({run.firstFrame, run.frames, std::span<const float>(m_mixScratch.data(), values)}, run.arrival);
        }
    }

    // Is this playback stream the program's own? Its client is this
    // connection (the cue players), or its process is this one (a media
    // player's own connection) or one of the excluded applications. The
    // process id is what the client says, and the same number can be another
    // machine's or another process space's: this process's own also runs
    // this program on this host.
    bool isOwn(const PlaybackStream& stream, std::uint32_t ownClient) const {
        if (stream.client != PA_INVALID_INDEX && stream.client == ownClient)
            return true;
        if (stream.processID <= 0 || (!stream.host.isEmpty() && stream.host != m_hostName))
            return false;
        if (stream.processID == qint64(::getpid()) && (stream.binary.isEmpty() || stream.binary == m_binaryName))
            return true;
        return std::any_of(m_setup.excludedApplications.begin(), m_setup.excludedApplications.end(),
                           [&](const SystemAudioApplication& application) {
                               return application.processID == stream.processID;
                           });
    }

    // Records every other application's stream on the current output, from
    // the server's list, asked again whenever it reports a stream's coming
    // or going; streams gone or moved away are let go.
    void followPlaybackStreams(double now) {
        // Only from the server's set-up on is the stream recorded: what it
        // played before that is not heard.
        for (PlaybackInput& input : m_inputs) {
            if (input.announced || !input.monitor->ready.load(std::memory_order_acquire))
                continue;
            input.announced = true;
            logLine(kTag, u"system stream records playback stream %1"_s.arg(input.sinkInput));
        }
        std::vector<MonitorConnection*> ended;
        bool refused = false;
        for (const PlaybackInput& input : m_inputs) {
            if (!input.monitor->ended.load(std::memory_order_acquire))
                continue;
            ended.push_back(input.monitor);
            // Set up and then ended: the stream went. Ended before it was
            // set up, for another reason than the stream being gone: the
            // server does not record a single stream.
            const int status = input.monitor->endStatus();
            refused = refused
                      || (!input.monitor->ready.load(std::memory_order_acquire) && status != PA_ERR_NOENTITY
                          && status != PA_ERR_KILLED && status != PA_ERR_CONNECTIONTERMINATED);
        }
        for (MonitorConnection* monitor : ended) {
            logLine(kTag, u"system stream let go of playback stream %1"_s.arg(inputIndex(monitor)));
            close(monitor);
        }
        if (refused) {
            fallBackToMonitorMix(now);
            return;
        }
        if (!m_active)
            return;
        const std::uint64_t changes = m_devices.playbackStreamChanges();
        if (changes == m_seenStreamChanges && m_inputsSink == m_active->sink && now - m_lastStreamList < kStreamListSeconds)
            return;
        m_seenStreamChanges = changes;
        m_lastStreamList = now;
        PlaybackStreamListing listing;
        if (listPlaybackStreams(m_devices, m_answerTimeout, listing) != AskOutcome::answered)
            return;
        if (m_inputsSink != m_active->sink) {
            // The stream follows another output: its streams are that one's.
            while (!m_inputs.empty())
                close(m_inputs.back().monitor);
            m_inputsSink = m_active->sink;
        }
        const auto sink = std::find_if(listing.sinks.begin(), listing.sinks.end(),
                                       [&](const SinkEntry& entry) { return entry.name == m_active->sink; });
        const std::uint32_t sinkIndex = sink != listing.sinks.end() ? sink->index : PA_INVALID_INDEX;
        std::vector<std::uint32_t> wanted;
        for (const PlaybackStream& stream : listing.streams) {
            if (stream.sink == sinkIndex && sinkIndex != PA_INVALID_INDEX && !isOwn(stream, listing.ownClient))
                wanted.push_back(stream.index);
        }
        std::vector<MonitorConnection*> gone;
        for (const PlaybackInput& input : m_inputs) {
            if (std::find(wanted.begin(), wanted.end(), input.sinkInput) == wanted.end())
                gone.push_back(input.monitor);
        }
        for (MonitorConnection* monitor : gone) {
            logLine(kTag, u"system stream let go of playback stream %1"_s.arg(inputIndex(monitor)));
            close(monitor);
        }
        for (const std::uint32_t index : wanted) {
            const bool recorded = std::any_of(m_inputs.begin(), m_inputs.end(),
                                              [&](const PlaybackInput& input) { return input.sinkInput == index; });
            if (recorded || std::find(m_refusedInputs.begin(), m_refusedInputs.end(), index) != m_refusedInputs.end())
                continue;
            PlaybackInput input;
            input.sinkInput = index;
            try {
                input.steering = std::make_unique<SystemAudioClockSteering>(kRate, kChannels);
                input.monitor = open(m_active->sink, m_active->source, index);
            } catch (const PerStreamRefused&) {
                fallBackToMonitorMix(now);
                return;
            } catch (const SystemAudioStreamError& error) {
                // Gone meanwhile, most likely; not asked for again.
                logLine(kTag, u"system stream could not record playback stream %1 error=%2"_s.arg(index).arg(
                                  error.detail()));
                m_refusedInputs.push_back(index);
                continue;
            } catch (const SystemAudioClockSteeringError& error) {
                throw SystemAudioStreamError(SystemAudioStreamError::otherFailure, error.logDetail());
            }
            m_inputs.push_back(std::move(input));
        }
    }

    std::uint32_t inputIndex(const MonitorConnection* monitor) const {
        for (const PlaybackInput& input : m_inputs) {
            if (input.monitor == monitor)
                return input.sinkInput;
        }
        return PA_INVALID_INDEX;
    }

    // The server takes the monitor's mix but no single stream's: from now
    // on the stream is the monitor's, with the program's cues silenced.
    void fallBackToMonitorMix(double now) {
        logLine(kTag, u"system stream: the sound server records no single playback stream, the output's whole "
                      u"mix is recorded"_s);
        releaseHeld(now, true);
        while (!m_inputs.empty())
            close(m_inputs.back().monitor);
        m_perStream = false;
        if (m_ownCues && m_setup.excludesCurrentProcessAudio)
            m_silencer = std::make_unique<OwnCueSilencer>(*m_ownCues, kRate, kChannels);
    }

    void post(const SystemAudioClockSteering::Run& run, double arrival) {
        SystemAudioStreamOutput* output = nullptr;
        SerialExecutor* queue = nullptr;
        {
            std::lock_guard guard(m_lock);
            output = m_output;
            queue = m_queue;
        }
        if (!output || !queue)
            return;
        queue->post([gate = m_gate, output, stream = this, first = run.firstFrame, frames = run.frames, arrival,
                     samples = std::vector<float>(run.samples.begin(), run.samples.end())] {
            if (!gate->open.load(std::memory_order_acquire))
                return;
            SystemAudioBuffer buffer;
            buffer.presentationTime = MediaTime::make(first, kRate);
            buffer.duration = MediaTime::make(frames, kRate);
            buffer.sampleRate = kRate;
            buffer.channels = kChannels;
            buffer.frameCount = frames;
            buffer.samples = samples;
            output->streamDidOutputAudio(*stream, buffer, arrival);
        });
    }

    // A new default output: its monitor is opened beside the current one,
    // which it replaces at its first slice.
    void followDefaultSink() {
        const AudioDeviceSnapshot snapshot = m_devices.snapshot();
        if (!snapshot.reachable)
            return;
        const AudioDeviceInfo* sink = snapshot.sink(snapshot.defaultSinkId);
        if (!sink || sink->serverName == m_lastDefaultSink)
            return;
        m_lastDefaultSink = sink->serverName;
        switchTo(sink->serverName, monitorOf(snapshot, sink->serverName));
    }

    void switchTo(const QString& sink, const QString& source) {
        if (m_pending && m_pending->sink == sink)
            return;
        close(m_pending);
        m_pending = nullptr;
        if (m_active && m_active->sink == sink && !m_active->ended.load(std::memory_order_acquire))
            return;
        try {
            m_pending = open(sink, source);
        } catch (const SystemAudioStreamError& error) {
            logLine(kTag, u"system stream could not open sink=%1 error=%2"_s.arg(sink, error.detail()));
        }
    }

    void checkPending(double now) {
        if (!m_pending)
            return;
        const bool failed = m_pending->ended.load(std::memory_order_acquire);
        const bool late = !m_pending->ready.load(std::memory_order_acquire)
                          && now - m_pending->openedAt > answerSeconds();
        if (!failed && !late)
            return;
        logLine(kTag, u"system stream could not follow sink=%1 error=%2"_s.arg(
                          m_pending->sink, failed ? pulseErrorText(m_pending->endStatus()) : textFor(AskOutcome::timedOut)));
        close(m_pending);
        m_pending = nullptr;
    }

    // The current monitor ended. False when the stream ended with it.
    bool activeEnded() {
        MonitorConnection* dead = m_active;
        const int status = dead->endStatus();
        const QString sink = dead->sink;
        close(dead);
        m_active = nullptr;
        if (m_pending && !m_pending->ended.load(std::memory_order_acquire)) {
            m_active = m_pending;
            m_pending = nullptr;
            return true;
        }
        if (status == PA_ERR_CONNECTIONTERMINATED) {
            end(SystemAudioStreamError::connectionLost, pulseErrorText(status));
            return false;
        }
        if (status == PA_ERR_ACCESS) {
            end(SystemAudioStreamError::accessDenied, pulseErrorText(status));
            return false;
        }
        // The server ends a monitor's streams before it reports its sink's
        // removal, so only the server can say whether the sink is still there.
        SinkListing listing;
        const AskOutcome outcome = listSinks(m_devices, m_answerTimeout, listing);
        if (outcome != AskOutcome::answered) {
            end(codeFor(outcome), textFor(outcome));
            return false;
        }
        const bool sinkThere = std::any_of(listing.sinks.begin(), listing.sinks.end(),
                                           [&](const SinkEntry& entry) { return entry.name == sink; });
        if (sinkThere) {
            end(status == PA_ERR_KILLED ? SystemAudioStreamError::stoppedByServer : SystemAudioStreamError::otherFailure,
                pulseErrorText(status));
            return false;
        }
        if (listing.sinks.empty()) {
            end(SystemAudioStreamError::noOutputLeft, u"sink %1 is gone and no other is left"_s.arg(sink));
            return false;
        }
        const auto next = std::find_if(listing.sinks.begin(), listing.sinks.end(),
                                       [&](const SinkEntry& entry) { return entry.name == listing.defaultSink; });
        const SinkEntry& chosen = next != listing.sinks.end() ? *next : listing.sinks.front();
        logLine(kTag, u"system stream lost sink=%1, follows sink=%2"_s.arg(sink, chosen.name));
        m_lastDefaultSink = listing.defaultSink;
        m_active = open(chosen.name, chosen.monitor.isEmpty() ? chosen.name + u".monitor"_s : chosen.monitor);
        return true;
    }

    // The worker's last act: the delegate may let go of the stream inside
    // the report, so nothing of the stream is touched after it.
    void end(int code, const QString& detail) {
        if (stopRequested())
            return;
        logLine(kTag, u"system stream ended code=%1 detail=%2"_s.arg(code).arg(detail));
        m_delegate.streamDidStop(*this, std::make_exception_ptr(SystemAudioStreamError(code, detail)));
    }

    double answerSeconds() const { return std::chrono::duration<double>(m_answerTimeout).count(); }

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

} // namespace
} // namespace pulsesystemaudio

PulseSystemAudioSource::PulseSystemAudioSource(PulseAudioDevices& devices, std::chrono::milliseconds answerTimeout)
    : m_devices(devices), m_answerTimeout(answerTimeout),
      m_queries(std::make_unique<SerialExecutor>(u"com.murmurscribe.systemaudio.content"_s)),
      m_reaper(std::make_unique<ThreadReaper>()) {}

PulseSystemAudioSource::PulseSystemAudioSource(PulseAudioDevices& devices, const OwnCueLedger* ownCues,
                                               std::chrono::milliseconds answerTimeout, PerStreamCapture perStream)
    : PulseSystemAudioSource(devices, answerTimeout) {
    m_ownCues = ownCues;
    m_perStream = perStream;
}

bool PulseSystemAudioSource::offersPerStreamCapture(std::uint32_t serverProtocolVersion) {
    // A record stream of one sink input came with protocol 13; an unknown
    // version (no connection) offers nothing.
    return serverProtocolVersion != PA_INVALID_INDEX && serverProtocolVersion >= 13;
}

PulseSystemAudioSource::~PulseSystemAudioSource() = default;

QCoro::Task<SystemAudioShareableContent> PulseSystemAudioSource::shareableContent() {
    co_return co_await m_queries->run([this] { return pulsesystemaudio::listContent(m_devices, m_answerTimeout); });
}

std::shared_ptr<SystemAudioStream> PulseSystemAudioSource::makeStream(const SystemAudioStreamSetup& setup,
                                                                      SystemAudioStreamDelegate& delegate) {
    return std::make_shared<pulsesystemaudio::PulseSystemAudioStream>(m_devices, m_ownCues, *m_reaper,
                                                                      m_answerTimeout, m_perStream, setup, delegate);
}
