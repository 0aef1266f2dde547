#pragma once

#include "core/Error.h"

#include <QString>

#include <limits>
#include <memory>
#include <optional>
#include <span>

// How the converter makes one channel of several.
enum class MonoMix {
    // Every channel with the same weight.
    average,
    // Channel 0 alone; the others are dropped.
    firstChannel,
    // FFmpeg's standard downmix matrix for the stream's channel layout
    // (centre and fronts in full, surrounds lowered, LFE dropped).
    standardDownmix,
};

struct MediaAudioFormat {
    double sampleRate = 0;
    int channels = 0;
    // The length the stream declares, in frames at `sampleRate`: exact for
    // PCM, an estimate for compressed formats, 0 when it declares none.
    qint64 frameCount = 0;

    bool operator==(const MediaAudioFormat&) const = default;
};

// A failure of the media libraries. `reason` is their own text, which holds
// no path.
class MediaError final : public Error {
public:
    enum class Kind {
        // The file could not be opened or its streams not understood.
        open,
        // The audio-file reader refuses containers that hold a video stream.
        videoStream,
        noAudioStream,
        // The converter to 16 kHz mono could not be set up.
        converter,
        // Demuxing or decoding failed.
        read,
        // The converter failed on decoded audio.
        convert,
    };

    // What a failure to open says about the file's own bytes, so that a
    // caller can tell a file no reader here will ever read from a failure
    // of the moment.
    enum class Content {
        // Nothing: the failure may be the file system's (a read error, no
        // rights, no memory) and may pass.
        unknown,
        // No format known here matches the bytes, or the file holds no audio
        // stream, or none that a decoder here reads.
        unrecognised,
        // The bytes begin as a known format whose structure is broken or
        // cut short (an MP4 that lost its index at the end).
        damaged,
    };

    MediaError(Kind kind, QString reason, Content content = Content::unknown);

    Kind kind() const noexcept { return m_kind; }
    const QString& reason() const noexcept { return m_reason; }
    Content content() const noexcept { return m_content; }

private:
    Kind m_kind;
    QString m_reason;
    Content m_content;
};

// One audio stream of a media file, decoded and converted to 16 kHz mono
// 32-bit float samples as it is read. Used by one thread at a time.
class MediaAudioReader {
public:
    static constexpr int kOutputSampleRate = 16'000;

    struct Block {
        // Source frames this read consumed; 0 at the end of the stream.
        qint64 sourceFrames = 0;
        // The converted samples (interleaved frames after
        // configureInterleavedOutput), valid until the next call.
        std::span<const float> samples;
    };

    virtual ~MediaAudioReader() = default;

    virtual MediaAudioFormat format() const = 0;
    // The container's duration in seconds (the longest of its streams);
    // NaN when it declares none.
    virtual double containerDuration() const = 0;
    // When the file's data ends before the length its index declares (a
    // copy cut short, a download that stopped): that declared length in
    // seconds. format() and containerDuration() then give what the data
    // holds, which is what the reads deliver. None for a whole file, and
    // for formats without an index, whose length is all there is to go by.
    virtual std::optional<double> declaredSecondsOfCutFile() const { return std::nullopt; }

    // Sets up the conversion to 16 kHz mono; throws MediaError (converter).
    // Without it a read only turns samples into floats (channel 0 at the
    // source's rate), the form for a 16 kHz mono source.
    virtual void configureOutput(MonoMix mix) = 0;
    // Sets up the conversion to `sampleRate` with `channels` interleaved
    // channels: several made one by an even mix, one copied whole into each,
    // the same count kept as it is, other counts remixed by the standard
    // matrix. Throws MediaError (converter).
    virtual void configureInterleavedOutput(int sampleRate, int channels) {
        (void)sampleRate;
        (void)channels;
        throw MediaError(MediaError::Kind::converter, QStringLiteral("this reader cannot convert to that format"));
    }
    // Decodes about `maxSourceFrames` frames of the source (whole codec
    // frames, so up to one frame more) and converts them. Throws MediaError
    // (read, convert).
    virtual Block read(qint64 maxSourceFrames) = 0;
    // After the last read: what the converter still holds, in pieces, until
    // an empty span. Throws MediaError (convert).
    virtual std::span<const float> flush() = 0;
    // Moves to a source frame: decoding restarts at the key frame before it
    // (with a little lead, so the decoder's overlap is filled) and everything
    // before the frame is dropped, so the next read starts exactly there. The
    // converter starts afresh; what it held is discarded. Throws MediaError
    // (read) when the stream cannot seek.
    virtual void seek(qint64 sourceFrame) {
        (void)sourceFrame;
        throw MediaError(MediaError::Kind::read, QStringLiteral("this reader cannot seek"));
    }

    // Reads to the end of the stream in steps of about `stepFrames` source
    // frames, then flushes the converter, handing every piece to `sink` in order.
    template <typename Sink>
    void readToEnd(qint64 stepFrames, Sink&& sink) {
        for (Block block = read(stepFrames); block.sourceFrames != 0; block = read(stepFrames))
            sink(block.samples);
        for (std::span<const float> rest = flush(); !rest.empty(); rest = flush())
            sink(rest);
    }
};

// What opening a file tells without reading its audio.
struct MediaFileFacts {
    MediaAudioFormat format;
    double containerDuration = std::numeric_limits<double>::quiet_NaN();
    std::optional<double> declaredSecondsOfCutFile;

    bool operator==(const MediaFileFacts&) const = default;
};

// Opens media files for decoding. Safe to use from several threads, each
// with its own readers.
class MediaDecoder {
public:
    virtual ~MediaDecoder() = default;
    // The audio-file reader: audio-only containers (a cover picture is no
    // video). Throws MediaError (open, videoStream, noAudioStream).
    virtual std::unique_ptr<MediaAudioReader> openAudioFile(const QString& path) = 0;
    // The asset reader: any container, its first audio stream. Throws
    // MediaError (open, noAudioStream).
    virtual std::unique_ptr<MediaAudioReader> openAsset(const QString& path) = 0;

    // What the open of either reader finds, or what it throws, for callers
    // that only measure. A decoder may answer from an earlier probe of the
    // same file while the file is unchanged; these open it each time.
    virtual MediaFileFacts probeAudioFile(const QString& path) { return factsOf(*openAudioFile(path)); }
    virtual MediaFileFacts probeAsset(const QString& path) { return factsOf(*openAsset(path)); }

protected:
    static MediaFileFacts factsOf(const MediaAudioReader& reader) {
        return {reader.format(), reader.containerDuration(), reader.declaredSecondsOfCutFile()};
    }
};
