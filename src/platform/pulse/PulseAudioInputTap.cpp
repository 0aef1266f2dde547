#include "platform/pulse/PulseAudioInputTap.h"

#include "core/Log.h"
#include "platform/pulse/PulseAudioDevices.h"

#include <pulse/pulseaudio.h>

#include <QByteArray>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kTag = u"PulseAudio";

// What the state callback tells the opening thread.
enum class StreamState : int { connecting, running, ended };

class PulseRecordStream final : public AudioInputTap::Stream {
public:
    PulseRecordStream(PulseAudioDevices& devices, const AudioInputTap::Input& input,
                      const AudioInputTap::Options& options, AudioInputTap::BlockConsumer consumer,
                      AudioInputTap::Events events)
        : m_loop(devices.mainloop()), m_blockFrames(std::max(1, options.blockFrames)),
          m_ringBlocks(std::max(2, options.ringBlocks)),
          m_channels(std::clamp(input.channelCount, 1, int(PA_CHANNELS_MAX))), m_name(input.serverName),
          m_consumer(std::move(consumer)), m_events(std::move(events)),
          m_ring(std::size_t(m_ringBlocks) * std::size_t(m_blockFrames)) {
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wake < 0)
            throw AudioInputTapError(AudioInputTapError::Kind::createFailed, u"eventfd errno=%1"_s.arg(errno));
        m_notifier = std::make_unique<QSocketNotifier>(m_wake, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });

        pa_threaded_mainloop_lock(m_loop);
        try {
            connectStream(devices.context(), input, options.streamName);
        } catch (...) {
            pa_threaded_mainloop_unlock(m_loop);
            ::close(m_wake);
            throw;
        }
        pa_threaded_mainloop_unlock(m_loop);
    }

    ~PulseRecordStream() override {
        pa_threaded_mainloop_lock(m_loop);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        pa_threaded_mainloop_unlock(m_loop);
        // No callback can run any more, so the ring and the eventfd can go.
        m_notifier.reset();
        ::close(m_wake);
    }

    bool isRunning() const override { return m_state.load(std::memory_order_acquire) == StreamState::running; }

    void setCorked(bool corked) override {
        pa_threaded_mainloop_lock(m_loop);
        if (pa_operation* operation = pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(operation);
        pa_threaded_mainloop_unlock(m_loop);
    }

    quint64 droppedBlocks() const override { return m_dropped.load(std::memory_order_relaxed); }

private:
    void connectStream(pa_context* context, const AudioInputTap::Input& input, const QString& streamName) {
        if (!context || pa_context_get_state(context) != PA_CONTEXT_READY)
            throw AudioInputTapError(AudioInputTapError::Kind::startFailed, u"sound server not connected"_s);
        pa_sample_spec spec {};
        spec.format = PA_SAMPLE_FLOAT32NE;
        spec.rate = uint32_t(std::clamp(input.sampleRate, 1.0, double(PA_RATE_MAX)));
        spec.channels = uint8_t(m_channels);
        m_stream = pa_stream_new(context, streamName.toUtf8().constData(), &spec, nullptr);
        if (!m_stream)
            throw AudioInputTapError(AudioInputTapError::Kind::createFailed,
                                     QString::fromUtf8(pa_strerror(pa_context_errno(context))));
        pa_stream_set_read_callback(m_stream, &PulseRecordStream::onRead, this);
        pa_stream_set_state_callback(m_stream, &PulseRecordStream::onState, this);
        pa_buffer_attr attributes;
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(-1);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(m_blockFrames) * uint32_t(pa_frame_size(&spec));
        const QByteArray device = input.serverName.toUtf8();
        // A stream that the server moved elsewhere when its device went would
        // meter another microphone without anyone knowing.
        const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(m_stream, device.isEmpty() ? nullptr : device.constData(), &attributes, flags)
            < 0) {
            const QString detail = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
            throw AudioInputTapError(AudioInputTapError::Kind::startFailed, detail);
        }
    }

    // Real-time path: no allocation, no lock, no log.
    static void onRead(pa_stream* stream, size_t, void* userdata) noexcept {
        auto* self = static_cast<PulseRecordStream*>(userdata);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            // A hole (no data) carries no samples.
            if (data)
                self->copyIn(static_cast<const unsigned char*>(data), bytes);
            pa_stream_drop(stream);
        }
    }

    void copyIn(const unsigned char* data, size_t bytes) noexcept {
        const size_t frameBytes = sizeof(float) * size_t(m_channels);
        const size_t frames = bytes / frameBytes;
        for (size_t frame = 0; frame < frames; ++frame) {
            const uint64_t slot = m_written.load(std::memory_order_relaxed) % uint64_t(m_ringBlocks);
            float sample;
            std::memcpy(&sample, data + frame * frameBytes, sizeof(float));
            m_ring[slot * size_t(m_blockFrames) + size_t(m_fill)] = sample;
            if (++m_fill < m_blockFrames)
                continue;
            m_fill = 0;
            const uint64_t written = m_written.load(std::memory_order_relaxed);
            if (written - m_read.load(std::memory_order_acquire) >= uint64_t(m_ringBlocks) - 1) {
                // The reader is behind: this block is overwritten by the next.
                m_dropped.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            m_written.store(written + 1, std::memory_order_release);
            wake();
        }
    }

    void wake() noexcept {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wake, &one, sizeof one);
    }

    static void onState(pa_stream* stream, void* userdata) noexcept {
        auto* self = static_cast<PulseRecordStream*>(userdata);
        try {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY) {
                self->m_state.store(StreamState::running, std::memory_order_release);
                self->m_startedPending.store(true, std::memory_order_release);
                self->wake();
            } else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
                const int code = pa_context_errno(pa_stream_get_context(stream));
                logLine(kTag, u"record stream ended device=%1 error=%2"_s.arg(self->m_name,
                                                                               QString::fromUtf8(pa_strerror(code))));
                self->m_endCode.store(code, std::memory_order_relaxed);
                self->m_state.store(StreamState::ended, std::memory_order_release);
                self->m_endedPending.store(true, std::memory_order_release);
                self->wake();
            }
        } catch (...) {
        }
    }

    void drain() {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(m_wake, &count, sizeof count);
        uint64_t read = m_read.load(std::memory_order_relaxed);
        while (read < m_written.load(std::memory_order_acquire)) {
            const float* block = m_ring.data() + (read % uint64_t(m_ringBlocks)) * size_t(m_blockFrames);
            try {
                m_consumer(block, m_blockFrames);
            } catch (const std::exception& error) {
                logLine(kTag, u"block consumer failed: %1"_s.arg(QString::fromUtf8(error.what())));
            }
            m_read.store(++read, std::memory_order_release);
        }
        // After the blocks, so that a handler sees every sample the stream delivered.
        if (m_startedPending.exchange(false, std::memory_order_acq_rel) && m_events.started)
            notify([this] { m_events.started(); });
        if (m_endedPending.exchange(false, std::memory_order_acq_rel) && m_events.ended) {
            const QString detail = QString::fromUtf8(pa_strerror(m_endCode.load(std::memory_order_relaxed)));
            notify([&] { m_events.ended(detail); });
        }
    }

    template <typename F>
    static void notify(F&& handler) {
        try {
            handler();
        } catch (const std::exception& error) {
            logLine(kTag, u"stream event handler failed: %1"_s.arg(QString::fromUtf8(error.what())));
        }
    }

    pa_threaded_mainloop* m_loop;
    pa_stream* m_stream = nullptr;
    const int m_blockFrames;
    const int m_ringBlocks;
    const int m_channels;
    const QString m_name;
    AudioInputTap::BlockConsumer m_consumer;
    AudioInputTap::Events m_events;
    std::vector<float> m_ring;
    // Written by the read callback only.
    int m_fill = 0;
    std::atomic<uint64_t> m_written {0};
    std::atomic<uint64_t> m_read {0};
    std::atomic<uint64_t> m_dropped {0};
    std::atomic<StreamState> m_state {StreamState::connecting};
    std::atomic<bool> m_startedPending {false};
    std::atomic<bool> m_endedPending {false};
    std::atomic<int> m_endCode {0};
    int m_wake = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

PulseAudioInputTap::PulseAudioInputTap(PulseAudioDevices& devices) : m_devices(devices) {}

std::optional<AudioInputTap::Input> PulseAudioInputTap::defaultInput() const {
    const AudioDeviceSnapshot snapshot = m_devices.snapshot();
    const AudioDeviceInfo* source = snapshot.source(snapshot.defaultInputId());
    if (!source)
        return std::nullopt;
    return Input {source->id, source->serverName, source->name, source->sampleRate, source->channelCount};
}

std::unique_ptr<AudioInputTap::Stream> PulseAudioInputTap::open(const Input& input, const Options& options,
                                                                BlockConsumer consumer, Events events) {
    if (!m_devices.mainloop())
        throw AudioInputTapError(AudioInputTapError::Kind::startFailed, u"no client mainloop"_s);
    return std::make_unique<PulseRecordStream>(m_devices, input, options, std::move(consumer), std::move(events));
}
