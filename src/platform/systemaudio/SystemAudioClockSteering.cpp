#include "platform/systemaudio/SystemAudioClockSteering.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Named as well: the library's files are compiled in batches.
namespace clocksteering {
namespace {

// The compensation is spread over two seconds of output, so that a drift of
// a few hundred parts per million is followed within seconds while the stamps'
// jitter of a few milliseconds moves it by next to nothing.
constexpr double kSteeringSeconds = 2.0;
// How often the compensation is set anew, and how far back the offset is
// averaged.
constexpr double kSteerEverySeconds = 0.1;
constexpr double kSmoothingSeconds = 0.5;
// Silence goes through the resampler in pieces of this length.
constexpr std::int64_t kSilenceChunkFrames = 4'800;

QString avError(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace
} // namespace clocksteering

SystemAudioClockSteeringError::SystemAudioClockSteeringError(int status, const QString& detail)
    : Error(u"clock_steering_failed"_s, QString(), detail), m_status(status) {}

struct SystemAudioClockSteering::Impl {
    SwrContext* context = nullptr;
    std::vector<float> output;
    std::vector<float> zeros;
    int distance = 0;
};

SystemAudioClockSteering::SystemAudioClockSteering(int rate, int channels)
    : m_impl(std::make_unique<Impl>()), m_rate(rate), m_channels(channels) {
    if (rate <= 0 || channels <= 0)
        throw SystemAudioClockSteeringError(AVERROR(EINVAL), u"rate=%1 channels=%2"_s.arg(rate).arg(channels));
    AVChannelLayout layout {};
    av_channel_layout_default(&layout, channels);
    int status = swr_alloc_set_opts2(&m_impl->context, &layout, AV_SAMPLE_FMT_FLT, rate, &layout, AV_SAMPLE_FMT_FLT,
                                     rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (status >= 0)
        status = swr_init(m_impl->context);
    m_impl->distance = int(std::lround(clocksteering::kSteeringSeconds * rate));
    // Asking for a compensation turns the resampler on, which at equal rates
    // would otherwise pass the frames through untouched.
    if (status >= 0)
        status = swr_set_compensation(m_impl->context, 0, m_impl->distance);
    if (status < 0) {
        swr_free(&m_impl->context);
        throw SystemAudioClockSteeringError(status, clocksteering::avError(status));
    }
    m_impl->zeros.assign(std::size_t(clocksteering::kSilenceChunkFrames) * std::size_t(channels), 0.0f);
}

SystemAudioClockSteering::~SystemAudioClockSteering() { swr_free(&m_impl->context); }

void SystemAudioClockSteering::push(const float* samples, std::int64_t frames, double firstFrameTime,
                                    const RunSink& sink) {
    if (frames <= 0 || !std::isfinite(firstFrameTime))
        return;
    double wanted = firstFrameTime * m_rate;
    if (!m_started) {
        m_started = true;
        m_nextFrame = std::llround(wanted);
    }
    const double step = kStepSeconds * m_rate;
    const double offset = double(m_nextFrame) - wanted;
    if (offset < -step) {
        // Time passed without data: that time is silence.
        silence(std::int64_t(std::llround(-offset)), sink);
        m_offset = 0;
    } else if (offset > step) {
        // Audio for time that was already given out (silence while the sink
        // sent nothing, or the old monitor's last slices).
        const std::int64_t dropped = std::min<std::int64_t>(frames, std::llround(offset));
        samples += dropped * m_channels;
        frames -= dropped;
        wanted += double(dropped);
        m_offset = 0;
        if (frames == 0)
            return;
    } else {
        const double weight = std::min(1.0, double(frames) / (clocksteering::kSmoothingSeconds * m_rate));
        m_offset += weight * (offset - m_offset);
    }
    m_framesSinceSteer += frames;
    if (m_framesSinceSteer >= std::int64_t(clocksteering::kSteerEverySeconds * m_rate)) {
        m_framesSinceSteer = 0;
        steer(m_offset);
    }
    convert(samples, frames, sink);
}

void SystemAudioClockSteering::startAt(double time) {
    if (m_started || !std::isfinite(time))
        return;
    m_started = true;
    m_nextFrame = std::llround(time * m_rate);
}

void SystemAudioClockSteering::fillSilenceUntil(double time, const RunSink& sink) {
    if (!m_started || !std::isfinite(time))
        return;
    const double missing = time * m_rate - double(m_nextFrame);
    if (missing > kStepSeconds * m_rate)
        silence(std::llround(missing), sink);
}

void SystemAudioClockSteering::silence(std::int64_t frames, const RunSink& sink) {
    while (frames > 0) {
        const std::int64_t run = std::min(frames, clocksteering::kSilenceChunkFrames);
        convert(m_impl->zeros.data(), run, sink);
        frames -= run;
    }
}

void SystemAudioClockSteering::steer(double offsetFrames) {
    const double limit = kMaximumRatio * m_impl->distance;
    const int delta = int(std::lround(std::clamp(-offsetFrames, -limit, limit)));
    const int status = swr_set_compensation(m_impl->context, delta, m_impl->distance);
    if (status < 0)
        throw SystemAudioClockSteeringError(status, clocksteering::avError(status));
    m_ratio = double(delta) / m_impl->distance;
}

void SystemAudioClockSteering::convert(const float* samples, std::int64_t frames, const RunSink& sink) {
    const int count = int(frames);
    const int room = swr_get_out_samples(m_impl->context, count) + 64;
    const std::size_t values = std::size_t(room) * std::size_t(m_channels);
    if (m_impl->output.size() < values)
        m_impl->output.resize(values);
    auto* out = reinterpret_cast<uint8_t*>(m_impl->output.data());
    const auto* in = reinterpret_cast<const uint8_t*>(samples);
    const int produced = swr_convert(m_impl->context, &out, room, &in, count);
    if (produced < 0)
        throw SystemAudioClockSteeringError(produced, clocksteering::avError(produced));
    if (produced == 0)
        return;
    Run run;
    run.firstFrame = m_nextFrame;
    run.frames = produced;
    run.samples = std::span<const float>(m_impl->output.data(), std::size_t(produced) * std::size_t(m_channels));
    m_nextFrame += produced;
    sink(run);
}
