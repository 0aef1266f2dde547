/*
 * Owns one record stream on a shared server connection and hands its audio to plain callbacks. The
 * constructor connects the stream and returns while the server may still be answering;
 * waitUntilReady blocks for the outcome, and cork, latencySeconds and deviceName give real answers
 * only while the stream is ready. The stream callbacks run on the client library's thread with the
 * mainloop locked. The methods that lock the mainloop themselves, the destructor included, must
 * therefore not be called from a callback.
 */
#include "platform/pulse/PulseRecordConnection.h"

#include "core/Log.h"
#include "platform/pulse/PulseAudioDevices.h"

#include <pulse/pulseaudio.h>

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <time.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kPulseRecordConnectionTag = u"PulseAudio";


// Wakes the waiter in cork when the operation changes state without its success callback having
// run, as when the connection is lost.
void signalOperation(pa_operation*, void* userdata) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

} // namespace

// A constructor that throws gets no destructor call, so each failing path below has to release the
// stream and the lock itself.
PulseRecordConnection::PulseRecordConnection(PulseAudioDevices& devices, const char* streamName,
                                             const QString& serverName, const Format& format, Callbacks callbacks)
    : m_loop(devices.mainloop()), m_name(serverName), m_callbacks(callbacks) {
    if (!m_loop)
        throw Failure {false, 0, u"no client mainloop"_s};
    pa_threaded_mainloop_lock(m_loop);
    pa_context* context = devices.context();
    if (!context || pa_context_get_state(context) != PA_CONTEXT_READY) {
        pa_threaded_mainloop_unlock(m_loop);
        throw Failure {true, 0, u"sound server not connected"_s};
    }
    pa_sample_spec spec {};
    spec.format = format.sampleFormat == SampleFormat::float32 ? PA_SAMPLE_FLOAT32NE : PA_SAMPLE_S16NE;
    // Clamping comes before the narrowing casts: 300 channels would wrap to 44 in eight bits but
    // become PA_CHANNELS_MAX here, and a rate of 0 becomes 1.
    spec.rate = uint32_t(std::clamp(format.sampleRate, 1.0, double(PA_RATE_MAX)));
    spec.channels = uint8_t(std::clamp(format.channels, 1, int(PA_CHANNELS_MAX)));
    pa_channel_map map;
    const pa_channel_map* channelMap = nullptr;
    if (spec.channels == 1)
        channelMap = pa_channel_map_init_mono(&map);
    m_stream = pa_stream_new(context, streamName, &spec, channelMap);
    if (!m_stream) {
        // The error code belongs to the shared context, so it is read before the unlock lets
        // another caller change it.
        const int code = pa_context_errno(context);
        pa_threaded_mainloop_unlock(m_loop);
        throw Failure {false, code, pulseErrorText(code)};
    }
    // The choice of a single sink input to monitor has to be made before the stream is connected.
    if (format.monitoredSinkInput && pa_stream_set_monitor_stream(m_stream, *format.monitoredSinkInput) < 0) {
        const int code = pa_context_errno(context);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        pa_threaded_mainloop_unlock(m_loop);
        throw Failure {true, code, pulseErrorText(code)};
    }
    // The callbacks are set before the connect so that no state change is missed. None can run
    // until the constructor releases the lock.
    pa_stream_set_read_callback(m_stream, &PulseRecordConnection::onRead, this);
    pa_stream_set_state_callback(m_stream, &PulseRecordConnection::onState, this);
    if (m_callbacks.suspended)
        pa_stream_set_suspended_callback(m_stream, &PulseRecordConnection::onSuspended, this);
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    // The fragment size is in bytes: 480 frames of 16-bit mono make 960. A count below 1 is taken
    // as one frame. The fields left at -1 use the server's defaults or matter only for playback.
    attributes.fragsize = uint32_t(std::max(1, format.fragmentFrames)) * uint32_t(pa_frame_size(&spec));
    const QByteArray device = serverName.toUtf8();
    // The stream stays on the source it was opened on instead of being moved by the server, and
    // the source's latency is adjusted towards the fragment size.
    auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (format.startCorked)
        flags = pa_stream_flags_t(flags | PA_STREAM_START_CORKED);
    // These keep timing figures arriving, on which latencySeconds and the timed slices of onRead
    // depend.
    if (format.timing)
        flags = pa_stream_flags_t(flags | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    // An empty name becomes null, which leaves the choice of source to the server.
    if (pa_stream_connect_record(m_stream, device.isEmpty() ? nullptr : device.constData(), &attributes, flags) < 0) {
        const int code = pa_context_errno(context);
        // The throw ends this object, so the stream must stop pointing at it first.
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_suspended_callback(m_stream, nullptr, nullptr);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        pa_threaded_mainloop_unlock(m_loop);
        throw Failure {true, code, pulseErrorText(code)};
    }
    pa_threaded_mainloop_unlock(m_loop);
}

// Once the lock is released, no callback of the stream may still refer to this object. Taking the
// lock also waits for a callback that is running.
PulseRecordConnection::~PulseRecordConnection() {
    pa_threaded_mainloop_lock(m_loop);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(m_stream, nullptr, nullptr);
    if (pa_stream_get_state(m_stream) == PA_STREAM_CREATING) {
        // The server has not answered the connect yet (a slow or hung
        // server), and a stream cannot be disconnected before it has: let go
        // now, the server would go on recording into it for as long as the
        // connection lasts. It is disconnected when the answer comes.
        pa_stream_set_state_callback(m_stream, &PulseRecordConnection::onAbandonedState, nullptr);
    } else {
        // If the stream has already ended, the disconnect merely returns an error; the reference
        // still has to be dropped.
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    pa_threaded_mainloop_unlock(m_loop);
}

// Takes over the reference the destructor left behind. A stream that becomes ready is
// disconnected, which brings a later call with the terminated state, and that call drops the
// reference. It uses nothing of the connection object, which is gone by then.
void PulseRecordConnection::onAbandonedState(pa_stream* stream, void*) noexcept {
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        pa_stream_disconnect(stream);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        // The client library holds its own reference while it calls this.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_unref(stream);
        break;
    default:
        break;
    }
}

// Blocks without a time limit until the server accepts or refuses the stream; a refusal is thrown
// as a Failure.
void PulseRecordConnection::waitUntilReady() {
    pa_threaded_mainloop_lock(m_loop);
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            break;
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            const int code = pa_context_errno(pa_stream_get_context(m_stream));
            pa_threaded_mainloop_unlock(m_loop);
            throw Failure {true, code, pulseErrorText(code)};
        }
        // The wait gives up the lock while it sleeps, so onState can run and signal. The mainloop
        // is shared and a signal may be meant for another waiter, hence the fresh look at the
        // state each time round.
        pa_threaded_mainloop_wait(m_loop);
    }
    pa_threaded_mainloop_unlock(m_loop);
}

// Pauses or resumes the stream and blocks until the server has answered. Returns 0 on success and
// otherwise a PulseAudio error code, PA_ERR_BADSTATE at once when the stream is not ready.
int PulseRecordConnection::cork(bool corked) {
    pa_threaded_mainloop_lock(m_loop);
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        pa_threaded_mainloop_unlock(m_loop);
        return PA_ERR_BADSTATE;
    }
    struct Answer {
        pa_threaded_mainloop* loop;
        bool done = false;
        bool success = false;
    } answer {m_loop};
    const auto onDone = [](pa_stream*, int success, void* userdata) {
        auto* a = static_cast<Answer*>(userdata);
        a->done = true;
        a->success = success != 0;
        pa_threaded_mainloop_signal(a->loop, 0);
    };
    pa_operation* operation = pa_stream_cork(m_stream, corked ? 1 : 0, onDone, &answer);
    if (!operation) {
        const int code = pa_context_errno(pa_stream_get_context(m_stream));
        pa_threaded_mainloop_unlock(m_loop);
        return code != 0 ? code : PA_ERR_UNKNOWN;
    }
    pa_operation_set_state_callback(operation, &signalOperation, m_loop);
    // Any of three events ends the wait: the answer, an operation that stopped running, or a
    // stream that left the ready state, for which onState signals.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING && !answer.done
           && pa_stream_get_state(m_stream) == PA_STREAM_READY)
        pa_threaded_mainloop_wait(m_loop);
    // A stream that ended meanwhile never answers: its callback, which points
    // at this frame, must not run later.
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    int status = 0;
    // Without an answer success is still false, and the context may hold no error. The substitute
    // code keeps such a failure from looking like the 0 of success.
    if (!answer.success) {
        status = pa_context_errno(pa_stream_get_context(m_stream));
        if (status == 0)
            status = PA_ERR_UNKNOWN;
    }
    pa_threaded_mainloop_unlock(m_loop);
    return status;
}

// Empty while the stream is not ready or has no timing figures yet. A negative latency is reported
// as 0.
std::optional<double> PulseRecordConnection::latencySeconds() const {
    pa_threaded_mainloop_lock(m_loop);
    pa_usec_t usec = 0;
    int negative = 0;
    const bool known = pa_stream_get_state(m_stream) == PA_STREAM_READY
                       && pa_stream_get_latency(m_stream, &usec, &negative) == 0;
    pa_threaded_mainloop_unlock(m_loop);
    if (!known)
        return std::nullopt;
    return negative ? 0.0 : double(usec) / 1e6;
}

// Empty until the stream is ready. The name belongs to the stream, so it is copied before the
// unlock.
QString PulseRecordConnection::deviceName() const {
    pa_threaded_mainloop_lock(m_loop);
    const char* name = pa_stream_get_state(m_stream) == PA_STREAM_READY ? pa_stream_get_device_name(m_stream) : nullptr;
    QString device = name ? QString::fromUtf8(name) : QString();
    pa_threaded_mainloop_unlock(m_loop);
    return device;
}

// The source's part of the figures describes frames that were still in the
// source when they were taken; those that have reached the queue since
// faster than time passed (a source's buffer emptied in a burst, as a pipe
// source's backlog at a stream's start) are in the queue's length now and
// must not count twice.
double PulseRecordConnection::newestFrameAge(const pa_timing_info& timing, std::size_t queuedBytes,
                                             const pa_sample_spec& spec, double wallNow) noexcept {
    double source = double(timing.source_usec) / 1e6;
    // With a corrupt index the amount received since the figures were taken is unknown, and the
    // source's latency is then used unreduced.
    if (source > 0 && !timing.read_index_corrupt && !timing.write_index_corrupt) {
        // The figures' indices: what the server had sent by then; the read
        // index is the client's own, kept current by every drop.
        const std::int64_t since = timing.read_index + std::int64_t(queuedBytes) - timing.write_index;
        const double takenAt = double(timing.timestamp.tv_sec) + double(timing.timestamp.tv_usec) / 1e6;
        // The wall clock can be set back between the two stamps; negative elapsed time would
        // inflate the burst.
        const double elapsed = std::max(0.0, wallNow - takenAt);
        if (since > 0) {
            // Only audio beyond the time passed counts as a burst. With 50 ms in the source and 30
            // ms of audio received within 10 ms, the burst is 20 ms and 30 ms remain. Audio that
            // arrives at normal pace leaves the figure alone.
            const double burst = double(pa_bytes_to_usec(std::uint64_t(since), &spec)) / 1e6 - elapsed;
            if (burst > 0)
                source = std::max(0.0, source - burst);
        }
    }
    return source + double(timing.transport_usec) / 1e6;
}

// Real-time path: no allocation, no lock, no log.
void PulseRecordConnection::onRead(pa_stream* stream, std::size_t, void* userdata) noexcept {
    auto* self = static_cast<PulseRecordConnection*>(userdata);
    const void* data = nullptr;
    size_t bytes = 0;
    // Timed slices: the newest queued frame was recorded the source's own
    // latency (and the transport's) before now, and each frame before it one
    // frame's time earlier. The queue's length is exact, where the
    // interpolated stream latency lags behind a burst.
    double arrival = 0;
    // Stays 0 without timing figures, and slices are then dated by the queue's length alone.
    double newestAge = 0;
    std::size_t queuedBytes = 0;
    std::size_t readBytes = 0;
    const pa_sample_spec* spec = nullptr;
    if (self->m_callbacks.timedSlice) {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        arrival = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
        // Taken once, before anything is dropped: the ages of all slices in this call are measured
        // back from this queue's end.
        queuedBytes = pa_stream_readable_size(stream);
        spec = pa_stream_get_sample_spec(stream);
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        // The figures are stamped with wall-clock time.
        timespec wall {};
        ::clock_gettime(CLOCK_REALTIME, &wall);
        if (timing && spec)
            newestAge = newestFrameAge(*timing, queuedBytes, *spec, double(wall.tv_sec) + double(wall.tv_nsec) / 1e9);
    }
    while (pa_stream_readable_size(stream) > 0) {
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            if (self->m_callbacks.failed)
                self->m_callbacks.failed(self->m_callbacks.userdata, pa_context_errno(pa_stream_get_context(stream)));
            return;
        }
        // An empty queue gives nothing to drop, unlike a hole, which has a length but no data.
        if (bytes == 0)
            return;
        // A hole (no data) carries no samples.
        if (self->m_callbacks.timedSlice) {
            // A hole takes its time too.
            const std::size_t after = queuedBytes > readBytes ? queuedBytes - readBytes : 0;
            // The bytes from this slice's start to the queue's end are added, so the stamp is that
            // of its first frame. With 1920 bytes of 16-bit mono at 48 kHz queued (20 ms) and a
            // newest age of 5 ms, a first slice of 960 bytes is 25 ms old and the second 15 ms.
            const double age = newestAge + (spec ? double(pa_bytes_to_usec(after, spec)) / 1e6 : 0.0);
            if (data)
                self->m_callbacks.timedSlice(self->m_callbacks.userdata, data, bytes, arrival, arrival - age);
            readBytes += bytes;
        } else if (data && self->m_callbacks.slice) {
            self->m_callbacks.slice(self->m_callbacks.userdata, data, bytes);
        }
        // Holes are dropped as well; otherwise the next peek would return the same fragment again.
        // The data pointer is valid only up to here, so a callback must copy what it keeps.
        pa_stream_drop(stream);
    }
}

void PulseRecordConnection::onState(pa_stream* stream, void* userdata) noexcept {
    auto* self = static_cast<PulseRecordConnection*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY && self->m_callbacks.ready)
        self->m_callbacks.ready(self->m_callbacks.userdata);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
        // Only the first end gets through, so the log line and the ended callback happen at most
        // once.
        if (!self->m_ended.exchange(true)) {
            const int code = pa_context_errno(pa_stream_get_context(stream));
            // Stored before the ended callback runs, and never as 0, so a reader can tell an ended
            // stream by its status.
            self->m_endStatus.store(code != 0 ? code : PA_ERR_UNKNOWN, std::memory_order_release);
            // Building the text can throw, and an exception leaving this noexcept function would
            // terminate the program.
            try {
                logLine(kPulseRecordConnectionTag, u"record stream ended device=%1 error=%2"_s.arg(self->m_name, pulseErrorText(code)));
            } catch (...) {
            }
            if (self->m_callbacks.ended)
                self->m_callbacks.ended(self->m_callbacks.userdata);
        }
    }
    // Sent on every state change, since waitUntilReady and cork both sleep until the state moves.
    pa_threaded_mainloop_signal(self->m_loop, 0);
}

// The library answers with a negative error code if it cannot tell; the comparison with 1 passes
// that on as not suspended.
void PulseRecordConnection::onSuspended(pa_stream* stream, void* userdata) noexcept {
    auto* self = static_cast<PulseRecordConnection*>(userdata);
    // Registered only when the callback is set.
    self->m_callbacks.suspended(self->m_callbacks.userdata, pa_stream_is_suspended(stream) == 1);
}

QString pulseErrorText(int code) {
    return QString::fromUtf8(pa_strerror(code));
}
