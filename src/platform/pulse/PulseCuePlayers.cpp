#include "platform/pulse/PulseCuePlayers.h"

#include "core/Clock.h"
#include "platform/pulse/OwnCueLedger.h"
#include "platform/pulse/PulseAudioDevices.h"

#include <pulse/pulseaudio.h>

#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <time.h>

namespace {

constexpr pa_usec_t kCueLatencyUsec = 40 * PA_USEC_PER_MSEC;

struct PcmSound {
    pa_sample_spec spec {};
    // Offset and length of the samples inside the file's bytes.
    qsizetype offset = 0;
    qsizetype length = 0;
};

quint32 le32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
quint16 le16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// The RIFF chunks of a WAV file: a "fmt " of 16-bit integer or 32-bit float
// PCM and its "data"; anything else is not a cue.
std::optional<PcmSound> parseWav(const QByteArray& bytes) {
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<pa_sample_spec> spec;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = le32(bytes, at + 4);
        const qsizetype body = at + 8;
        if (size > bytes.size() - body)
            return std::nullopt;
        if (id == "fmt " && size >= 16) {
            const quint16 format = le16(bytes, body);
            const quint16 channels = le16(bytes, body + 2);
            const quint32 rate = le32(bytes, body + 4);
            const quint16 bits = le16(bytes, body + 14);
            pa_sample_spec candidate {};
            if (format == 1 && bits == 16)
                candidate.format = PA_SAMPLE_S16LE;
            else if (format == 3 && bits == 32)
                candidate.format = PA_SAMPLE_FLOAT32LE;
            else
                return std::nullopt;
            candidate.channels = uint8_t(std::min<quint16>(channels, PA_CHANNELS_MAX));
            candidate.rate = rate;
            if (channels == 0 || channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&candidate))
                return std::nullopt;
            spec = candidate;
        } else if (id == "data" && spec) {
            const qsizetype frame = qsizetype(pa_frame_size(&*spec));
            return PcmSound {*spec, body, size - size % frame};
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

double cueClockNow() {
    return SystemClock::shared().monotonicSeconds();
}

// A wall-clock stamp of the server's timing figures on CLOCK_MONOTONIC.
double monotonicFromWall(const timeval& stamp) {
    const SystemClock& clock = SystemClock::shared();
    return double(stamp.tv_sec) + double(stamp.tv_usec) / 1e6 - (clock.nowSeconds() - clock.monotonicSeconds());
}

// The cue as the ledger keeps it: the channels' mean at the ledger's rate
// (linear interpolation is plenty to find the cue again in a monitor).
std::shared_ptr<const std::vector<float>> ledgerSamples(const QByteArray& bytes, const PcmSound& sound) {
    const int channels = sound.spec.channels;
    const bool isFloat = sound.spec.format == PA_SAMPLE_FLOAT32LE;
    const qsizetype frameBytes = qsizetype(pa_frame_size(&sound.spec));
    const qsizetype frames = sound.length / frameBytes;
    std::vector<float> mono(std::size_t(frames), 0.0f);
    const char* data = bytes.constData() + sound.offset;
    for (qsizetype frame = 0; frame < frames; ++frame) {
        double sum = 0;
        for (int channel = 0; channel < channels; ++channel) {
            const char* at = data + frame * frameBytes + channel * (isFloat ? 4 : 2);
            if (isFloat) {
                const quint32 bits = qFromLittleEndian<quint32>(at);
                float value = 0;
                std::memcpy(&value, &bits, sizeof value);
                sum += double(value);
            } else {
                sum += double(qFromLittleEndian<qint16>(at)) / 32768.0;
            }
        }
        mono[std::size_t(frame)] = float(sum / channels);
    }
    if (int(sound.spec.rate) == OwnCueLedger::kRate || mono.empty())
        return std::make_shared<const std::vector<float>>(std::move(mono));
    const double step = double(sound.spec.rate) / OwnCueLedger::kRate;
    const auto count = std::size_t(std::floor(double(mono.size() - 1) / step)) + 1;
    std::vector<float> resampled(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double at = double(i) * step;
        const auto left = std::size_t(at);
        const std::size_t right = std::min(left + 1, mono.size() - 1);
        const double fraction = at - double(left);
        resampled[i] = float(double(mono[left]) * (1 - fraction) + double(mono[right]) * fraction);
    }
    return std::make_shared<const std::vector<float>>(std::move(resampled));
}

class PulseCuePlayer final : public CuePlayer {
public:
    PulseCuePlayer(PulseAudioDevices& devices, OwnCueLedger* ledger, QByteArray bytes, const PcmSound& sound)
        : m_devices(devices), m_loop(devices.mainloop()), m_ledger(ledger), m_bytes(std::move(bytes)), m_sound(sound),
          m_duration(double(sound.length) / double(pa_bytes_per_second(&sound.spec))),
          m_ledgerSamples(ledger ? ledgerSamples(m_bytes, sound) : nullptr) {}

    ~PulseCuePlayer() override { stop(); }

    void setVolume(float volume) override { m_volume = std::clamp(volume, 0.0f, 1.0f); }

    void play() override {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        endStreamLocked();
        // The connection of the moment: the server may have come back since
        // the cue was loaded.
        pa_context* context = m_devices.context();
        if (context && pa_context_get_state(context) == PA_CONTEXT_READY)
            startStreamLocked(context);
        pa_threaded_mainloop_unlock(m_loop);
    }

    void stop() override {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        endStreamLocked();
        pa_threaded_mainloop_unlock(m_loop);
    }

    bool isPlaying() const override { return m_playing.load(std::memory_order_acquire); }
    double duration() const override { return m_duration; }

    double currentTime() const override {
        if (!isPlaying())
            return 0;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_startedAt;
        return std::min(elapsed.count(), m_duration);
    }

private:
    void startStreamLocked(pa_context* context) {
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "event");
        pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, "Sound cue");
        m_stream = pa_stream_new_with_proplist(context, "Sound cue", &m_sound.spec, nullptr, properties);
        pa_proplist_free(properties);
        if (!m_stream)
            return;
        m_written = 0;
        m_drainRequested = false;
        m_timed = false;
        m_ready = false;
        pa_stream_set_write_callback(m_stream, &PulseCuePlayer::onWrite, this);
        pa_stream_set_state_callback(m_stream, &PulseCuePlayer::onState, this);
        pa_stream_flags_t flags = PA_STREAM_ADJUST_LATENCY;
        if (m_ledger) {
            // The server's timing figures tell when the cue sounds.
            flags = pa_stream_flags_t(flags | PA_STREAM_AUTO_TIMING_UPDATE);
            pa_stream_set_latency_update_callback(m_stream, &PulseCuePlayer::onTiming, this);
            m_play = m_ledger->begin(m_ledgerSamples, cueClockNow());
        }
        pa_cvolume volume;
        pa_cvolume_set(&volume, m_sound.spec.channels, pa_sw_volume_from_linear(double(m_volume)));
        // A short buffer, so a cue starts (and ends) when it is played rather
        // than when the sink's usual latency of up to seconds has passed.
        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(pa_usec_to_bytes(kCueLatencyUsec, &m_sound.spec));
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(-1);
        if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, &volume, nullptr) < 0) {
            forgetPlayLocked();
            endStreamLocked();
            return;
        }
        m_startedAt = std::chrono::steady_clock::now();
        m_playing.store(true, std::memory_order_release);
    }

    void endStreamLocked() {
        cutPlayLocked();
        if (!m_stream)
            return;
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
        // The server answers a drain still pending as it lets the stream go,
        // after this player may have started another play or been freed.
        if (m_drain) {
            if (pa_operation_get_state(m_drain) == PA_OPERATION_RUNNING)
                pa_operation_cancel(m_drain);
            pa_operation_unref(std::exchange(m_drain, nullptr));
        }
        if (pa_stream_get_state(m_stream) != PA_STREAM_UNCONNECTED)
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    // A play that had not played to its end is cut where it stands; the
    // stream plays no more.
    void cutPlayLocked() {
        if (m_play != 0 && m_playing.load(std::memory_order_acquire))
            m_ledger->cut(m_play, cueClockNow());
        m_play = 0;
        m_playing.store(false, std::memory_order_release);
    }

    void forgetPlayLocked() {
        if (m_play != 0)
            m_ledger->forget(m_play);
        m_play = 0;
    }

    // Client-library thread, mainloop locked: the server's own buffer takes
    // the whole cue at once, more than it asks for, so that the cue never
    // runs dry halfway and sounds as one piece of exactly its length;
    // nothing is allocated here.
    static void onWrite(pa_stream* stream, size_t, void* userdata) noexcept {
        auto* self = static_cast<PulseCuePlayer*>(userdata);
        const char* samples = self->m_bytes.constData() + self->m_sound.offset;
        size_t wanted = size_t(self->m_sound.length) - self->m_written;
        while (wanted > 0) {
            void* buffer = nullptr;
            size_t size = wanted;
            if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer || size == 0)
                return;
            size = std::min(size, wanted);
            std::memcpy(buffer, samples + self->m_written, size);
            if (pa_stream_write(stream, buffer, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            self->m_written += size;
            wanted -= size;
        }
        if (self->m_written == size_t(self->m_sound.length) && !self->m_drainRequested) {
            self->m_drainRequested = true;
            self->m_drain = pa_stream_drain(stream, &PulseCuePlayer::onDrained, self);
        }
    }

    static void onDrained(pa_stream*, int, void* userdata) noexcept {
        static_cast<PulseCuePlayer*>(userdata)->m_playing.store(false, std::memory_order_release);
    }

    // Client-library thread, mainloop locked, as the next two.
    static void onState(pa_stream* stream, void* userdata) noexcept {
        auto* self = static_cast<PulseCuePlayer*>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            self->m_ready = true;
            const char* sink = pa_stream_get_device_name(stream);
            if (self->m_play != 0 && sink) {
                try {
                    self->m_ledger->place(self->m_play, QString::fromUtf8(sink));
                } catch (...) {
                }
            }
        }
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            // A stream the server never set up played nothing.
            if (!self->m_ready)
                self->forgetPlayLocked();
            self->cutPlayLocked();
        }
    }

    // The cue's first frame is mixed when the server's read index passes
    // it and played a sink latency later. Before the server has read any of
    // the cue, its mix is still to come and its play is the sink's latency
    // away. Once it has read some, the figures no longer change.
    static void onTiming(pa_stream* stream, void* userdata) noexcept {
        auto* self = static_cast<PulseCuePlayer*>(userdata);
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        if (self->m_play == 0 || self->m_timed || !timing || timing->read_index_corrupt || timing->read_index < 0)
            return;
        const double taken = monotonicFromWall(timing->timestamp);
        const double read = double(timing->read_index) / double(pa_bytes_per_second(&self->m_sound.spec));
        const double mixed = taken - read;
        const double played = mixed + double(timing->sink_usec) / 1e6;
        self->m_ledger->time(self->m_play, mixed, played);
        self->m_timed = timing->read_index > 0;
    }

    PulseAudioDevices& m_devices;
    pa_threaded_mainloop* m_loop;
    OwnCueLedger* const m_ledger;
    const QByteArray m_bytes;
    const PcmSound m_sound;
    const double m_duration;
    const std::shared_ptr<const std::vector<float>> m_ledgerSamples;
    float m_volume = 1.0f;
    pa_stream* m_stream = nullptr;
    // Written with the mainloop locked.
    size_t m_written = 0;
    bool m_drainRequested = false;
    // The stream's drain, kept to be cancelled when the stream ends.
    pa_operation* m_drain = nullptr;
    // The ledger's play of the stream; 0 when none.
    std::uint64_t m_play = 0;
    bool m_timed = false;
    bool m_ready = false;
    std::atomic<bool> m_playing {false};
    std::chrono::steady_clock::time_point m_startedAt;
};

} // namespace

PulseCuePlayers::PulseCuePlayers(PulseAudioDevices& devices, OwnCueLedger* ledger)
    : m_devices(devices), m_ledger(ledger) {}

std::unique_ptr<CuePlayer> PulseCuePlayers::create(const QByteArray& wav) {
    const std::optional<PcmSound> sound = parseWav(wav);
    if (!sound || sound->length == 0)
        return nullptr;
    return std::make_unique<PulseCuePlayer>(m_devices, m_ledger, wav, *sound);
}
