#pragma once

#include "library/media/AudioFileProbe.h"

// Reads RIFF/WAVE files natively: integer PCM of 16, 24 or 32 bits and
// 32-bit float, plain or in the extensible format. Frames are the data bytes
// present in the file divided by the block alignment.
class WavFileProbe final : public AudioFileProbe {
public:
    std::optional<AudioFileLength> length(const QString& path) const override;
};
