#include "platform/media/FfmpegVideoMedia.h"

#include "platform/media/AudioFileWriter.h"
#include "platform/media/FfmpegContentProbe.h"
#include "platform/media/FfmpegLog.h"

#include <QFile>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

using namespace Qt::Literals::StringLiterals;

namespace {

// The bit rate of the extracted audio: what the M4A writers default to.
constexpr int kExtractedAudioBitRate = 128'000;

[[noreturn]] void fail(VideoMediaError::Kind kind, int code) {
    throw VideoMediaError(kind, code, ffmpegErrorText(code));
}

// FFmpeg asks this between its blocking reads; a non-zero answer makes the
// read give up with AVERROR_EXIT.
int interruptRequested(void* opaque) {
    return static_cast<const std::stop_token*>(opaque)->stop_requested() ? 1 : 0;
}

bool isVideoTrack(const AVStream* stream) {
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// An open container and, once chosen, the decoder of one of its streams.
class InputFile {
public:
    // The log redacts the name as FFmpeg's lines show it: decoded the same way.
    InputFile(const QByteArray& path, std::stop_token stop)
        : m_path(path), m_loggedPath(QFile::decodeName(path)), m_stop(std::move(stop)) {
        m_format = avformat_alloc_context();
        if (!m_format)
            fail(VideoMediaError::Kind::failed, AVERROR(ENOMEM));
        m_format->interrupt_callback.callback = &interruptRequested;
        m_format->interrupt_callback.opaque = &m_stop;
        // A failed open frees the context and clears the pointer.
        if (const int result = avformat_open_input(&m_format, path.constData(), nullptr, nullptr); result < 0)
            throwOpenFailure(result);
        if (const int result = avformat_find_stream_info(m_format, nullptr); result < 0)
            throwOpenFailure(result);
    }

    ~InputFile() {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
    }

    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    AVFormatContext* format() const { return m_format; }
    AVCodecContext* codec() const { return m_codec; }
    AVStream* stream() const { return m_format->streams[m_streamIndex]; }

    // A stop ends the work as cancelled; FFmpeg's AVERROR_EXIT after a stop
    // is the same stop seen inside a read.
    void checkStop() const {
        if (m_stop.stop_requested())
            throw VideoMediaError(VideoMediaError::Kind::cancelled, AVERROR_EXIT, u"cancelled"_s);
    }
    [[noreturn]] void throwFailure(int code) const {
        checkStop();
        fail(VideoMediaError::Kind::failed, code);
    }

    // Opens the decoder of `index`; every other stream is skipped unread.
    void openDecoder(int index) {
        m_streamIndex = index;
        for (unsigned i = 0; i < m_format->nb_streams; ++i)
            m_format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        AVStream* chosen = stream();
        const AVCodec* decoder = avcodec_find_decoder(chosen->codecpar->codec_id);
        if (!decoder)
            fail(VideoMediaError::Kind::failed, AVERROR_DECODER_NOT_FOUND);
        m_codec = avcodec_alloc_context3(decoder);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_codec || !m_packet || !m_frame)
            fail(VideoMediaError::Kind::failed, AVERROR(ENOMEM));
        int result = avcodec_parameters_to_context(m_codec, chosen->codecpar);
        // Without it the decoder cannot place the encoder delay it trims.
        m_codec->pkt_timebase = chosen->time_base;
        if (result >= 0)
            result = avcodec_open2(m_codec, decoder, nullptr);
        if (result < 0)
            throwFailure(result);
    }

    // The next decoded frame of the chosen stream, or false at its end. The
    // stop is checked before every packet.
    bool nextFrame() {
        av_frame_unref(m_frame);
        for (;;) {
            int result = avcodec_receive_frame(m_codec, m_frame);
            if (result == 0)
                return true;
            if (result == AVERROR_EOF)
                return false;
            if (result != AVERROR(EAGAIN))
                throwReadFailure(result);
            checkStop();
            result = av_read_frame(m_format, m_packet);
            if (result == AVERROR_EOF) {
                result = avcodec_send_packet(m_codec, nullptr);
                if (result < 0 && result != AVERROR_EOF)
                    throwReadFailure(result);
                continue;
            }
            if (result < 0)
                throwReadFailure(result);
            if (m_packet->stream_index != m_streamIndex) {
                av_packet_unref(m_packet);
                continue;
            }
            // Every frame was received above, so the decoder has room for this packet.
            result = avcodec_send_packet(m_codec, m_packet);
            av_packet_unref(m_packet);
            if (result < 0)
                throwReadFailure(result);
        }
    }

    AVFrame* frame() const { return m_frame; }

private:
    [[noreturn]] void throwOpenFailure(int code) const {
        checkStop();
        // No demuxer probes the bytes, or the one chosen by the name finds
        // no valid header: a damaged file when its bytes are of a format
        // known by them (an MP4 cut before its index at the end).
        if (code == AVERROR_INVALIDDATA)
            fail(ffmpegRecognisesContainer(m_path) ? VideoMediaError::Kind::damaged
                                                   : VideoMediaError::Kind::unrecognisedFormat,
                 code);
        fail(VideoMediaError::Kind::failed, code);
    }

    // A packet that fails once the reads have reached the end of the file
    // is one the end cut through: the file is damaged, not the decoder.
    [[noreturn]] void throwReadFailure(int code) const {
        checkStop();
        fail(m_format->pb && avio_feof(m_format->pb) ? VideoMediaError::Kind::damaged : VideoMediaError::Kind::failed,
             code);
    }

    QByteArray m_path;
    FfmpegLoggedPath m_loggedPath;
    std::stop_token m_stop;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_streamIndex = -1;
};

int firstVideoTrack(const AVFormatContext* format) {
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (isVideoTrack(format->streams[i]))
            return static_cast<int>(i);
    return -1;
}

int firstAudioTrack(const AVFormatContext* format) {
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return static_cast<int>(i);
    return -1;
}

std::array<double, 4> displayTransform(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return {1.0, 0.0, 0.0, 1.0};
    const auto* matrix = reinterpret_cast<const int32_t*>(data);
    // 16.16 fixed point; the third column (perspective) is not used.
    const auto fixed = [](int32_t value) { return static_cast<double>(value) / 65536.0; };
    const std::array<double, 4> transform{fixed(matrix[0]), fixed(matrix[1]), fixed(matrix[3]), fixed(matrix[4])};
    // A degenerate matrix would collapse the picture: keep it as it is.
    if (std::abs(transform[0] * transform[3] - transform[1] * transform[2]) < 1e-6)
        return {1.0, 0.0, 0.0, 1.0};
    return transform;
}

double declaredDuration(const AVFormatContext* format) {
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return static_cast<double>(format->duration) / AV_TIME_BASE;
    double longest = std::numeric_limits<double>::quiet_NaN();
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
            continue;
        const double seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        if (!(longest >= seconds))
            longest = seconds;
    }
    return longest;
}

int64_t frameTime(const AVFrame* frame) {
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

// The frame as RGB at `size`, scaled by libswscale in the same pass.
QImage rgbImage(const AVFrame* frame, QSize size) {
    SwsContext* scaler = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                        size.width(), size.height(), AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr,
                                        nullptr);
    if (!scaler)
        fail(VideoMediaError::Kind::failed, AVERROR(EINVAL));
    QImage image(size, QImage::Format_RGB888);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scaler);
    if (rows <= 0)
        fail(VideoMediaError::Kind::failed, rows < 0 ? rows : AVERROR(EINVAL));
    return image;
}

} // namespace

VideoMediaError::VideoMediaError(Kind kind, int ffmpegCode, QString description)
    : Error(kind == Kind::cancelled ? u"video_media_cancelled"_s
            : kind == Kind::unrecognisedFormat ? u"video_media_unrecognised_format"_s
            : kind == Kind::damaged            ? u"video_media_damaged"_s
                                               : u"video_media_failed"_s,
            description,
            u"video media code=%1 reason=%2"_s.arg(ffmpegCode).arg(description)),
      m_kind(kind), m_ffmpegCode(ffmpegCode), m_description(std::move(description)) {}

QString VideoMediaError::errorDomain() const {
    return u"FFmpeg"_s;
}

VideoStreamFacts FfmpegVideoMedia::probe(const QByteArray& path, std::stop_token stop) {
    InputFile input(path, std::move(stop));
    const AVFormatContext* format = input.format();
    VideoStreamFacts facts;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (isVideoTrack(stream))
            ++facts.videoTrackCount;
        else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            ++facts.audioTrackCount;
    }
    facts.duration = declaredDuration(format);
    if (const int video = firstVideoTrack(format); video >= 0) {
        const AVStream* stream = format->streams[video];
        facts.naturalWidth = stream->codecpar->width;
        facts.naturalHeight = stream->codecpar->height;
        facts.displayTransform = displayTransform(stream);
    }
    input.checkStop();
    return facts;
}

QImage FfmpegVideoMedia::uprightFrame(const QByteArray& path, double seconds, QSize bound) {
    InputFile input(path, std::stop_token());
    const int video = firstVideoTrack(input.format());
    if (video < 0)
        fail(VideoMediaError::Kind::failed, AVERROR_STREAM_NOT_FOUND);
    input.openDecoder(video);
    const AVStream* stream = input.stream();
    const AVRational base = stream->time_base;
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const int64_t target = start + static_cast<int64_t>(std::llround(std::max(seconds, 0.0) / av_q2d(base)));
    // To the key frame at or before the time; a file that cannot seek is
    // read from its start, which reaches the same frame.
    if (av_seek_frame(input.format(), video, target, AVSEEK_FLAG_BACKWARD) >= 0)
        avcodec_flush_buffers(input.codec());

    // The frame shown at the time is the last one that starts at or before it.
    AVFrame* held = av_frame_alloc();
    if (!held)
        fail(VideoMediaError::Kind::failed, AVERROR(ENOMEM));
    struct FreeFrame {
        AVFrame*& frame;
        ~FreeFrame() { av_frame_free(&frame); }
    } freeHeld{held};
    bool holding = false;
    while (input.nextFrame()) {
        const int64_t time = frameTime(input.frame());
        if (holding && time != AV_NOPTS_VALUE && time > target)
            break;
        av_frame_unref(held);
        av_frame_move_ref(held, input.frame());
        holding = true;
        if (time != AV_NOPTS_VALUE && time >= target)
            break;
    }
    if (!holding || held->width <= 0 || held->height <= 0)
        fail(VideoMediaError::Kind::failed, AVERROR_EOF);

    const std::array<double, 4> m = displayTransform(stream);
    const QTransform upright(m[0], m[1], m[2], m[3], 0.0, 0.0);
    const QSizeF shown = upright.mapRect(QRectF(0, 0, held->width, held->height)).size();
    const double scale = std::min({1.0, bound.width() / shown.width(), bound.height() / shown.height()});
    const QSize scaled(std::max(1, static_cast<int>(std::lround(held->width * scale))),
                       std::max(1, static_cast<int>(std::lround(held->height * scale))));
    QImage image = rgbImage(held, scaled);
    if (!upright.isIdentity())
        image = image.transformed(upright, Qt::SmoothTransformation);
    if (image.width() > bound.width() || image.height() > bound.height())
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void FfmpegVideoMedia::exportAudio(const QByteArray& path, const QString& outputPath, AudioFileWriters& writers,
                                   std::stop_token stop) {
    InputFile input(path, std::move(stop));
    const int audio = firstAudioTrack(input.format());
    if (audio < 0)
        fail(VideoMediaError::Kind::failed, AVERROR_STREAM_NOT_FOUND);
    input.openDecoder(audio);
    AVCodecContext* codec = input.codec();
    const int channels = codec->ch_layout.nb_channels;
    const int rate = codec->sample_rate;
    if (channels <= 0 || rate <= 0)
        fail(VideoMediaError::Kind::failed, AVERROR_INVALIDDATA);

    SwrContext* converter = nullptr;
    struct FreeConverter {
        SwrContext*& context;
        ~FreeConverter() { swr_free(&context); }
    } freeConverter{converter};
    const auto setUpConverter = [&](const AVFrame* frame) {
        swr_free(&converter);
        AVChannelLayout in {};
        AVChannelLayout out {};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in, &frame->ch_layout);
        // The writers take their channels in the default order of the count.
        av_channel_layout_default(&out, channels);
        int result = swr_alloc_set_opts2(&converter, &out, AV_SAMPLE_FMT_FLT, rate, &in,
                                         static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (result >= 0)
            result = swr_init(converter);
        if (result < 0)
            input.throwFailure(result);
    };

    input.checkStop();
    const std::unique_ptr<AudioFileWriter> writer =
        writers.create(outputPath, AudioFileSpec{AudioFileFormat::m4aAac, rate, channels, kExtractedAudioBitRate});
    std::vector<float> converted;
    int inputFormat = AV_SAMPLE_FMT_NONE;
    int inputRate = 0;
    int inputChannels = 0;
    const auto convert = [&](const uint8_t** data, int frames) {
        const int capacity = swr_get_out_samples(converter, frames);
        if (capacity < 0)
            input.throwFailure(capacity);
        converted.resize(static_cast<size_t>(capacity) * static_cast<size_t>(channels));
        auto* out = reinterpret_cast<uint8_t*>(converted.data());
        const int produced = swr_convert(converter, &out, capacity, data, frames);
        if (produced < 0)
            input.throwFailure(produced);
        if (produced > 0)
            writer->write(std::span<const float>(converted.data(), static_cast<size_t>(produced) * channels));
    };
    while (input.nextFrame()) {
        const AVFrame* frame = input.frame();
        // A stream that changes its format midway gets a converter for the
        // new one; the old one's tail is written first.
        if (!converter || frame->format != inputFormat || frame->sample_rate != inputRate
            || frame->ch_layout.nb_channels != inputChannels) {
            if (converter)
                convert(nullptr, 0);
            setUpConverter(frame);
            inputFormat = frame->format;
            inputRate = frame->sample_rate;
            inputChannels = frame->ch_layout.nb_channels;
        }
        convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    }
    if (converter)
        convert(nullptr, 0);
    input.checkStop();
    writer->finish();
}

FfmpegVideoMedia& FfmpegVideoMedia::shared() {
    static FfmpegVideoMedia media;
    return media;
}
