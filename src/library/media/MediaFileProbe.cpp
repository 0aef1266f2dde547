#include "library/media/MediaFileProbe.h"

#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/media/MediaDecoder.h"

#include <cmath>

MediaFileProbe::MediaFileProbe(MediaDecoder& decoder) : m_decoder(decoder) {}

namespace {

std::optional<AudioFileLength> lengthOf(const MediaAudioReader& reader) {
    const MediaAudioFormat format = reader.format();
    if (!(format.sampleRate > 0) || !std::isfinite(format.sampleRate))
        return std::nullopt;
    qint64 frames = format.frameCount;
    // Streams that declare no length still carry the container's.
    if (frames <= 0) {
        const double seconds = reader.containerDuration();
        if (std::isfinite(seconds) && seconds > 0)
            frames = std::llround(seconds * format.sampleRate);
    }
    return AudioFileLength{frames, format.sampleRate};
}

} // namespace

std::optional<AudioFileLength> MediaFileProbe::length(const QString& path) const {
    if (std::optional<AudioFileLength> wav = m_wav.length(path))
        return wav;
    try {
        return lengthOf(*m_decoder.openAudioFile(path));
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

AudioFileInspection MediaFileProbe::inspect(const QString& path) const {
    AudioFileInspection inspection;
    if ((inspection.length = m_wav.length(path)))
        return inspection;
    try {
        const std::unique_ptr<MediaAudioReader> reader = m_decoder.openAudioFile(path);
        inspection.length = lengthOf(*reader);
        inspection.declaredSecondsOfCutFile = reader->declaredSecondsOfCutFile();
        return inspection;
    } catch (const MediaError& error) {
        if (error.content() != MediaError::Content::unknown) {
            inspection.unreadable = std::current_exception();
            return inspection;
        }
        if (error.kind() != MediaError::Kind::videoStream)
            return inspection;
    }
    try {
        inspection.declaredSecondsOfCutFile = m_decoder.openAsset(path)->declaredSecondsOfCutFile();
    } catch (const MediaError& error) {
        if (error.content() != MediaError::Content::unknown)
            inspection.unreadable = std::current_exception();
    }
    return inspection;
}

const MediaFileProbe& MediaFileProbe::shared() {
    static const MediaFileProbe probe(FfmpegMediaDecoder::shared());
    return probe;
}
