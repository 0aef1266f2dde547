#include "platform/pulse/PulseAudioRecordStreams.h"

#include "platform/pulse/PulseRecordConnection.h"
#include "platform/pulse/RecorderContext.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

class PulseAudioRecordStream final : public AudioRecordStream {
public:
    PulseAudioRecordStream(PulseAudioDevices& devices, const AudioRecordStreams::Device& device,
                           std::shared_ptr<RecorderContext> context)
        : m_context(std::move(context)), m_rate(device.sampleRate),
          m_fragmentFrames(std::max(1, int(std::lround(device.sampleRate * PulseAudioRecordStreams::kFragmentSeconds)))) {
        PulseRecordConnection::Format format;
        format.sampleFormat = PulseRecordConnection::SampleFormat::int16;
        format.sampleRate = device.sampleRate;
        format.channels = 1;
        format.fragmentFrames = m_fragmentFrames;
        format.startCorked = true;
        format.timing = true;
        PulseRecordConnection::Callbacks callbacks;
        callbacks.userdata = this;
        callbacks.slice = &PulseAudioRecordStream::onSlice;
        callbacks.failed = &PulseAudioRecordStream::onFailed;
        callbacks.ended = &PulseAudioRecordStream::onEnded;
        try {
            m_connection = std::make_unique<PulseRecordConnection>(devices, "Recording", device.serverName, format,
                                                                   callbacks);
            m_connection->waitUntilReady();
        } catch (const PulseRecordConnection::Failure& failure) {
            m_connection.reset();
            throw AudioRecordStreamError(failure.created ? AudioRecordStreamError::Kind::connectFailed
                                                         : AudioRecordStreamError::Kind::createFailed,
                                         failure.status, failure.detail);
        }
    }

    ~PulseAudioRecordStream() override { m_connection.reset(); }

    int start() override { return m_connection->cork(false); }
    int stop() override { return m_connection->cork(true); }
    bool hasEnded() const override { return m_connection->hasEnded(); }

    Latency latency() const override {
        Latency latency;
        if (const std::optional<double> seconds = m_connection->latencySeconds())
            latency.latencyFrames = *seconds * m_rate;
        latency.bufferFrames = double(m_fragmentFrames);
        return latency;
    }

    void setEndedHandler(EndedHandler handler) override {
        EndedHandler now;
        {
            std::lock_guard lock(m_handlerLock);
            m_onEnded = std::move(handler);
            if (m_connection->hasEnded())
                now = m_onEnded;
        }
        if (now)
            now();
    }

private:
    // Real-time path: no allocation, no lock, no log.
    static void onSlice(void* userdata, const void* data, std::size_t bytes) noexcept {
        auto* self = static_cast<PulseAudioRecordStream*>(userdata);
        self->m_context->deliver(static_cast<const qint16*>(data), bytes / sizeof(qint16));
    }

    static void onFailed(void* userdata, int status) noexcept {
        static_cast<PulseAudioRecordStream*>(userdata)->m_context->renderFailed(status);
    }

    // Not the data path: the stream's end, once.
    static void onEnded(void* userdata) noexcept {
        auto* self = static_cast<PulseAudioRecordStream*>(userdata);
        try {
            EndedHandler handler;
            {
                std::lock_guard lock(self->m_handlerLock);
                handler = self->m_onEnded;
            }
            if (handler)
                handler();
        } catch (...) {
        }
    }

    std::shared_ptr<RecorderContext> m_context;
    const double m_rate;
    const int m_fragmentFrames;
    std::mutex m_handlerLock;
    EndedHandler m_onEnded;
    // Last, so that it is disconnected before the rest goes.
    std::unique_ptr<PulseRecordConnection> m_connection;
};

} // namespace

PulseAudioRecordStreams::PulseAudioRecordStreams(PulseAudioDevices& devices) : m_devices(devices) {}

std::unique_ptr<AudioRecordStream> PulseAudioRecordStreams::open(const Device& device,
                                                                 std::shared_ptr<RecorderContext> context) {
    return std::make_unique<PulseAudioRecordStream>(m_devices, device, std::move(context));
}
