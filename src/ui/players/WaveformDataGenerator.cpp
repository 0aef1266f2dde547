#include "ui/players/WaveformDataGenerator.h"

#include "core/Log.h"
#include "core/ThreadPoolTask.h"
#include "platform/media/MediaDecoder.h"
#include "ui/players/WaveformCache.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Longer files are sampled in windows instead of read whole, so that the
// cost does not grow with the length.
constexpr double kLongestWholeReadSeconds = 1800;
constexpr qint64 kSparseWindowFrames = 2048;
constexpr qint64 kSparseAveragedFrames = 1024;
constexpr qint64 kWholeReadChunkFrames = 65536;

// The sum of |sample| over `count` interleaved samples. Four sums side by
// side, so that the additions do not wait for each other.
double magnitudeSum(const float* samples, qint64 count) {
    double lanes[4] = {0, 0, 0, 0};
    qint64 i = 0;
    for (; i + 4 <= count; i += 4) {
        lanes[0] += std::fabs(samples[i]);
        lanes[1] += std::fabs(samples[i + 1]);
        lanes[2] += std::fabs(samples[i + 2]);
        lanes[3] += std::fabs(samples[i + 3]);
    }
    for (; i < count; ++i)
        lanes[0] += std::fabs(samples[i]);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

// The mean over `frames` frames of a frame's level, the sum of its channels'
// magnitudes over the channel count.
float meanLevel(double magnitudes, int channels, qint64 frames) {
    return static_cast<float>(magnitudes / channels / static_cast<double>(frames));
}

QVector<float> normalizedBars(QVector<float> samples) {
    if (samples.isEmpty())
        return samples;
    const float loudest = *std::max_element(samples.cbegin(), samples.cend());
    if (!(loudest > 0))
        return samples;
    for (float& value : samples)
        value = std::min(value / loudest, 1.0f);
    return samples;
}

qint64 framesIn(const MediaAudioReader::Block& block, int channels) {
    return static_cast<qint64>(block.samples.size()) / channels;
}

// One window of at most 2048 frames at each bar's start, of which the first
// 1024 are averaged. A window that cannot be read is a silent bar, so the
// count always comes out whole.
QVector<float> sampleSparsely(MediaAudioReader& reader, qint64 length, int channels, int count) {
    const qint64 step = length / count;
    QVector<float> bars;
    bars.reserve(count);
    for (int bar = 0; bar < count; ++bar) {
        float level = 0;
        try {
            reader.seek(bar * step);
            const MediaAudioReader::Block block = reader.read(kSparseWindowFrames);
            const qint64 frames = std::min(framesIn(block, channels), kSparseAveragedFrames);
            if (frames > 0)
                level = meanLevel(magnitudeSum(block.samples.data(), frames * channels), channels, frames);
        } catch (const MediaError&) {
        }
        bars.append(level);
    }
    return normalizedBars(std::move(bars));
}

// Every frame once, in chunks, until `count` bars are full. Frames per bar is
// a whole quotient, so the last (length mod count) frames of a long enough
// file are never read; a file shorter than `count` frames gives a bar per
// frame. A chunk that cannot be read ends the reading with the bars so far.
QVector<float> sampleAllFrames(MediaAudioReader& reader, qint64 length, int channels, int count) {
    const qint64 framesPerBar = std::max<qint64>(length / count, 1);
    const qint64 chunkFrames = std::min(length, kWholeReadChunkFrames);
    QVector<float> bars;
    bars.reserve(count);
    double sum = 0;
    qint64 framesInBar = 0;
    qint64 position = 0;
    while (position < length && bars.size() < count) {
        MediaAudioReader::Block block;
        try {
            block = reader.read(chunkFrames);
        } catch (const MediaError&) {
            break;
        }
        const qint64 frames = framesIn(block, channels);
        if (block.sourceFrames == 0 || frames == 0)
            break;
        const float* next = block.samples.data();
        for (qint64 left = frames; left > 0 && bars.size() < count;) {
            const qint64 taken = std::min(left, framesPerBar - framesInBar);
            sum += magnitudeSum(next, taken * channels);
            next += taken * channels;
            left -= taken;
            framesInBar += taken;
            if (framesInBar == framesPerBar) {
                bars.append(meanLevel(sum, channels, framesInBar));
                sum = 0;
                framesInBar = 0;
            }
        }
        position += frames;
    }
    if (framesInBar > 0 && bars.size() < count)
        bars.append(meanLevel(sum, channels, framesInBar));
    return normalizedBars(std::move(bars));
}

qint64 lengthInFrames(const MediaAudioReader& reader) {
    const MediaAudioFormat format = reader.format();
    if (format.frameCount > 0)
        return format.frameCount;
    // Some streams declare no length of their own (raw ADTS AAC, some Ogg
    // files) while their container knows its duration: that, at the
    // stream's rate, stands in.
    const double seconds = reader.containerDuration();
    if (!std::isfinite(seconds) || seconds <= 0 || format.sampleRate <= 0)
        return 0;
    return std::llround(seconds * format.sampleRate);
}

// A double as its shortest text that reads back to the same value, always
// with a decimal point: "12.5", "1700000000.0".
QString shortestDecimalText(double value) {
    // Wide enough for any double in fixed notation.
    char text[400];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (written.ec != std::errc())
        return QString::number(value, 'g', 17);
    QString result = QString::fromLatin1(text, written.ptr - text);
    if (!result.contains(u'.'))
        result += u".0"_s;
    return result;
}

} // namespace

QCoro::Task<QVector<float>> WaveformDataGenerator::generateWaveformData(MediaDecoder& decoder, QString path,
                                                                         int samplesCount) {
    // Both samplers divide by the count, and a list of another count must
    // not be cached under the file's key.
    if (samplesCount < 1)
        co_return QVector<float>();
    const QString key = cacheKey(path);
    if (std::optional<QVector<float>> cached = WaveformCache::shared().get(key)) {
        logLine(u"WaveformDataGenerator: Using cached waveform data");
        co_return std::move(*cached);
    }
    // A named local: GCC 12 mishandles a lambda temporary inside a co_await
    // expression.
    auto job = [&decoder, path, key, samplesCount] {
        try {
            QVector<float> samples = extractWaveformData(decoder, path, samplesCount);
            WaveformCache::shared().set(key, samples);
            return samples;
        } catch (const MediaError& error) {
            // The decoder's reason names no path.
            logLine(u"WaveformDataGenerator: Error generating waveform data: "_s + error.reason());
            return QVector<float>();
        } catch (const std::exception& error) {
            // Out of memory and the like: the request still never fails.
            logLine(u"WaveformDataGenerator: Error generating waveform data: "_s + QString::fromUtf8(error.what()));
            return QVector<float>();
        }
    };
    co_return co_await runOnThreadPool(std::move(job));
}

QVector<float> WaveformDataGenerator::extractWaveformData(MediaDecoder& decoder, const QString& path,
                                                          int samplesCount) {
    const std::unique_ptr<MediaAudioReader> reader = decoder.openAsset(path);
    const MediaAudioFormat format = reader->format();
    const qint64 length = lengthInFrames(*reader);
    if (length < 1 || samplesCount < 1)
        return {};
    // The file's own rate and channels: nothing is resampled or mixed, so a
    // frame's level is taken from the samples as they are stored.
    reader->configureInterleavedOutput(static_cast<int>(std::lround(format.sampleRate)), format.channels);
    const double seconds = static_cast<double>(length) / format.sampleRate;
    if (seconds > kLongestWholeReadSeconds) {
        logLine(u"WaveformDataGenerator: Using sparse sampling for "_s + QString::number(seconds / 60, 'f', 1)
                + u" minute audio"_s);
        return sampleSparsely(*reader, length, format.channels, samplesCount);
    }
    return sampleAllFrames(*reader, length, format.channels, samplesCount);
}

QString WaveformDataGenerator::cacheKey(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return path;
    const double seconds =
        static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    return path + u'_' + shortestDecimalText(seconds);
}
