#include "library/media/MediaFileProbe.h"

#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/media/MediaDecoder.h"

#include <cmath>

MediaFileProbe::MediaFileProbe(MediaDecoder& decoder) : m_decoder(decoder) {}

std::optional<AudioFileLength> MediaFileProbe::length(const QString& path) const {
    if (std::optional<AudioFileLength> wav = m_wav.length(path))
        return wav;
    try {
        const std::unique_ptr<MediaAudioReader> reader = m_decoder.openAudioFile(path);
        const MediaAudioFormat format = reader->format();
        if (!(format.sampleRate > 0) || !std::isfinite(format.sampleRate))
            return std::nullopt;
        qint64 frames = format.frameCount;
        // Streams that declare no length still carry the container's.
        if (frames <= 0) {
            const double seconds = reader->containerDuration();
            if (std::isfinite(seconds) && seconds > 0)
                frames = std::llround(seconds * format.sampleRate);
        }
        return AudioFileLength{frames, format.sampleRate};
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

const MediaFileProbe& MediaFileProbe::shared() {
    static const MediaFileProbe probe(FfmpegMediaDecoder::shared());
    return probe;
}
