/*
 * Reads a PulseAudio source and hands its sound to a tap on a separate thread. The client
 * library's callbacks put slices into a ring and set atomics; the delivery thread wakes on a short
 * tick, empties the ring through the steering and cutting step, then reports suspensions and the
 * end to the observer. Control calls meet these threads in one shared block, which start fills
 * before it connects. A stream runs once: stop shuts the gate for calls, drops the connection,
 * then lets the thread go.
 */
#include "platform/meetingmic/PulseMeetingMicrophoneStreams.h"

#include "core/Log.h"
#include "platform/meetingmic/MeetingMicrophoneDelivery.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseAudioRecordStreams.h"
#include "platform/pulse/PulseRecordConnection.h"
#include "platform/pulse/ThreadReaper.h"
#include "platform/systemaudio/SystemAudioSliceRing.h"

#include <pulse/def.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Named as well: the library's files are compiled in batches.
namespace pulsemeetingmic {
namespace {

constexpr auto kTag = u"PulseAudio";
// The ring holds this much audio between the read callback and the delivery
// thread; a slice that finds no room is dropped and its time becomes
// silence when the next one arrives.
constexpr double kRingSeconds = 5;
constexpr std::size_t kRingSlices = 2048;
// Slices do not wake the delivery thread, because their callback takes no lock. It looks at the
// ring on this tick instead, which adds up to about 10 ms of delay.
constexpr std::chrono::milliseconds kDeliveryTick {10};
// The tap size until one is installed.
constexpr std::int64_t kDefaultBufferFrames = 4096;

// What the stream, its delivery thread and the client library's callbacks
// share. The delivery thread keeps it alive on its own, so a stream that is
// destroyed from inside its tap or observer leaves the thread something to
// return to.
struct Shared {
    using Tap = MeetingMicrophoneStream::Tap;
    using Observer = MeetingMicrophoneStream::Observer;

    // Set before the connection and the thread exist, read-only after.
    int channels = 1;
    std::unique_ptr<SystemAudioSliceRing> ring;
    // The delivery thread's own.
    std::unique_ptr<MeetingMicrophoneDelivery> delivery;
    std::vector<float> scratch;

    // Set on the client-library thread.
    std::atomic<bool> ready {false};
    std::atomic<bool> ended {false};
    // 0 means no failure. A failed read or a failed delivery sets it, and either one makes the
    // stream count as ended.
    std::atomic<int> readFailure {0};
    std::atomic<bool> suspendedNow {false};
    // Counts changes rather than keeping only the latest state, so that a suspension already
    // resumed by the next look still shows.
    std::atomic<std::uint32_t> suspendChanges {0};

    // Wakes the stream's start and the delivery thread.
    std::mutex wakeLock;
    std::condition_variable wake;
    bool exit = false;

    // Guards the tap, the observer and the gate; never held during a call.
    std::mutex callLock;
    std::condition_variable tapIdle;
    std::shared_ptr<const Tap> tap;
    std::int64_t bufferFrames = kDefaultBufferFrames;
    std::shared_ptr<const Observer> observer;
    // Stands in for the lock during a tap call: removeTap waits for it to clear, since callLock is
    // not held then.
    bool tapRunning = false;
    // False once the stream stopped: no call begins after that.
    bool open = true;
    // Until the thread has started this is the empty id, which equals no running thread's id.
    std::thread::id deliveryThread;

    // The flags are set without wakeLock. Taking it here keeps the notice from falling between a
    // waiter's check of its condition and its sleep, where it would be lost and start would wait
    // out its whole timeout. A lock that throws must not reach the client library, so the
    // exception ends here.
    void notifyWake() noexcept {
        try {
            std::lock_guard guard(wakeLock);
            wake.notify_all();
        } catch (...) {
        }
    }

    // ---- client-library thread ----

    // Real-time path: no allocation, no lock, no log.
    static void onSlice(void* userdata, const void* data, std::size_t bytes, double arrival,
                        double firstFrameTime) noexcept {
        auto* self = static_cast<Shared*>(userdata);
        // Bytes become frames: 3840 bytes of stereo floats are 3840 / (4 × 2) = 480 frames.
        self->ring->deliver(0, static_cast<const float*>(data), bytes / (sizeof(float) * std::size_t(self->channels)),
                            arrival, firstFrameTime);
    }
    static void onReadFailed(void* userdata, int status) noexcept {
        auto* self = static_cast<Shared*>(userdata);
        // A status of 0 would read as no failure, so it is replaced by a code that does not.
        self->readFailure.store(status != 0 ? status : PA_ERR_UNKNOWN, std::memory_order_release);
    }
    static void onSuspended(void* userdata, bool suspended) noexcept {
        auto* self = static_cast<Shared*>(userdata);
        // The state is stored before the count is raised. A reader that sees the new count then
        // also sees this state or a later one.
        self->suspendedNow.store(suspended, std::memory_order_release);
        self->suspendChanges.fetch_add(1, std::memory_order_acq_rel);
    }
    static void onReady(void* userdata) noexcept {
        auto* self = static_cast<Shared*>(userdata);
        self->ready.store(true, std::memory_order_release);
        self->notifyWake();
    }
    static void onEnded(void* userdata) noexcept {
        auto* self = static_cast<Shared*>(userdata);
        self->ended.store(true, std::memory_order_release);
        self->notifyWake();
    }

    // ---- delivery thread ----

    static void run(std::shared_ptr<Shared> self) {
        {
            // Noted before the first delivery, so that a removeTap called from inside the tap
            // recognises its own thread and does not wait for itself.
            std::lock_guard guard(self->callLock);
            self->deliveryThread = std::this_thread::get_id();
        }
        self->deliver();
    }

    void deliver() {
        bool endReported = false;
        std::uint32_t seenChanges = 0;
        for (;;) {
            {
                std::unique_lock guard(wakeLock);
                // After the end nothing more comes; only the exit is waited for.
                if (endReported)
                    wake.wait(guard, [&] { return exit; });
                else
                    wake.wait_for(guard, kDeliveryTick, [&] { return exit; });
                if (exit)
                    return;
            }
            drain();
            // Compares the count with the last one seen. From 4 to 5 there is one event, the
            // present state. From 4 to 6 with the source running again, the suspension is told
            // first and then the resume. From 4 to 7 only the last change is told.
            const std::uint32_t changes = suspendChanges.load(std::memory_order_acquire);
            if (changes != seenChanges) {
                const bool suspended = suspendedNow.load(std::memory_order_acquire);
                // A suspension and a resume between two looks are both told.
                if ((changes - seenChanges) % 2 == 0)
                    notify(suspended ? MeetingMicrophoneStreamEvent::resumed : MeetingMicrophoneStreamEvent::suspended);
                seenChanges = changes;
                notify(suspended ? MeetingMicrophoneStreamEvent::suspended : MeetingMicrophoneStreamEvent::resumed);
            }
            if (!endReported
                && (ended.load(std::memory_order_acquire) || readFailure.load(std::memory_order_acquire) != 0)) {
                // What came before the end still counts.
                drain();
                // Makes the end a single report and turns the wait above into one for the exit
                // alone, without the tick.
                endReported = true;
                notify(MeetingMicrophoneStreamEvent::ended);
            }
        }
    }

    void drain() {
        SystemAudioSliceRing::Slice slice;
        std::int64_t frames = 0;
        {
            // installTap may change the size from another thread, but the delivery object belongs
            // to this one. So the size is fetched under the lock and applied here, taking effect
            // from one drain to the next.
            std::lock_guard guard(callLock);
            frames = bufferFrames;
        }
        if (frames != delivery->bufferFrames())
            delivery->setBufferFrames(frames);
        // The peek tells how many frames the slice has, so the scratch can grow before take fills
        // it. The scratch never shrinks within a run, which spares an allocation for later slices
        // of the same size.
        while (ring->peek(slice)) {
            const std::size_t values = std::size_t(slice.frames) * std::size_t(channels);
            if (scratch.size() < values)
                scratch.resize(values);
            ring->take(slice, scratch.data());
            try {
                // callTap keeps the tap's exceptions to itself, so the error caught below comes
                // from the delivery and not from the tap.
                delivery->push(scratch.data(), slice.frames, slice.firstFrameTime,
                               [this](const MeetingMicrophoneTapBuffer& buffer) { callTap(buffer); });
            } catch (const MeetingMicrophoneStreamError& error) {
                logLine(kTag, u"meeting microphone delivery failed detail=%1"_s.arg(error.logDetail()));
                // The delivery loop finds this value right after the drain and reports the stream
                // as ended; isRunning turns false with it.
                readFailure.store(error.status(), std::memory_order_release);
                return;
            }
        }
        // The ring's count is a running total, so it is logged only when it has moved since the
        // last report.
        const std::uint64_t dropped = ring->droppedSliceCount();
        if (dropped != reportedDrops) {
            logLine(kTag, u"meeting microphone ring full dropped_slices=%1"_s.arg(dropped));
            reportedDrops = dropped;
        }
    }

    void callTap(const MeetingMicrophoneTapBuffer& buffer) {
        std::shared_ptr<const Tap> current;
        {
            std::lock_guard guard(callLock);
            if (!open || !tap)
                return;
            // The copy keeps the tap alive while it runs, even if it is replaced or removed
            // meanwhile. Marking the call in the same locked stretch as the check leaves removeTap
            // two cases: it sees the call and waits, or the call finds no tap.
            current = tap;
            tapRunning = true;
        }
        try {
            (*current)(buffer);
        } catch (...) {
            // A tap that throws once may throw for each buffer, many times a second, so only the
            // first is logged. Later buffers are still offered to it.
            if (!tapFailureLogged)
                logLine(kTag, u"meeting microphone tap threw; its buffers are dropped"_s);
            tapFailureLogged = true;
        }
        {
            std::lock_guard guard(callLock);
            tapRunning = false;
        }
        tapIdle.notify_all();
    }

    void notify(MeetingMicrophoneStreamEvent event) {
        std::shared_ptr<const Observer> current;
        {
            std::lock_guard guard(callLock);
            if (!open || !observer)
                return;
            // As with the tap, the copy lets the observer be replaced during its own call without
            // being destroyed under it.
            current = observer;
        }
        try {
            (*current)(event);
        } catch (...) {
            logLine(kTag, u"meeting microphone observer threw"_s);
        }
    }

    // The delivery thread's own.
    std::uint64_t reportedDrops = 0;
    bool tapFailureLogged = false;
};

// What start connects to. An empty server name means that there is no input source.
struct Target {
    QString serverName;
    MeetingMicrophoneStreamFormat format;
};

MeetingMicrophoneStreamFormat formatOf(const AudioDeviceInfo& info) { return {info.sampleRate, info.channelCount}; }

// Control calls are serialised by m_control. Where two locks are held together, m_control is taken
// first and a lock of the shared block second; the delivery thread takes only the shared ones.
// Keep that order, or the two sides can block each other.
class PulseMeetingMicrophoneStream final : public MeetingMicrophoneStream {
public:
    PulseMeetingMicrophoneStream(PulseAudioDevices& devices, ThreadReaper& reaper, std::chrono::milliseconds startTimeout)
        : m_devices(devices), m_reaper(reaper), m_startTimeout(startTimeout), m_shared(std::make_shared<Shared>()) {}

    ~PulseMeetingMicrophoneStream() override {
        stop();
        // Destroyed from inside its own tap or observer, the thread ends
        // when that call returns, and is joined by the reaper.
        m_reaper.join(std::move(m_thread));
    }

    int bind(AudioDeviceId source) override {
        std::lock_guard guard(m_control);
        // The format and the connection are settled by start, so a later binding could no longer
        // take effect.
        if (m_started)
            return PA_ERR_BADSTATE;
        const AudioDeviceSnapshot snapshot = m_devices.snapshot();
        const AudioDeviceInfo* info = snapshot.source(source);
        if (!info || info->isMonitor) {
            // A refused binding also drops an earlier one, so the stream goes back to the default
            // input instead of silently keeping the old source.
            m_boundId = 0;
            m_boundName.clear();
            return PA_ERR_NOENTITY;
        }
        m_boundId = info->id;
        m_boundName = info->serverName;
        m_boundFormat = formatOf(*info);
        return 0;
    }

    MeetingMicrophoneStreamFormat format() const override {
        std::lock_guard guard(m_control);
        // After the start this is the format the buffers really have, even if the device table
        // changes later.
        if (m_started)
            return m_format;
        return target(m_devices.snapshot()).format;
    }

    void installTap(std::int64_t bufferFrames, Tap tap) override {
        if (bufferFrames <= 0 || !tap)
            throw MeetingMicrophoneStreamError(PA_ERR_INVALID, u"tap of %1 frames"_s.arg(bufferFrames));
        auto installed = std::make_shared<const Tap>(std::move(tap));
        // Declared outside the locked block, so that the old tap is destroyed after the lock is
        // released; its destructor may run code that needs this stream. A call of the old tap that
        // has already begun is not waited for.
        std::shared_ptr<const Tap> replaced;
        {
            std::lock_guard guard(m_shared->callLock);
            replaced = std::exchange(m_shared->tap, std::move(installed));
            m_shared->bufferFrames = bufferFrames;
        }
    }

    void removeTap() override {
        // Let go outside the lock: the tap's own parts may be destroyed with it.
        std::shared_ptr<const Tap> removed;
        std::unique_lock guard(m_shared->callLock);
        // The tap is taken away first, so no new call can begin while the running one is waited
        // for.
        removed = std::exchange(m_shared->tap, nullptr);
        // From inside the tap itself, the running call is the caller's own.
        if (m_shared->deliveryThread != std::this_thread::get_id())
            m_shared->tapIdle.wait(guard, [&] { return !m_shared->tapRunning; });
        guard.unlock();
    }

    void setObserver(Observer observer) override {
        auto installed = observer ? std::make_shared<const Observer>(std::move(observer)) : nullptr;
        // Declared before the guard and so destroyed after it: the old observer is let go with the
        // lock already released.
        std::shared_ptr<const Observer> replaced;
        std::lock_guard guard(m_shared->callLock);
        replaced = std::exchange(m_shared->observer, std::move(installed));
    }

    void start() override {
        std::lock_guard guard(m_control);
        // Set only at the very end of a successful start and never cleared. A failed start may
        // therefore be tried again, while a stopped stream stays stopped.
        if (m_started)
            throw MeetingMicrophoneStreamError(PA_ERR_BADSTATE, u"stream already started"_s);
        const AudioDeviceSnapshot snapshot = m_devices.snapshot();
        if (!snapshot.reachable)
            throw MeetingMicrophoneStreamError(snapshot.errorCode != 0 ? snapshot.errorCode : PA_ERR_CONNECTIONREFUSED,
                                               u"sound server not connected"_s);
        const Target chosen = target(snapshot);
        if (chosen.serverName.isEmpty())
            throw MeetingMicrophoneStreamError(PA_ERR_NOENTITY, u"no input source"_s);

        // The callbacks use this block as soon as the connection exists, so the channels and the
        // ring must be in place before it is made.
        Shared& shared = *m_shared;
        std::int64_t bufferFrames = kDefaultBufferFrames;
        {
            std::lock_guard calls(shared.callLock);
            bufferFrames = shared.bufferFrames;
        }
        // Throws for a format the steering cannot take.
        shared.delivery = std::make_unique<MeetingMicrophoneDelivery>(chosen.format, bufferFrames);
        const int rate = int(std::lround(chosen.format.sampleRate));
        shared.channels = chosen.format.channels;
        // At 48000 Hz in stereo this is 5 × 48000 × 2 = 480000 floats.
        shared.ring = std::make_unique<SystemAudioSliceRing>(
            shared.channels, std::size_t(kRingSeconds * rate) * std::size_t(shared.channels), kRingSlices);
        shared.scratch.clear();
        // An earlier start that failed may have left these set, which would end the wait below at
        // once.
        shared.ready.store(false);
        shared.ended.store(false);
        shared.readFailure.store(0);

        PulseRecordConnection::Format format;
        format.sampleFormat = PulseRecordConnection::SampleFormat::float32;
        format.sampleRate = rate;
        format.channels = shared.channels;
        format.fragmentFrames = std::max(1, int(std::lround(rate * PulseAudioRecordStreams::kFragmentSeconds)));
        format.timing = true;
        PulseRecordConnection::Callbacks callbacks;
        // A bare pointer: the connection does not keep the block alive. m_shared is declared
        // before m_connection and so outlives it.
        callbacks.userdata = &shared;
        callbacks.timedSlice = &Shared::onSlice;
        callbacks.failed = &Shared::onReadFailed;
        callbacks.ended = &Shared::onEnded;
        callbacks.ready = &Shared::onReady;
        callbacks.suspended = &Shared::onSuspended;
        try {
            m_connection = std::make_unique<PulseRecordConnection>(m_devices, "Meeting microphone", chosen.serverName,
                                                                   format, callbacks);
        } catch (const PulseRecordConnection::Failure& failure) {
            throw MeetingMicrophoneStreamError(failure.status != 0 ? failure.status : PA_ERR_CONNECTIONREFUSED,
                                               failure.detail);
        }
        {
            // m_control stays held during this wait, so other control calls, stop among them,
            // block for up to the start timeout.
            std::unique_lock wait(shared.wakeLock);
            shared.wake.wait_for(wait, m_startTimeout, [&] { return shared.ready.load() || shared.ended.load(); });
        }
        // A stream can become ready and end before this look, so being ready is not enough.
        if (!shared.ready.load() || shared.ended.load()) {
            const bool timedOut = !shared.ended.load();
            // Read before the reset below, since the status lives in the connection.
            const int status = timedOut ? PA_ERR_TIMEOUT : m_connection->endStatus();
            m_connection.reset();
            throw MeetingMicrophoneStreamError(status, timedOut ? u"sound server did not answer in time"_s
                                                                : pulseErrorText(status));
        }
        m_format = chosen.format;
        m_started = true;
        // The thread gets its own share of the block. Slices that came in since the connection was
        // made wait in the ring for it.
        m_thread = std::thread(&Shared::run, m_shared);
        logLine(kTag, u"meeting microphone stream started source=%1 rate=%2 channels=%3"_s.arg(chosen.serverName)
                          .arg(rate)
                          .arg(shared.channels));
    }

    // Does not wait for a tap or observer call in progress or for the thread to end, so it can be
    // called from inside either. A second call finds no connection and only repeats the flags.
    void stop() override {
        std::unique_ptr<PulseRecordConnection> connection;
        {
            std::lock_guard guard(m_control);
            if (!m_started)
                return;
            // Moved out under the lock and closed outside it, so that a slow server does not hold
            // up isRunning or currentDevice, which from here on see no running stream.
            connection = std::move(m_connection);
        }
        {
            std::lock_guard guard(m_shared->callLock);
            // Shut before the connection is closed: sound still in the ring is not handed to the
            // tap any more.
            m_shared->open = false;
        }
        if (connection) {
            // A stream that ended answers at once; a hung server is the
            // caller's to bound.
            connection->cork(true);
            connection.reset();
        }
        {
            std::lock_guard guard(m_shared->wakeLock);
            // Set under the lock the delivery thread checks it with, so the notice below cannot be
            // missed.
            m_shared->exit = true;
        }
        m_shared->wake.notify_all();
    }

    bool isRunning() const override {
        std::lock_guard guard(m_control);
        return runningLocked();
    }

    std::optional<AudioDeviceId> currentDevice() const override {
        std::lock_guard guard(m_control);
        if (!runningLocked())
            return std::nullopt;
        // Asks the connection which source it reads, then looks that name up, because callers know
        // devices by id.
        const QString name = m_connection->deviceName();
        if (name.isEmpty())
            return std::nullopt;
        const AudioDeviceSnapshot snapshot = m_devices.snapshot();
        for (const AudioDeviceInfo& source : snapshot.sources) {
            if (source.serverName == name && !source.isMonitor)
                return source.id;
        }
        return std::nullopt;
    }

private:
    // The caller holds m_control, which guards m_started and m_connection.
    bool runningLocked() const {
        return m_started && m_connection && !m_connection->hasEnded()
               && m_shared->readFailure.load(std::memory_order_acquire) == 0;
    }

    // The bound source, or the default input when nothing is bound, with
    // its format as the table has it now.
    Target target(const AudioDeviceSnapshot& snapshot) const {
        if (m_boundId != 0) {
            const AudioDeviceInfo* info = snapshot.source(m_boundId);
            // The table's format is used only while the id still belongs to the same name. If the
            // source is gone or the id now names another, the format noted at bind time is kept.
            return {m_boundName, info && info->serverName == m_boundName ? formatOf(*info) : m_boundFormat};
        }
        const AudioDeviceInfo* fallback = snapshot.source(snapshot.defaultInputId());
        // The empty target makes format report 0 Hz and 0 channels, and makes start throw for want
        // of an input source.
        if (!fallback)
            return {};
        return {fallback->serverName, formatOf(*fallback)};
    }

    PulseAudioDevices& m_devices;
    ThreadReaper& m_reaper;
    const std::chrono::milliseconds m_startTimeout;
    const std::shared_ptr<Shared> m_shared;

    // Mutable because the const queries lock it too.
    mutable std::mutex m_control;
    AudioDeviceId m_boundId = 0;
    QString m_boundName;
    MeetingMicrophoneStreamFormat m_boundFormat;
    bool m_started = false;
    MeetingMicrophoneStreamFormat m_format;
    std::unique_ptr<PulseRecordConnection> m_connection;
    std::thread m_thread;
};

} // namespace
} // namespace pulsemeetingmic

PulseMeetingMicrophoneStreams::PulseMeetingMicrophoneStreams(PulseAudioDevices& devices,
                                                             std::chrono::milliseconds startTimeout)
    : m_devices(devices), m_startTimeout(startTimeout), m_reaper(std::make_unique<ThreadReaper>()) {}

PulseMeetingMicrophoneStreams::~PulseMeetingMicrophoneStreams() = default;

// The stream keeps references to the device table and to this object's reaper, and its destructor
// uses the reaper, so this object must outlive the streams it makes. start checks the server
// again, as it may go away in between.
std::unique_ptr<MeetingMicrophoneStream> PulseMeetingMicrophoneStreams::makeStream() {
    const AudioDeviceSnapshot snapshot = m_devices.snapshot();
    if (!m_devices.mainloop() || !snapshot.reachable)
        throw MeetingMicrophoneStreamError(snapshot.errorCode != 0 ? snapshot.errorCode : PA_ERR_CONNECTIONREFUSED,
                                           u"sound server not connected"_s);
    return std::make_unique<pulsemeetingmic::PulseMeetingMicrophoneStream>(m_devices, *m_reaper, m_startTimeout);
}
