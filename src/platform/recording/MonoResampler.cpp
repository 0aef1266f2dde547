/*
 * Wraps one libswresample context per converter, mono in and out in the same sample format.
 * convert() and flush() both go through run(), which sizes a shared output buffer, converts into
 * it and returns a view of it, so each run overwrites the previous result. Library failures
 * surface as MonoResamplerError with the library's status and text.
 */
#include "platform/recording/MonoResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

QString avError(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

MonoResamplerError::MonoResamplerError(int status, const QString& detail)
    : Error(u"resampler_failed"_s, QString(), detail), m_status(status) {}

struct MonoResampler::Impl {
    SwrContext* context = nullptr;
    std::vector<std::byte> output;
};

MonoResampler::MonoResampler(double inputRate, double outputRate, Format format)
    : m_impl(std::make_unique<Impl>()), m_inputRate(inputRate), m_format(format) {
    // The library takes whole rates: 44099.6 becomes 44100, while 0.4 becomes 0 and is refused.
    const int in = int(std::lround(inputRate));
    const int out = int(std::lround(outputRate));
    if (in <= 0 || out <= 0)
        throw MonoResamplerError(AVERROR(EINVAL), u"rate in=%1 out=%2"_s.arg(inputRate).arg(outputRate));
    const AVSampleFormat sampleFormat = format == Format::int16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    int status = swr_alloc_set_opts2(&m_impl->context, &mono, sampleFormat, out, &mono, sampleFormat, in, 0, nullptr);
    if (status >= 0)
        status = swr_init(m_impl->context);
    if (status < 0) {
        // The destructor does not run when the constructor throws, so the context is released
        // here.
        swr_free(&m_impl->context);
        throw MonoResamplerError(status, avError(status));
    }
}

MonoResampler::~MonoResampler() { swr_free(&m_impl->context); }

std::span<const std::byte> MonoResampler::convert(const void* samples, int count) {
    if (count <= 0)
        return {};
    return run(samples, count);
}

std::span<const std::byte> MonoResampler::flush() { return run(nullptr, 0); }

std::span<const std::byte> MonoResampler::run(const void* samples, int count) {
    // Room for this block plus what the filter holds; the surplus is cut off below by the produced
    // count.
    const int room = swr_get_out_samples(m_impl->context, count) + 64;
    m_impl->output.resize(std::size_t(room) * std::size_t(bytesPerSample()));
    auto* out = reinterpret_cast<uint8_t*>(m_impl->output.data());
    const auto* in = static_cast<const uint8_t*>(samples);
    // A null input tells the library to drain its filter, which is how flush() gets the tail.
    const int produced = swr_convert(m_impl->context, &out, room, samples ? &in : nullptr, count);
    if (produced < 0)
        throw MonoResamplerError(produced, avError(produced));
    return {m_impl->output.data(), std::size_t(produced) * std::size_t(bytesPerSample())};
}
