#pragma once

#include "platform/media/MediaDecoder.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class FileOps;

// Turns an audio or video file into 16 kHz mono 32-bit float samples in
// memory. Two decoders: decodeAudioFile reads audio-only files with the
// audio-file reader; decodeAudioFileWithAssetReader reads the first audio
// stream of any container, video included, and checks that it got all of
// it. Callers fall back from the first to the second. No state of its own:
// calls may run in parallel.
class AudioFileDecoder {
public:
    AudioFileDecoder(MediaDecoder& media, FileOps& files);

    // Blocks for the whole decode: call it off the GUI thread.
    std::vector<float> decodeAudioFile(const QString& path);
    std::vector<float> decodeAudioFileWithAssetReaderBlocking(const QString& path);
    // The asset reader on the thread pool.
    QCoro::Task<std::vector<float>> decodeAudioFileWithAssetReader(QString path);
    // The length in seconds, or nothing when it cannot be measured. Never throws.
    QCoro::Task<std::optional<double>> probeAudioDuration(QString path);
    std::optional<double> probeAudioDurationBlocking(const QString& path);

private:
    MediaDecoder& m_media;
    FileOps& m_files;
};

// What the normaliser shares with the decoders.
namespace audiodecode {

inline constexpr int kTargetSampleRate = MediaAudioReader::kOutputSampleRate;
// The longest source the in-memory decoders accept (6 hours, inclusive).
inline constexpr double kMaximumDecodeSeconds = 21'600.0;

// Which readers: the audio-file reader, or the asset reader.
enum class Reader { audioFile, asset };

// The channel rule: nothing when the source is 16 kHz mono (no converter);
// otherwise two channels are mixed evenly, and three or more become channel
// 0 for the audio-file reader and FFmpeg's standard downmix for the asset
// reader, which mixes every channel.
std::optional<MonoMix> converterMix(const MediaAudioFormat& format, Reader reader);

// 0.5 % of the expected duration, at least 2 s and at most 5 s.
double decodeCompletenessTolerance(double expectedSeconds);
bool isDecodeComplete(double expectedSeconds, double decodedSeconds);

} // namespace audiodecode
