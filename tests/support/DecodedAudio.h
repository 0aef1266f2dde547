#pragma once

#include "platform/media/FfmpegMediaDecoder.h"

#include <QString>

#include <memory>
#include <span>
#include <vector>

// A media file read back with the program's decoder as 16 kHz mono, with
// the format of its own stream.
struct DecodedAudio {
    MediaAudioFormat format;
    std::vector<float> samples;
    double seconds() const { return double(samples.size()) / MediaAudioReader::kOutputSampleRate; }
};

inline DecodedAudio decodeAt16k(const QString& path) {
    DecodedAudio decoded;
    const std::unique_ptr<MediaAudioReader> reader = FfmpegMediaDecoder::shared().openAudioFile(path);
    decoded.format = reader->format();
    reader->configureOutput(MonoMix::average);
    reader->readToEnd(4800, [&](std::span<const float> samples) {
        decoded.samples.insert(decoded.samples.end(), samples.begin(), samples.end());
    });
    return decoded;
}
