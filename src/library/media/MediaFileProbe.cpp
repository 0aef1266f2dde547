/*
 * Asks the native WAV reader for a length first and the media decoder only when that reader gives
 * none. `length` turns a MediaError into no length, while `inspect` sorts such errors: one about
 * the content is kept for the caller, and one about a video stream leads to a second look by the
 * asset reader.
 */
#include "library/media/MediaFileProbe.h"

#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/media/MediaDecoder.h"

#include <cmath>

MediaFileProbe::MediaFileProbe(MediaDecoder& decoder) : m_decoder(decoder) {}

namespace {

std::optional<AudioFileLength> lengthOf(const MediaFileFacts& facts) {
    const MediaAudioFormat& format = facts.format;
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(format.sampleRate > 0) || !std::isfinite(format.sampleRate))
        return std::nullopt;
    qint64 frames = format.frameCount;
    // Streams that declare no length still carry the container's.
    if (frames <= 0) {
        const double seconds = facts.containerDuration;
        // 2.5 seconds at 48000 Hz become 120000 frames. Without a usable duration the count stays
        // at zero or below, so callers must still check it.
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
        return lengthOf(m_decoder.probeAudioFile(path));
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

AudioFileInspection MediaFileProbe::inspect(const QString& path) const {
    AudioFileInspection inspection;
    if ((inspection.length = m_wav.length(path)))
        return inspection;
    try {
        const MediaFileFacts facts = m_decoder.probeAudioFile(path);
        inspection.length = lengthOf(facts);
        inspection.declaredSecondsOfCutFile = facts.declaredSecondsOfCutFile;
        return inspection;
    } catch (const MediaError& error) {
        if (error.content() != MediaError::Content::unknown) {
            inspection.unreadable = std::current_exception();
            return inspection;
        }
        // Only a refused video stream is worth a second reading; after other errors of unknown
        // content the result stays empty.
        if (error.kind() != MediaError::Kind::videoStream)
            return inspection;
    }
    try {
        // The length stays empty even when this succeeds: such a file may report a cut, but it
        // still does not open as audio.
        inspection.declaredSecondsOfCutFile = m_decoder.probeAsset(path).declaredSecondsOfCutFile;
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
