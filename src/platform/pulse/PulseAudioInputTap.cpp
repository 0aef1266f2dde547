#include "platform/pulse/PulseAudioInputTap.h"

#include "core/Log.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseRecordConnection.h"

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

constexpr auto kPulseAudioInputTapTag = u"PulseAudio";

class PulseRecordStream final : public AudioInputTap::Stream {
public:
    PulseRecordStream(PulseAudioDevices& devices, const AudioInputTap::Input& input,
                      const AudioInputTap::Options& options, AudioInputTap::BlockConsumer consumer,
                      AudioInputTap::Events events)
        : m_blockFrames(std::max(1, options.blockFrames)), m_ringBlocks(std::max(2, options.ringBlocks)),
          m_channels(std::clamp(input.channelCount, 1, int(PA_CHANNELS_MAX))), m_consumer(std::move(consumer)),
          m_events(std::move(events)), m_ring(std::size_t(m_ringBlocks) * std::size_t(m_blockFrames)) {
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wake < 0)
            throw AudioInputTapError(AudioInputTapError::Kind::createFailed, u"eventfd errno=%1"_s.arg(errno));
        m_notifier = std::make_unique<QSocketNotifier>(m_wake, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });

        PulseRecordConnection::Format format;
        format.sampleFormat = PulseRecordConnection::SampleFormat::float32;
        format.sampleRate = input.sampleRate;
        format.channels = m_channels;
        format.fragmentFrames = m_blockFrames;
        PulseRecordConnection::Callbacks callbacks;
        callbacks.userdata = this;
        callbacks.slice = &PulseRecordStream::onSlice;
        callbacks.ready = &PulseRecordStream::onReady;
        callbacks.ended = &PulseRecordStream::onEnded;
        try {
            m_connection = std::make_unique<PulseRecordConnection>(devices, options.streamName.toUtf8().constData(),
                                                                   input.serverName, format, callbacks);
        } catch (const PulseRecordConnection::Failure& failure) {
            m_notifier.reset();
            ::close(m_wake);
            throw AudioInputTapError(failure.created ? AudioInputTapError::Kind::startFailed
                                                     : AudioInputTapError::Kind::createFailed,
                                     failure.detail);
        }
    }

    ~PulseRecordStream() override {
        m_connection.reset();
        // No callback can run any more, so the ring and the eventfd can go.
        m_notifier.reset();
        ::close(m_wake);
    }

    bool isRunning() const override { return m_running.load(std::memory_order_acquire) && !m_connection->hasEnded(); }

    void setCorked(bool corked) override { m_connection->cork(corked); }

    quint64 droppedBlocks() const override { return m_dropped.load(std::memory_order_relaxed); }

private:
    // Real-time path: no allocation, no lock, no log.
    static void onSlice(void* userdata, const void* data, size_t bytes) noexcept {
        static_cast<PulseRecordStream*>(userdata)->copyIn(static_cast<const unsigned char*>(data), bytes);
    }

    static void onReady(void* userdata) noexcept {
        auto* self = static_cast<PulseRecordStream*>(userdata);
        self->m_running.store(true, std::memory_order_release);
        self->m_startedPending.store(true, std::memory_order_release);
        self->wake();
    }

    static void onEnded(void* userdata) noexcept {
        auto* self = static_cast<PulseRecordStream*>(userdata);
        self->m_endedPending.store(true, std::memory_order_release);
        self->wake();
    }

    void wake() noexcept {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(m_wake, &one, sizeof one);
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

    void drain() {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(m_wake, &count, sizeof count);
        uint64_t read = m_read.load(std::memory_order_relaxed);
        while (read < m_written.load(std::memory_order_acquire)) {
            const float* block = m_ring.data() + (read % uint64_t(m_ringBlocks)) * size_t(m_blockFrames);
            try {
                m_consumer(block, m_blockFrames);
            } catch (const std::exception& error) {
                logLine(kPulseAudioInputTapTag, u"block consumer failed: %1"_s.arg(QString::fromUtf8(error.what())));
            }
            m_read.store(++read, std::memory_order_release);
        }
        // After the blocks, so that a handler sees every sample the stream delivered.
        if (m_startedPending.exchange(false, std::memory_order_acq_rel) && m_events.started)
            notify([this] { m_events.started(); });
        if (m_endedPending.exchange(false, std::memory_order_acq_rel) && m_events.ended) {
            const QString detail = QString::fromUtf8(pa_strerror(m_connection->endStatus()));
            notify([&] { m_events.ended(detail); });
        }
    }

    template <typename F>
    static void notify(F&& handler) {
        try {
            handler();
        } catch (const std::exception& error) {
            logLine(kPulseAudioInputTapTag, u"stream event handler failed: %1"_s.arg(QString::fromUtf8(error.what())));
        }
    }

    const int m_blockFrames;
    const int m_ringBlocks;
    const int m_channels;
    AudioInputTap::BlockConsumer m_consumer;
    AudioInputTap::Events m_events;
    std::vector<float> m_ring;
    // Written by the read callback only.
    int m_fill = 0;
    std::atomic<uint64_t> m_written {0};
    std::atomic<uint64_t> m_read {0};
    std::atomic<uint64_t> m_dropped {0};
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_startedPending {false};
    std::atomic<bool> m_endedPending {false};
    int m_wake = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Last, so that it is disconnected before the ring goes.
    std::unique_ptr<PulseRecordConnection> m_connection;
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
