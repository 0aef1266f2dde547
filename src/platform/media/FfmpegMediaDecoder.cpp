#include "platform/media/FfmpegMediaDecoder.h"

#include "core/Log.h"
#include "platform/media/FfmpegContentProbe.h"
#include "platform/media/FfmpegLog.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

using namespace Qt::Literals::StringLiterals;

namespace {

// How far before a seek's target a compressed stream starts decoding: two
// AAC frames, enough for the overlap of the frame that holds the target.
constexpr qint64 kSeekLeadFrames = 2048;

class FfmpegAudioReader final : public MediaAudioReader {
public:
    FfmpegAudioReader(const QString& path, bool audioFileOnly) : m_loggedPath(path) {
        try {
            open(path, audioFileOnly);
        } catch (...) {
            release();
            throw;
        }
    }

    ~FfmpegAudioReader() override { release(); }

    MediaAudioFormat format() const override { return m_info; }
    double containerDuration() const override { return m_containerDuration; }
    std::optional<double> declaredSecondsOfCutFile() const override { return m_declaredSecondsOfCutFile; }

    void configureOutput(MonoMix mix) override {
        setUpConverter(mix, MediaAudioReader::kOutputSampleRate, 1);
        m_mix = mix;
        m_outputRate = MediaAudioReader::kOutputSampleRate;
        m_outputChannels = 1;
    }

    void configureInterleavedOutput(int sampleRate, int channels) override {
        if (sampleRate <= 0 || channels <= 0)
            throw MediaError(MediaError::Kind::converter, u"unusable output format"_s);
        setUpConverter(MonoMix::average, sampleRate, channels);
        m_mix = MonoMix::average;
        m_outputRate = sampleRate;
        m_outputChannels = channels;
    }

    void seek(qint64 sourceFrame) override {
        const int rate = m_codec->sample_rate;
        if (rate <= 0)
            throw MediaError(MediaError::Kind::read, u"the stream has no sample rate"_s);
        const qint64 target = std::max<qint64>(sourceFrame, 0);
        AVStream* stream = m_format->streams[m_streamIndex];
        // A compressed frame overlaps the one before it: start a little early
        // so the first kept sample is decoded in full.
        // PCM needs no lead, but the few frames are cheap. Near the start the
        // lead reaches before the first stamp, so that an encoder's priming
        // frame (stamped before 0) is decoded again, as it is from the open.
        const qint64 from = target - kSeekLeadFrames;
        const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        int result = av_seek_frame(m_format, m_streamIndex,
                                   av_rescale_q(from, AVRational{1, rate}, stream->time_base) + origin,
                                   AVSEEK_FLAG_BACKWARD);
        if (result < 0 && from < 0)
            result = av_seek_frame(m_format, m_streamIndex, std::min<int64_t>(origin, 0), AVSEEK_FLAG_BACKWARD);
        if (result < 0)
            throw MediaError(MediaError::Kind::read, ffmpegErrorText(result));
        avcodec_flush_buffers(m_codec);
        m_demuxEnded = false;
        m_endedEarly = false;
        m_dropping = true;
        m_dropBefore = target;
        m_nextFrame = -1;
        if (m_swr)
            setUpConverter(m_mix, m_outputRate, m_outputChannels);
    }

    Block read(qint64 maxSourceFrames) override {
        if (!m_swr) {
            setUpConverter(MonoMix::firstChannel, m_codec->sample_rate, 1);
            m_mix = MonoMix::firstChannel;
            m_outputRate = m_codec->sample_rate;
            m_outputChannels = 1;
        }
        m_out.clear();
        qint64 consumed = 0;
        while (consumed < maxSourceFrames) {
            int result = avcodec_receive_frame(m_codec, m_frame);
            if (result == 0) {
                consumed += convertFrame();
                av_frame_unref(m_frame);
                continue;
            }
            if (result == AVERROR_EOF)
                break;
            if (result != AVERROR(EAGAIN)) {
                if (!atEndOfInput())
                    throw MediaError(MediaError::Kind::read, ffmpegErrorText(result));
                // The last bytes of a file cut short: what came before stands,
                // and the decoder gives up what it still holds.
                if (m_demuxEnded)
                    break;
                endDemuxing(true);
                continue;
            }
            if (m_demuxEnded)
                break;
            result = av_read_frame(m_format, m_packet);
            if (result == AVERROR_EOF) {
                endDemuxing(false);
                continue;
            }
            if (result < 0) {
                if (!atEndOfInput())
                    throw MediaError(MediaError::Kind::read, ffmpegErrorText(result));
                endDemuxing(true);
                continue;
            }
            if (m_packet->stream_index != m_streamIndex) {
                av_packet_unref(m_packet);
                continue;
            }
            // Every frame was received above, so the decoder has room for this packet.
            result = avcodec_send_packet(m_codec, m_packet);
            av_packet_unref(m_packet);
            if (result < 0) {
                if (!atEndOfInput())
                    throw MediaError(MediaError::Kind::read, ffmpegErrorText(result));
                endDemuxing(true);
            }
        }
        return {consumed, std::span<const float>(m_out.data(), m_out.size())};
    }

    std::span<const float> flush() override {
        m_out.clear();
        if (!m_swr)
            return {};
        const int capacity = swr_get_out_samples(m_swr, 0);
        if (capacity <= 0)
            return {};
        const auto width = static_cast<size_t>(m_outputChannels);
        m_out.resize(static_cast<size_t>(capacity) * width);
        auto* out = reinterpret_cast<uint8_t*>(m_out.data());
        const int produced = swr_convert(m_swr, &out, capacity, nullptr, 0);
        if (produced < 0)
            throw MediaError(MediaError::Kind::convert, ffmpegErrorText(produced));
        m_out.resize(static_cast<size_t>(produced) * width);
        return {m_out.data(), m_out.size()};
    }

private:
    // Invalid data is the file's own fault: a damaged file of a format the
    // bytes show, or bytes of no format known here. Any other code (a read
    // error, no memory) may pass.
    static MediaError openFailure(const QByteArray& path, int code) {
        MediaError::Content content = MediaError::Content::unknown;
        if (code == AVERROR_INVALIDDATA)
            content = ffmpegRecognisesContainer(path) ? MediaError::Content::damaged
                                                      : MediaError::Content::unrecognised;
        return MediaError(MediaError::Kind::open, ffmpegErrorText(code), content);
    }

    // The demuxer's reads have reached the end of the file.
    bool atEndOfInput() const { return m_format->pb && avio_feof(m_format->pb); }

    // No more packets: the decoder is drained of what it holds. A decoder
    // that fails on its last frames after a cut only loses those.
    void endDemuxing(bool cutShort) {
        m_demuxEnded = true;
        if (cutShort && !m_endedEarly) {
            m_endedEarly = true;
            logLine(u"MediaDecoder", u"the file ends before its stream does; decoding what it holds");
        }
        const int result = avcodec_send_packet(m_codec, nullptr);
        if (result < 0 && result != AVERROR_EOF && !cutShort)
            throw MediaError(MediaError::Kind::read, ffmpegErrorText(result));
    }

    // An index that places packets past the end of the file (a copy cut
    // short with its index at the front): the stream's length becomes what
    // the file holds, up to the first packet it does not hold whole, and the
    // declared length is kept apart.
    void clipToData() {
        AVStream* stream = m_format->streams[m_streamIndex];
        const int rate = stream->codecpar->sample_rate;
        const int entries = avformat_index_get_entries_count(stream);
        if (rate <= 0 || entries <= 0 || !m_format->pb || (m_format->pb->seekable & AVIO_SEEKABLE_NORMAL) == 0)
            return;
        const int64_t fileSize = avio_size(m_format->pb);
        if (fileSize <= 0)
            return;
        for (int i = 0; i < entries; ++i) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
            if (!entry || entry->pos < 0)
                continue;
            if (entry->pos + std::max(entry->size, 0) <= fileSize && entry->pos < fileSize)
                continue;
            const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            const qint64 frames =
                std::max<qint64>(av_rescale_q(entry->timestamp - origin, stream->time_base, AVRational{1, rate}), 0);
            const double declared = std::isfinite(m_containerDuration) ? m_containerDuration
                                                                        : double(m_info.frameCount) / rate;
            const double held = double(frames) / rate;
            if (!(held < declared))
                return;
            m_declaredSecondsOfCutFile = declared;
            m_info.frameCount = m_info.frameCount > 0 ? std::min(m_info.frameCount, frames) : frames;
            m_containerDuration = held;
            logLine(u"MediaDecoder", u"the file holds %1 s of the %2 s its index declares"_s.arg(
                QString::number(held, 'f', 3), QString::number(declared, 'f', 3)));
            return;
        }
    }

    void open(const QString& path, bool audioFileOnly) {
        const QByteArray encoded = QFile::encodeName(path);
        int result = avformat_open_input(&m_format, encoded.constData(), nullptr, nullptr);
        if (result < 0)
            throw openFailure(encoded, result);
        result = avformat_find_stream_info(m_format, nullptr);
        if (result < 0)
            throw openFailure(encoded, result);
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            const AVStream* stream = m_format->streams[i];
            if (audioFileOnly && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                throw MediaError(MediaError::Kind::videoStream, u"the container holds a video stream"_s);
            if (m_streamIndex < 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                m_streamIndex = static_cast<int>(i);
        }
        if (m_streamIndex < 0)
            throw MediaError(MediaError::Kind::noAudioStream, u"the container holds no audio stream"_s);
        // Only the chosen stream is demuxed; a video's frames are skipped unread.
        for (unsigned i = 0; i < m_format->nb_streams; ++i)
            if (static_cast<int>(i) != m_streamIndex)
                m_format->streams[i]->discard = AVDISCARD_ALL;

        AVStream* stream = m_format->streams[m_streamIndex];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) {
            const QString name = QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id));
            throw MediaError(MediaError::Kind::open, u"no decoder for %1"_s.arg(name),
                             MediaError::Content::unrecognised);
        }
        m_codec = avcodec_alloc_context3(codec);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_codec || !m_packet || !m_frame)
            throw MediaError(MediaError::Kind::open, ffmpegErrorText(AVERROR(ENOMEM)));
        result = avcodec_parameters_to_context(m_codec, stream->codecpar);
        // Without it the decoder cannot place the encoder delay it trims.
        m_codec->pkt_timebase = stream->time_base;
        if (result >= 0)
            result = avcodec_open2(m_codec, codec, nullptr);
        if (result < 0)
            throw MediaError(MediaError::Kind::open, ffmpegErrorText(result));

        const int rate = stream->codecpar->sample_rate;
        m_info.sampleRate = rate;
        m_info.channels = stream->codecpar->ch_layout.nb_channels;
        if (rate > 0) {
            if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                m_info.frameCount = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
            else if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
                m_info.frameCount = av_rescale(m_format->duration, rate, AV_TIME_BASE);
        }
        if (m_format->duration != AV_NOPTS_VALUE)
            m_containerDuration = static_cast<double>(m_format->duration) / AV_TIME_BASE;
        else if (stream->duration != AV_NOPTS_VALUE)
            m_containerDuration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        clipToData();
    }

    // Mono output follows `mix`; mono input fills every output channel; any
    // other pair takes the default layouts and libswresample's own remix.
    void setUpConverter(MonoMix mix, int outputRate, int outputChannels) {
        swr_free(&m_swr);
        const int channels = m_codec->ch_layout.nb_channels;
        AVChannelLayout input {};
        if (m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&input, channels);
        else
            av_channel_layout_copy(&input, &m_codec->ch_layout);
        AVChannelLayout output {};
        av_channel_layout_default(&output, outputChannels);
        int result = swr_alloc_set_opts2(&m_swr, &output, AV_SAMPLE_FMT_FLT, outputRate, &input,
                                         m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&input);
        av_channel_layout_uninit(&output);
        if (result >= 0 && outputChannels == 1 && mix != MonoMix::standardDownmix && channels > 0) {
            std::vector<double> matrix(static_cast<size_t>(channels), 0.0);
            if (mix == MonoMix::average)
                std::fill(matrix.begin(), matrix.end(), 1.0 / channels);
            else
                matrix[0] = 1.0;
            result = swr_set_matrix(m_swr, matrix.data(), channels);
        } else if (result >= 0 && channels == 1 && outputChannels > 1) {
            // Every channel the whole signal: libswresample would lower it by 3 dB.
            const std::vector<double> matrix(static_cast<size_t>(outputChannels), 1.0);
            result = swr_set_matrix(m_swr, matrix.data(), 1);
        }
        if (result >= 0)
            result = swr_init(m_swr);
        if (result < 0) {
            swr_free(&m_swr);
            throw MediaError(MediaError::Kind::converter, ffmpegErrorText(result));
        }
        m_inputFormat = m_codec->sample_fmt;
        m_inputRate = m_codec->sample_rate;
        m_inputChannels = channels;
    }

    // Where the received frame starts, in frames of the stream's rate: its
    // time stamp, or else right after the frame before it.
    qint64 frameStart() const {
        // The decoder moves `pts` past the samples it trims (an encoder's
        // delay); the best-effort stamp may not follow.
        const int64_t stamp = m_frame->pts != AV_NOPTS_VALUE ? m_frame->pts : m_frame->best_effort_timestamp;
        const AVStream* stream = m_format->streams[m_streamIndex];
        if (stamp != AV_NOPTS_VALUE) {
            const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            return av_rescale_q(stamp - origin, stream->time_base, AVRational{1, m_codec->sample_rate});
        }
        return m_nextFrame >= 0 ? m_nextFrame : m_dropBefore;
    }

    // Converts the received frame, less what lies before a seek's target;
    // returns the source frames kept.
    qint64 convertFrame() {
        if (m_frame->format != m_inputFormat || m_frame->sample_rate != m_inputRate
            || m_frame->ch_layout.nb_channels != m_inputChannels)
            throw MediaError(MediaError::Kind::convert, u"the stream changed its sample format"_s);
        int skip = 0;
        if (m_dropping) {
            const qint64 start = frameStart();
            m_nextFrame = start + m_frame->nb_samples;
            if (m_nextFrame <= m_dropBefore)
                return 0;
            skip = static_cast<int>(std::max<qint64>(m_dropBefore - start, 0));
            m_dropping = false;
        }
        const int kept = m_frame->nb_samples - skip;
        const uint8_t* planes[AV_NUM_DATA_POINTERS] {};
        const auto format = static_cast<AVSampleFormat>(m_frame->format);
        const int bytes = av_get_bytes_per_sample(format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int planeCount = planar ? m_inputChannels : 1;
        std::vector<const uint8_t*> extended;
        const uint8_t** input = planes;
        if (planeCount > AV_NUM_DATA_POINTERS) {
            extended.resize(static_cast<size_t>(planeCount));
            input = extended.data();
        }
        const size_t offset = static_cast<size_t>(skip) * static_cast<size_t>(bytes) * (planar ? 1 : m_inputChannels);
        for (int i = 0; i < planeCount; ++i)
            input[i] = m_frame->extended_data[i] + offset;
        const int capacity = swr_get_out_samples(m_swr, kept);
        if (capacity < 0)
            throw MediaError(MediaError::Kind::convert, ffmpegErrorText(capacity));
        const size_t before = m_out.size();
        const auto width = static_cast<size_t>(m_outputChannels);
        m_out.resize(before + static_cast<size_t>(capacity) * width);
        auto* out = reinterpret_cast<uint8_t*>(m_out.data() + before);
        const int produced = swr_convert(m_swr, &out, capacity, input, kept);
        if (produced < 0)
            throw MediaError(MediaError::Kind::convert, ffmpegErrorText(produced));
        m_out.resize(before + static_cast<size_t>(produced) * width);
        return kept;
    }

    void release() {
        swr_free(&m_swr);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
    }

    FfmpegLoggedPath m_loggedPath;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_swr = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_streamIndex = -1;
    MediaAudioFormat m_info;
    double m_containerDuration = std::numeric_limits<double>::quiet_NaN();
    std::optional<double> m_declaredSecondsOfCutFile;
    bool m_demuxEnded = false;
    bool m_endedEarly = false;
    int m_inputFormat = AV_SAMPLE_FMT_NONE;
    int m_inputRate = 0;
    int m_inputChannels = 0;
    std::vector<float> m_out;
    // The converter's set-up, kept so that a seek can start it afresh.
    MonoMix m_mix = MonoMix::firstChannel;
    int m_outputRate = 0;
    int m_outputChannels = 1;
    // After a seek: the first source frame to keep, and where the next
    // decoded frame starts when it carries no time stamp.
    bool m_dropping = false;
    qint64 m_dropBefore = 0;
    qint64 m_nextFrame = -1;
};

} // namespace

namespace {

// A file as the probe memory knows it. The path is part of it too: a
// removed file's inode is given to the next new one, which may be of the
// same size and made within the same tick of the clock.
struct MediaProbeKey {
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    bool audioFileOnly = false;
    bool operator==(const MediaProbeKey&) const = default;
};

// None when the path names no regular file that can be stat'ed; then
// nothing is remembered.
std::optional<MediaProbeKey> mediaProbeKeyOf(const QString& path, bool audioFileOnly) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return MediaProbeKey{path,         info.st_dev,         info.st_ino,          info.st_size,
                         info.st_mtim.tv_sec, info.st_mtim.tv_nsec, audioFileOnly};
}

} // namespace

// What a probe found, kept for the file as it then was.
struct FfmpegMediaDecoder::ProbeMemory {
    struct Entry {
        MediaProbeKey key;
        std::optional<MediaFileFacts> facts;
        std::optional<MediaError> failure;
    };
    // Enough for every note a list shows; the oldest goes first.
    static constexpr size_t kCapacity = 256;

    std::mutex lock;
    std::deque<Entry> entries;
};

// FFmpeg's log is routed when its libraries are loaded, at the first call.
FfmpegMediaDecoder::FfmpegMediaDecoder() : m_probes(std::make_unique<ProbeMemory>()) {}

FfmpegMediaDecoder::~FfmpegMediaDecoder() = default;

MediaFileFacts FfmpegMediaDecoder::probeAudioFile(const QString& path) {
    return probe(path, true);
}

MediaFileFacts FfmpegMediaDecoder::probeAsset(const QString& path) {
    return probe(path, false);
}

MediaFileFacts FfmpegMediaDecoder::probe(const QString& path, bool audioFileOnly) {
    const std::optional<MediaProbeKey> key = mediaProbeKeyOf(path, audioFileOnly);
    if (key) {
        std::lock_guard lock(m_probes->lock);
        for (const ProbeMemory::Entry& entry : m_probes->entries) {
            if (entry.key != *key)
                continue;
            if (entry.failure)
                throw *entry.failure;
            return *entry.facts;
        }
    }
    ProbeMemory::Entry entry;
    try {
        const std::unique_ptr<MediaAudioReader> reader =
            audioFileOnly ? openAudioFile(path) : openAsset(path);
        entry.facts = factsOf(*reader);
    } catch (const MediaError& error) {
        const bool filesOwn = error.content() != MediaError::Content::unknown ||
                              error.kind() == MediaError::Kind::videoStream;
        if (!key || !filesOwn)
            throw;
        entry.failure = error;
    }
    // The file may have changed while it was opened: then what was found
    // belongs to no state of it worth keeping.
    if (key && mediaProbeKeyOf(path, audioFileOnly) == key) {
        entry.key = *key;
        std::lock_guard lock(m_probes->lock);
        std::erase_if(m_probes->entries, [&](const ProbeMemory::Entry& old) { return old.key == *key; });
        m_probes->entries.push_back(entry);
        while (m_probes->entries.size() > ProbeMemory::kCapacity)
            m_probes->entries.pop_front();
    }
    if (entry.failure)
        throw *entry.failure;
    return *entry.facts;
}


std::unique_ptr<MediaAudioReader> FfmpegMediaDecoder::openAudioFile(const QString& path) {
    return std::make_unique<FfmpegAudioReader>(path, true);
}

std::unique_ptr<MediaAudioReader> FfmpegMediaDecoder::openAsset(const QString& path) {
    return std::make_unique<FfmpegAudioReader>(path, false);
}

FfmpegMediaDecoder& FfmpegMediaDecoder::shared() {
    static FfmpegMediaDecoder decoder;
    return decoder;
}
