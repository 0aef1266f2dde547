// The system-audio source's stream: the record stream on the output's monitor,
// its control and worker threads, and its following of the default output.

#include "platform/systemaudio/PulseSystemAudioStream.h"

#include "core/Log.h"
#include "platform/pulse/OwnCueLedger.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/ThreadReaper.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include <time.h>

using namespace Qt::Literals::StringLiterals;

namespace pulsesystemaudio {

static_assert(kRate == OwnCueLedger::kRate, "the monitor is recorded at the rate the ledger keeps the cues in");

namespace {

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
// What the mix keeps ahead of the frames given out: an idle output's two
// second blocks and more.
constexpr std::int64_t kMixCapacityFrames = std::int64_t(kRate) * 8;

double monotonicNow() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

void MonitorConnection::onSlice(void* userdata, const void* data, std::size_t bytes, double arrival,
                                double firstFrameTime) noexcept {
    auto* self = static_cast<MonitorConnection*>(userdata);
    self->ring->deliver(self->id, static_cast<const float*>(data), bytes / (sizeof(float) * kChannels), arrival,
                        firstFrameTime);
}

void MonitorConnection::onReady(void* userdata) noexcept {
    auto* self = static_cast<MonitorConnection*>(userdata);
    self->ready.store(true, std::memory_order_release);
    self->notify();
}

void MonitorConnection::onEnded(void* userdata) noexcept {
    auto* self = static_cast<MonitorConnection*>(userdata);
    self->ended.store(true, std::memory_order_release);
    self->notify();
}

void MonitorConnection::notify() noexcept {
    try {
        std::lock_guard guard(*wakeLock);
        wake->notify_all();
    } catch (...) {
    }
}

PulseSystemAudioStream::PulseSystemAudioStream(PulseAudioDevices& devices, const OwnCueLedger* ownCues,
                                               ThreadReaper& reaper, std::chrono::milliseconds answerTimeout,
                                               PerStreamCapture perStream, SystemAudioStreamSetup setup,
                                               SystemAudioStreamDelegate& delegate)
    : m_devices(devices), m_ownCues(ownCues), m_reaper(reaper), m_answerTimeout(answerTimeout),
      m_perStreamAllowed(perStream == PerStreamCapture::whenServerOffers), m_setup(std::move(setup)),
      m_delegate(delegate), m_control(u"com.murmurscribe.systemaudio.stream"_s),
      m_ring(kChannels, std::size_t(kRate) * kChannels * 5, 4096), m_gate(std::make_shared<DeliveryGate>()) {}

PulseSystemAudioStream::~PulseSystemAudioStream() {
    shutDown();
}

void PulseSystemAudioStream::addAudioOutput(SystemAudioStreamOutput& output, SerialExecutor& queue) {
    std::lock_guard guard(m_lock);
    m_output = &output;
    m_queue = &queue;
}

QCoro::Task<> PulseSystemAudioStream::startCapture() {
    co_await m_control.run([this] { start(); });
}

QCoro::Task<> PulseSystemAudioStream::stopCapture() {
    co_await m_control.run([this] { shutDown(); });
}

// ---- control thread ----

void PulseSystemAudioStream::start() {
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

void PulseSystemAudioStream::shutDown() {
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

std::uint32_t PulseSystemAudioStream::serverProtocolVersion() {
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

int PulseSystemAudioStream::startCode(int status) {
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

QString PulseSystemAudioStream::monitorOf(const AudioDeviceSnapshot& snapshot, const QString& sink) {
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
MonitorConnection* PulseSystemAudioStream::open(const QString& sink, const QString& source,
                                                std::optional<std::uint32_t> sinkInput) {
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

void PulseSystemAudioStream::close(MonitorConnection* monitor) {
    if (!monitor)
        return;
    // Disconnected first: no callback of it runs after this.
    monitor->connection.reset();
    std::erase_if(m_inputs, [&](const PlaybackInput& input) { return input.monitor == monitor; });
    std::erase_if(m_monitors, [&](const std::unique_ptr<MonitorConnection>& m) { return m.get() == monitor; });
}

// ---- worker thread ----

void PulseSystemAudioStream::work() {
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

bool PulseSystemAudioStream::stopRequested() {
    std::lock_guard guard(m_lock);
    return m_stopRequested;
}

// Steers and posts every slice in the ring; true when there was one of
// the stream's current monitor.
bool PulseSystemAudioStream::drain() {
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

void PulseSystemAudioStream::steer(const OwnCueSilencer::Slice& slice) {
    m_steering->push(slice.samples, slice.frames, slice.firstFrameTime,
                     [&](const SystemAudioClockSteering::Run& run) { give(run, slice.arrival); });
}

// The stream's own frames, on its clock: from the monitor's mix, or,
// recording each other stream, the mix of those for the same frames
// once they have delivered them.
void PulseSystemAudioStream::give(const SystemAudioClockSteering::Run& run, double arrival) {
    if (!m_perStream) {
        post(run, arrival);
        return;
    }
    m_held.push_back({run.firstFrame, run.frames, arrival, monotonicNow()});
}

void PulseSystemAudioStream::post(const SystemAudioClockSteering::Run& run, double arrival) {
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
void PulseSystemAudioStream::followDefaultSink() {
    const AudioDeviceSnapshot snapshot = m_devices.snapshot();
    if (!snapshot.reachable)
        return;
    const AudioDeviceInfo* sink = snapshot.sink(snapshot.defaultSinkId);
    if (!sink || sink->serverName == m_lastDefaultSink)
        return;
    m_lastDefaultSink = sink->serverName;
    switchTo(sink->serverName, monitorOf(snapshot, sink->serverName));
}

void PulseSystemAudioStream::switchTo(const QString& sink, const QString& source) {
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

void PulseSystemAudioStream::checkPending(double now) {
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
bool PulseSystemAudioStream::activeEnded() {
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
void PulseSystemAudioStream::end(int code, const QString& detail) {
    if (stopRequested())
        return;
    logLine(kTag, u"system stream ended code=%1 detail=%2"_s.arg(code).arg(detail));
    m_delegate.streamDidStop(*this, std::make_exception_ptr(SystemAudioStreamError(code, detail)));
}

} // namespace pulsesystemaudio
