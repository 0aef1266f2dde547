/*
 * Turns interleaved float samples into an encoded audio file through a chain of buffers. write()
 * converts them to the encoder's sample format, collects them in a FIFO, cuts frames of the size
 * the encoder wants and passes the packets to the muxer, whose output comes back through
 * writePacket and seek to the descriptor m_fd. finish() drains these stages in the same order,
 * then syncs and closes. File errors met inside the library's callbacks are kept in m_ioErrno, and
 * checkIo turns them into exceptions. A failure while writing or finishing sets m_failed, after
 * which both calls are refused.
 */
#include "platform/media/FfmpegAudioFileWriters.h"

#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "platform/media/FfmpegLog.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

using namespace Qt::Literals::StringLiterals;

namespace {

// Samples per encoded frame when the encoder takes any number (PCM).
constexpr int kPcmFrameSamples = 1024;
constexpr int kIoBufferBytes = 32 * 1024;
constexpr int kLongestChannelCount = 8;

AudioFileWriteError encoderError(const QString& what, int code) {
    return AudioFileWriteError(AudioFileWriteError::Kind::encoder, what + u": "_s + ffmpegErrorText(code));
}

class FfmpegAudioFileWriter final : public AudioFileWriter {
public:
    FfmpegAudioFileWriter(FileOps& files, const QString& path, const AudioFileSpec& spec)
        : m_files(files), m_path(path), m_spec(spec) {
        try {
            // The encoder comes first, so a refused format is found before any file exists. The
            // container needs the open codec and the descriptor, because it writes its header at
            // once; the conversion needs the codec's sample format and m_frameSamples.
            setUpEncoder();
            createFile();
            setUpContainer();
            setUpConversion();
        } catch (...) {
            // Read before release(), which resets m_fd to -1. The flag keeps a failed creation
            // from deleting a file this writer did not make. The cleanup has to happen here
            // because C++ runs no destructor for an object whose constructor throws.
            const bool created = m_fd >= 0;
            release();
            // A failed creation leaves nothing behind.
            if (created)
                m_files.unlink(QFile::encodeName(m_path).constData());
            throw;
        }
    }

    // Without a finish() before it, no trailer is written and samples still in the FIFO or encoder
    // are dropped. The file stays on disk.
    ~FfmpegAudioFileWriter() override { release(); }

    void write(std::span<const float> samples) override {
        ensureUsable();
        const int channels = m_spec.channels;
        // A frame is one sample per channel, so 960 stereo floats are 480 frames. The division
        // rounds down, so callers hand in whole frames.
        const int frames = static_cast<int>(samples.size() / static_cast<size_t>(channels));
        if (frames <= 0)
            return;
        guard([&] {
            // Interleaved input is a single plane, so the address of this one pointer serves as
            // the plane array for swr_convert.
            const auto* in = reinterpret_cast<const uint8_t*>(samples.data());
            convertIntoFifo(&in, frames);
            // With m_frameSamples at 1024, three writes of 480 frames fill the FIFO to 480, 960
            // and 1440. The third encodes 1024 and leaves 416 for the next write.
            while (av_audio_fifo_size(m_fifo) >= m_frameSamples)
                encodeFromFifo(m_frameSamples);
            checkIo(u"write"_s);
        });
        // Reached only when guard did not throw, so a failed write adds nothing. The count
        // includes frames still waiting in the FIFO or the encoder.
        m_framesWritten += frames;
    }

    void finish() override {
        ensureUsable();
        guard([&] {
            // The stages are drained from front to back: converter, FIFO, encoder, muxer. Another
            // order would leave samples behind in an earlier stage.
            convertIntoFifo(nullptr, 0);
            if (const int rest = av_audio_fifo_size(m_fifo); rest > 0)
                encodeFromFifo(rest);
            // A null frame tells the encoder that the input has ended, and it then gives out the
            // packets it was holding back.
            sendFrame(nullptr);
            const int trailer = av_write_trailer(m_format);
            avio_flush(m_io);
            // Comes before the trailer check, so that the errno of a failed file call is reported
            // rather than the library's own code for it.
            checkIo(u"write"_s);
            if (trailer < 0)
                throw encoderError(u"trailer"_s, trailer);
            if (m_files.fsync(m_fd) != 0)
                throw fileError(u"fsync"_s, errno);
            // m_fd is cleared before the close, so release() cannot close the same number again if
            // this close fails.
            const int fd = std::exchange(m_fd, -1);
            if (m_files.close(fd) != 0)
                throw fileError(u"close"_s, errno);
        });
        m_finished = true;
    }

    qint64 framesWritten() const override { return m_framesWritten; }

private:
    static AudioFileWriteError fileError(const QString& step, int errorNumber) {
        return AudioFileWriteError(AudioFileWriteError::Kind::file,
                                   u"step=%1 errno=%2"_s.arg(step, errnoName(errorNumber)));
    }

    void ensureUsable() const {
        if (m_failed || m_finished)
            throw AudioFileWriteError(AudioFileWriteError::Kind::file,
                                      m_failed ? u"step=earlier_failure"_s : u"step=already_finished"_s);
    }

    // A failure leaves the encoder and container in no state to go on.
    template <typename F>
    void guard(F&& body) {
        try {
            body();
        } catch (...) {
            m_failed = true;
            throw;
        }
    }

    void setUpEncoder() {
        if (m_spec.channels < 1 || m_spec.channels > kLongestChannelCount || m_spec.sampleRate <= 0)
            throw AudioFileWriteError(AudioFileWriteError::Kind::encoder,
                                      u"unusable format rate=%1 channels=%2"_s.arg(m_spec.sampleRate)
                                          .arg(m_spec.channels));
        const bool aac = m_spec.format == AudioFileFormat::m4aAac;
        const AVCodecID codecId = aac ? AV_CODEC_ID_AAC
                                  : m_spec.format == AudioFileFormat::wavFloat32 ? AV_CODEC_ID_PCM_F32LE
                                                                                 : AV_CODEC_ID_PCM_S16LE;
        const AVCodec* codec = avcodec_find_encoder(codecId);
        if (!codec || !codec->sample_fmts)
            throw AudioFileWriteError(AudioFileWriteError::Kind::encoder, u"no encoder"_s);
        // A null list means the encoder names no restriction; otherwise 0 ends the list. The
        // converter runs at the same rate on both sides, so an unlisted rate is refused rather
        // than resampled.
        if (codec->supported_samplerates) {
            bool supported = false;
            for (const int* rate = codec->supported_samplerates; *rate != 0; ++rate)
                supported = supported || *rate == m_spec.sampleRate;
            if (!supported)
                throw AudioFileWriteError(AudioFileWriteError::Kind::encoder,
                                          u"sample rate %1 not supported by the encoder"_s.arg(m_spec.sampleRate));
        }
        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec)
            throw AudioFileWriteError(AudioFileWriteError::Kind::encoder, u"no encoder context"_s);
        m_codec->sample_rate = m_spec.sampleRate;
        // The encoder's first listed format is taken, and setUpConversion adapts the float input
        // to it.
        m_codec->sample_fmt = codec->sample_fmts[0];
        av_channel_layout_default(&m_codec->ch_layout, m_spec.channels);
        // One tick is one frame of samples, which lets m_nextPts count frames directly.
        m_codec->time_base = AVRational {1, m_spec.sampleRate};
        if (aac)
            m_codec->bit_rate = m_spec.bitRate;

        m_muxer = av_guess_format(aac ? "ipod" : "wav", nullptr, nullptr);
        if (!m_muxer)
            throw AudioFileWriteError(AudioFileWriteError::Kind::encoder, u"no container"_s);
        // Such containers keep the codec's setup data in their header instead of in the packets.
        // The encoder must know this when it is opened, which is why the muxer is looked up first.
        if (m_muxer->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int result = avcodec_open2(m_codec, codec, nullptr); result < 0)
            throw encoderError(u"encoder"_s, result);
        const bool anySize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || m_codec->frame_size <= 0;
        m_frameSamples = anySize ? kPcmFrameSamples : m_codec->frame_size;
        // True only for an encoder that needs full frames to the very end; encodeFromFifo then
        // fills the last one with silence.
        m_padLastFrame = !anySize && !(codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    }

    void createFile() {
        m_fd = PrivateTemporaryFolders::createExclusive(m_files, m_path);
        if (m_fd < 0)
            throw fileError(u"create"_s, errno);
    }

    void setUpContainer() {
        if (const int result = avformat_alloc_output_context2(&m_format, m_muxer, nullptr, nullptr); result < 0)
            throw encoderError(u"container"_s, result);
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
        if (!buffer)
            throw AudioFileWriteError(AudioFileWriteError::Kind::encoder, u"out of memory"_s);
        // From here the buffer belongs to m_io. The library may replace it with another, so
        // release() frees m_io->buffer and not this pointer.
        m_io = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, &FfmpegAudioFileWriter::writePacket,
                                  &FfmpegAudioFileWriter::seek);
        if (!m_io) {
            av_free(buffer);
            throw AudioFileWriteError(AudioFileWriteError::Kind::encoder, u"out of memory"_s);
        }
        m_io->seekable = AVIO_SEEKABLE_NORMAL;
        m_format->pb = m_io;
        // Marks the I/O context as the caller's, so the library leaves closing it to release().
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The M4A muxer warns unless the name ends in ".m4a"; the file name
        // alone tells it that without a folder that could show in its lines.
        m_format->url = av_strdup(QFile::encodeName(QFileInfo(m_path).fileName()).constData());

        m_stream = avformat_new_stream(m_format, nullptr);
        if (!m_stream)
            throw AudioFileWriteError(AudioFileWriteError::Kind::encoder, u"no stream"_s);
        // Only a suggestion: avformat_write_header may choose another time base, so sendFrame
        // rescales each packet.
        m_stream->time_base = m_codec->time_base;
        if (const int result = avcodec_parameters_from_context(m_stream->codecpar, m_codec); result < 0)
            throw encoderError(u"stream"_s, result);
        const int header = avformat_write_header(m_format, nullptr);
        // Pushes the header out of the I/O buffer now, so a failing write already shows during
        // creation, while the file can still be removed.
        avio_flush(m_io);
        checkIo(u"write"_s);
        if (header < 0)
            throw encoderError(u"header"_s, header);
    }

    void setUpConversion() {
        AVChannelLayout input {};
        av_channel_layout_default(&input, m_spec.channels);
        // Rate and channel layout are equal on both sides, so only the sample format changes,
        // including from interleaved to planar where the encoder wants that.
        const int result = swr_alloc_set_opts2(&m_swr, &m_codec->ch_layout, m_codec->sample_fmt, m_spec.sampleRate,
                                               &input, AV_SAMPLE_FMT_FLT, m_spec.sampleRate, 0, nullptr);
        av_channel_layout_uninit(&input);
        if (result < 0 || !m_swr)
            throw encoderError(u"converter"_s, result);
        if (const int init = swr_init(m_swr); init < 0)
            throw encoderError(u"converter"_s, init);
        // Room for four frames to start with; av_audio_fifo_write enlarges the FIFO when a larger
        // block arrives.
        m_fifo = av_audio_fifo_alloc(m_codec->sample_fmt, m_spec.channels, m_frameSamples * 4);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_fifo || !m_frame || !m_packet)
            throw AudioFileWriteError(AudioFileWriteError::Kind::encoder, u"out of memory"_s);
    }

    // `frames` 0 with no input drains the converter.
    void convertIntoFifo(const uint8_t** in, int frames) {
        // An upper bound for what the converter can give out, including samples it still holds.
        // When draining finds nothing held, there is no work left.
        const int capacity = swr_get_out_samples(m_swr, frames);
        if (capacity <= 0)
            return;
        // The buffer is kept between calls and only grows. freeConverted also resets the capacity,
        // so a failed allocation does not leave a stale size behind.
        if (capacity > m_convertedCapacity) {
            freeConverted();
            if (const int result = av_samples_alloc_array_and_samples(&m_converted, nullptr, m_spec.channels,
                                                                      capacity, m_codec->sample_fmt, 0);
                result < 0)
                throw encoderError(u"converter"_s, result);
            m_convertedCapacity = capacity;
        }
        const int produced = swr_convert(m_swr, m_converted, capacity, in, frames);
        if (produced < 0)
            throw encoderError(u"converter"_s, produced);
        if (produced > 0 && av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(m_converted), produced) < produced)
            throw AudioFileWriteError(AudioFileWriteError::Kind::encoder, u"out of memory"_s);
    }

    void encodeFromFifo(int samples) {
        // With 300 samples left and m_frameSamples at 1024, a padding encoder gets a frame of 1024
        // whose last 724 samples are silence. Other encoders get a frame of 300.
        const int frameSamples = m_padLastFrame ? m_frameSamples : samples;
        // The encoder may still hold a reference to the previous frame's data, so this one is
        // dropped and new buffers are allocated instead of writing over the old ones.
        av_frame_unref(m_frame);
        m_frame->nb_samples = frameSamples;
        m_frame->format = m_codec->sample_fmt;
        m_frame->sample_rate = m_codec->sample_rate;
        if (const int result = av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout); result < 0)
            throw encoderError(u"frame"_s, result);
        if (const int result = av_frame_get_buffer(m_frame, 0); result < 0)
            throw encoderError(u"frame"_s, result);
        if (frameSamples > samples)
            av_samples_set_silence(m_frame->data, samples, frameSamples - samples, m_spec.channels,
                                   m_codec->sample_fmt);
        if (av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_frame->data), samples) < samples)
            throw AudioFileWriteError(AudioFileWriteError::Kind::encoder, u"fifo underrun"_s);
        m_frame->pts = m_nextPts;
        // Advances by the real samples only, so padding does not count.
        m_nextPts += samples;
        sendFrame(m_frame);
    }

    void sendFrame(const AVFrame* frame) {
        int result = avcodec_send_frame(m_codec, frame);
        if (result < 0)
            throw encoderError(u"encode"_s, result);
        // One frame may yield no packet or several. Taking all of them here leaves the encoder
        // ready to accept the next frame.
        for (;;) {
            result = avcodec_receive_packet(m_codec, m_packet);
            // EAGAIN means the encoder wants more input, and EOF that it is empty after the null
            // frame. Both are normal ends of the loop.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            if (result < 0)
                throw encoderError(u"encode"_s, result);
            av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            // Takes over the packet's data and leaves m_packet blank, so the same packet object
            // serves the next round.
            result = av_interleaved_write_frame(m_format, m_packet);
            checkIo(u"write"_s);
            if (result < 0)
                throw encoderError(u"mux"_s, result);
        }
    }

    void checkIo(const QString& step) const {
        // The step recorded by the callback is more exact than the caller's: a failed seek during
        // a write is reported as seek.
        if (m_ioErrno != 0)
            throw fileError(m_ioStep.isEmpty() ? step : m_ioStep, m_ioErrno);
    }

    // The container's output, through FileOps; errors are kept for checkIo.
    static int writePacket(void* opaque, uint8_t* data, int size) {
        auto* self = static_cast<FfmpegAudioFileWriter*>(opaque);
        // The first error sticks. Later output is refused, so nothing is written after a gap.
        if (self->m_ioErrno != 0)
            return AVERROR(self->m_ioErrno);
        int written = 0;
        while (written < size) {
            const ssize_t n = self->m_files.write(self->m_fd, data + written, static_cast<size_t>(size - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write that takes nothing sets no errno, so EIO stands in for it; otherwise the
                // loop would never end.
                self->m_ioErrno = n < 0 ? errno : EIO;
                self->m_ioStep = u"write"_s;
                return AVERROR(self->m_ioErrno);
            }
            written += static_cast<int>(n);
        }
        return size;
    }

    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<FfmpegAudioFileWriter*>(opaque);
        // A question about the file's size, not a move: the position stays, and a failure goes
        // back to the library without being kept for checkIo.
        if (whence & AVSEEK_SIZE) {
            struct stat info {};
            if (::fstat(self->m_fd, &info) != 0)
                return AVERROR(errno);
            return info.st_size;
        }
        // AVSEEK_FORCE is a flag of FFmpeg's own and must be masked out, since lseek knows only
        // the plain whence values.
        const off_t position = ::lseek(self->m_fd, offset, whence & ~AVSEEK_FORCE);
        if (position < 0) {
            self->m_ioErrno = errno;
            self->m_ioStep = u"seek"_s;
            return AVERROR(self->m_ioErrno);
        }
        return position;
    }

    void freeConverted() {
        if (m_converted) {
            // The first pointer owns the sample block shared by all planes, so it is freed before
            // the array of pointers.
            av_freep(&m_converted[0]);
            av_freep(&m_converted);
        }
        m_convertedCapacity = 0;
    }

    // Works on a half-built writer and may run twice: each resource is skipped when null and reset
    // once freed. m_stream belongs to m_format and goes with it. A close error is ignored here;
    // only finish() reports one.
    void release() {
        freeConverted();
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        if (m_fifo) {
            av_audio_fifo_free(m_fifo);
            m_fifo = nullptr;
        }
        swr_free(&m_swr);
        if (m_format) {
            m_format->pb = nullptr;
            avformat_free_context(m_format);
            m_format = nullptr;
        }
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
        avcodec_free_context(&m_codec);
        if (m_fd >= 0)
            m_files.close(std::exchange(m_fd, -1));
    }

    // Held by reference, so the FileOps must outlive the writer.
    FileOps& m_files;
    const QString m_path;
    const AudioFileSpec m_spec;
    int m_fd = -1;
    // Zero while no callback has failed; once set, it is never cleared.
    int m_ioErrno = 0;
    QString m_ioStep;
    const AVOutputFormat* m_muxer = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    AVStream* m_stream = nullptr;
    SwrContext* m_swr = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    uint8_t** m_converted = nullptr;
    int m_convertedCapacity = 0;
    int m_frameSamples = kPcmFrameSamples;
    bool m_padLastFrame = false;
    int64_t m_nextPts = 0;
    qint64 m_framesWritten = 0;
    bool m_failed = false;
    bool m_finished = false;
};

} // namespace

// The kind selects both the error's identifier and the first word of the detail, giving for
// example "file step=fsync errno=EIO".
AudioFileWriteError::AudioFileWriteError(Kind kind, const QString& detail)
    : Error(kind == Kind::file ? u"audio_file_write_failed"_s : u"audio_file_encoder_failed"_s, QString(),
            (kind == Kind::file ? u"file "_s : u"encoder "_s) + detail),
      m_kind(kind) {}

FfmpegAudioFileWriters::FfmpegAudioFileWriters(FileOps& files) : m_files(files) {}

// All set-up happens in the constructor, so a returned writer already has its file open and its
// header written. It keeps using m_files, which must live as long as it does.
std::unique_ptr<AudioFileWriter> FfmpegAudioFileWriters::create(const QString& path, const AudioFileSpec& spec) {
    return std::make_unique<FfmpegAudioFileWriter>(m_files, path, spec);
}
