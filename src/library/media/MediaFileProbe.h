#pragma once

#include "library/media/AudioFileProbe.h"
#include "library/media/WavFileProbe.h"

class MediaDecoder;

// The probe of recorded and imported tracks: WAV files by the native reader,
// which measures what a killed recorder left by its data bytes, and every
// other file (or a WAV the native reader cannot read) through the media
// decoders' audio-file reader. A container with a video stream does not open
// as audio.
class MediaFileProbe final : public AudioFileProbe {
public:
    explicit MediaFileProbe(MediaDecoder& decoder);

    std::optional<AudioFileLength> length(const QString& path) const override;
    // A file with a video stream is looked at by the asset reader too, for
    // its index and whether its audio can be read at all.
    AudioFileInspection inspect(const QString& path) const override;

    // Over FFmpeg; one per process.
    static const MediaFileProbe& shared();

private:
    WavFileProbe m_wav;
    MediaDecoder& m_decoder;
};
