#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <limits>
#include <stop_token>

class AudioFileWriters;

// What a media file's container says about its streams.
struct VideoStreamFacts {
    // Attached pictures (cover art) are no video track.
    int videoTrackCount = 0;
    int audioTrackCount = 0;
    // Seconds; NaN when the container and its streams declare none.
    double duration = std::numeric_limits<double>::quiet_NaN();
    // The first video track's coded size; 0 without a video track.
    int naturalWidth = 0;
    int naturalHeight = 0;
    // The first video track's display matrix (a, b, c, d, mapping a point
    // (x, y) of a decoded frame, y downwards, to (a·x + c·y, b·x + d·y)):
    // what turns its frames upright. The identity when it has none.
    std::array<double, 4> displayTransform{1.0, 0.0, 0.0, 1.0};

    bool operator==(const VideoStreamFacts&) const = default;
};

// A failure of the media libraries while reading a video. The code is
// FFmpeg's own (an AVERROR, negative); the description is its text, which
// holds no path.
class VideoMediaError final : public Error {
public:
    enum class Kind {
        // No demuxer recognised the file, or its header is invalid data.
        unrecognisedFormat,
        // Any other failure of opening, demuxing or decoding.
        failed,
        // The stop token asked the work to end.
        cancelled,
        // The bytes are of a known format, but the file is broken or cut
        // short: its header or index is missing, or its last packet ends
        // with the file.
        damaged,
    };

    VideoMediaError(Kind kind, int ffmpegCode, QString description);

    Kind kind() const noexcept { return m_kind; }
    int ffmpegCode() const noexcept { return m_ffmpegCode; }
    const QString& description() const noexcept { return m_description; }

    QString errorDomain() const override;
    qint64 domainCode() const override { return m_ffmpegCode; }

private:
    Kind m_kind;
    int m_ffmpegCode;
    QString m_description;
};

// Video files read by the media libraries: the facts of their streams, a
// still frame, and the re-encoding of their first audio track. Each call
// opens the file on its own; safe to use from several threads at once. The
// stop tokens are checked between packets and inside the libraries' blocking
// reads, so a stop ends a call with VideoMediaError (cancelled) promptly.
// The video's path is its bytes, handed to the libraries as they are, so a
// name that is no UTF-8 opens too.
class VideoMedia {
public:
    virtual ~VideoMedia() = default;

    // Throws VideoMediaError.
    virtual VideoStreamFacts probe(const QByteArray& path, std::stop_token stop) = 0;
    // The frame of the first video track shown at `seconds`: decoded from the
    // key frame before it forward to it, turned upright by the track's
    // display matrix and fitted, aspect kept, within `bound` (never
    // enlarged). Throws VideoMediaError.
    virtual QImage uprightFrame(const QByteArray& path, double seconds, QSize bound) = 0;
    // Re-encodes the first audio track, all its channels at its own rate, as
    // AAC into a new M4A file at `outputPath` made by `writers`. Throws
    // VideoMediaError, or the writers' AudioFileWriteError; a failed call
    // may leave a part of the file behind for the caller to remove.
    virtual void exportAudio(const QByteArray& path, const QString& outputPath, AudioFileWriters& writers,
                             std::stop_token stop) = 0;
};
