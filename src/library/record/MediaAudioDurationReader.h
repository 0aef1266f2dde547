#pragma once

#include "library/record/AudioDurationReader.h"

class MediaDecoder;

// Durations through the media decoders, read on the thread pool: the
// container's duration from the asset reader (any container), the frame count
// and rate from the audio-file reader. There is no audio player yet, so the
// player's duration is never available.
class MediaAudioDurationReader final : public AudioDurationReader {
public:
    explicit MediaAudioDurationReader(MediaDecoder& decoder);

    QCoro::Task<double> containerDuration(QString path) override;
    QCoro::Task<AudioFileLength> audioFileLength(QString path) override;
    QCoro::Task<double> playerDuration(QString path) override;

private:
    MediaDecoder& m_decoder;
};
