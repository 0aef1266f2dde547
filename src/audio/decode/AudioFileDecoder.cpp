/*
 * Decodes a media file into mono float samples at the target rate, through either of two readers,
 * and probes durations without decoding. Both decode paths open the file, reject unusable or
 * overlong durations before allocating, configure a conversion only when the format needs one,
 * then append chunks until the end. They differ in their checks: the audio-file path relies on the
 * declared frame count and leaves completeness to its caller, while the asset path compares the
 * decoded length with the container's duration. The coroutine versions run the blocking ones on a
 * thread pool and use this object there, so it must outlive them.
 */
#include "audio/decode/AudioFileDecoder.h"

#include "audio/decode/AudioDecodeError.h"
#include "core/FileOps.h"
#include "core/PosixError.h"
#include "core/ThreadPoolTask.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using namespace audiodecode;

namespace {

// Source frames per read: 30 s at 16 kHz, 10 s at 48 kHz, so the
// intermediate buffers stay small whatever the file's length.
constexpr qint64 kReadStepFrames = 480'000;

// Guards the casts to size_t, which are undefined for values out of range. NaN fails both
// comparisons. A refused count only skips the reservation, and the vector then grows as samples
// arrive.
bool isReservable(double count) {
    return count > 0 && count < 4.611686018427387904e18; // 2^62
}

// Run before opening, so a missing or unreachable file is reported with its errno and path, not as
// a media error that could be taken for an unsupported format.
void statOrThrow(FileOps& files, const QString& path) {
    struct stat info {};
    if (files.stat(QFile::encodeName(path).constData(), &info) != 0)
        throw PosixError(errno, u"stat", path);
}

bool isPositiveFiniteSeconds(double value) {
    return std::isfinite(value) && value > 0;
}

void append(std::vector<float>& out, std::span<const float> samples) {
    out.insert(out.end(), samples.begin(), samples.end());
}

} // namespace

namespace audiodecode {

// An empty result means the source already has the target rate and one channel, and callers then
// leave the reader unconfigured. Mono at another rate still needs conversion and takes the average
// branch with stereo. Above two channels the readers differ: six channels give firstChannel for an
// audio file and standardDownmix for an asset.
std::optional<MonoMix> converterMix(const MediaAudioFormat& format, Reader reader) {
    if (format.sampleRate == kTargetSampleRate && format.channels == 1)
        return std::nullopt;
    if (format.channels <= 2)
        return MonoMix::average;
    return reader == Reader::audioFile ? MonoMix::firstChannel : MonoMix::standardDownmix;
}

// Allows half a percent of the length, held between 2 and 5 seconds: 60 s allows 2, 600 s allows
// 3, and an hour allows 5 where the percentage alone would give 18.
double decodeCompletenessTolerance(double expectedSeconds) {
    return std::clamp(expectedSeconds * 0.005, 2.0, 5.0);
}

// Only a shortfall counts. With 600 s expected, 597 s decoded is complete, and decoding more than
// expected also passes.
bool isDecodeComplete(double expectedSeconds, double decodedSeconds) {
    return expectedSeconds <= decodedSeconds + decodeCompletenessTolerance(expectedSeconds);
}

} // namespace audiodecode

AudioFileDecoder::AudioFileDecoder(MediaDecoder& media, FileOps& files) : m_media(media), m_files(files) {}

std::vector<float> AudioFileDecoder::decodeAudioFile(const QString& path) {
    statOrThrow(m_files, path);
    const QString extension = QFileInfo(path).suffix().toLower();
    std::unique_ptr<MediaAudioReader> reader;
    try {
        reader = m_media.openAudioFile(path);
    } catch (const MediaError&) {
        // The extension is consulted only after opening has failed, so a file of these types that
        // the reader can open is decoded normally. Other failures are rethrown unchanged.
        static const QStringList kUnsupported{u"flac"_s, u"ogg"_s, u"opus"_s, u"wma"_s, u"webm"_s};
        if (kUnsupported.contains(extension))
            throw AudioDecodeError::unsupportedFormat(extension);
        throw;
    }
    const MediaAudioFormat format = reader->format();
    const double duration = format.sampleRate > 0 ? static_cast<double>(format.frameCount) / format.sampleRate : 0;
    // A rate of zero or less gave a zero duration above, so it ends here too; the negated
    // comparison also catches NaN.
    if (format.frameCount < 1 || !(duration > 0))
        throw AudioDecodeError(AudioDecodeError::Code::emptyOrInvalid);
    if (duration > kMaximumDecodeSeconds)
        throw AudioDecodeError::tooLong(duration);

    std::vector<float> out;
    // Five percent of headroom avoids a late reallocation if the resampler yields slightly more
    // than computed. At 16 kHz, 10 s reserves 168,000 samples.
    const double reservation = duration * kTargetSampleRate * 1.05;
    if (isReservable(reservation))
        out.reserve(static_cast<size_t>(reservation));

    if (const std::optional<MonoMix> mix = converterMix(format, Reader::audioFile)) {
        try {
            reader->configureOutput(*mix);
        } catch (const MediaError& error) {
            throw AudioDecodeError::converterUnavailable(format.sampleRate, format.channels, error.reason());
        }
    }
    // A converter failure ends the decode with the converter's error: leaving
    // the chunk out would shift every later timestamp, and the caller's
    // fallback checks completeness.
    reader->readToEnd(kReadStepFrames, [&out](std::span<const float> samples) { append(out, samples); });
    return out;
}

std::vector<float> AudioFileDecoder::decodeAudioFileWithAssetReaderBlocking(const QString& path) {
    std::unique_ptr<MediaAudioReader> reader;
    try {
        reader = m_media.openAsset(path);
    } catch (const MediaError& error) {
        // Only the lack of an audio stream gets a decoder error of its own; every other opening
        // failure keeps its MediaError.
        if (error.kind() == MediaError::Kind::noAudioStream)
            throw AudioDecodeError(AudioDecodeError::Code::noAudioTrack);
        throw;
    }
    // This duration sets the limit check, the reservation and the completeness test, so it has to
    // be finite and positive before any of them.
    const double seconds = reader->containerDuration();
    if (!isPositiveFiniteSeconds(seconds))
        throw NormalizedAudioSourceError::invalidDuration();
    if (seconds > kMaximumDecodeSeconds)
        throw AudioDecodeError::tooLong(std::nullopt);

    if (const std::optional<MonoMix> mix = converterMix(reader->format(), Reader::asset)) {
        try {
            reader->configureOutput(*mix);
        } catch (const MediaError&) {
            throw AudioDecodeError(AudioDecodeError::Code::cannotAddTrackOutput);
        }
    }
    std::vector<float> out;
    const double reservation = std::ceil(seconds * kTargetSampleRate);
    if (isReservable(reservation))
        out.reserve(static_cast<size_t>(reservation));
    try {
        reader->readToEnd(kReadStepFrames, [&out](std::span<const float> samples) { append(out, samples); });
    } catch (const MediaError& error) {
        // Samples gathered before the failure are discarded with the vector; the caller gets the
        // error and no partial result.
        throw AudioDecodeError::readerFailed(AudioDecodeError::Code::readingStoppedEarly, error.reason());
    }
    // The output is mono, so samples divided by the rate give seconds. This catches a reader that
    // ends early without an error: 595 s from a 600 s container misses the 3 s tolerance and
    // throws.
    const double decoded = static_cast<double>(out.size()) / kTargetSampleRate;
    if (!isDecodeComplete(seconds, decoded))
        throw NormalizedAudioSourceError::incompleteDecode(seconds, decoded);
    return out;
}

// Takes the path by value because a coroutine can outlive its caller's arguments.
QCoro::Task<std::vector<float>> AudioFileDecoder::decodeAudioFileWithAssetReader(QString path) {
    // Named first: GCC 12 destroys a capturing lambda inside a co_await expression twice.
    auto job = [this, path] { return decodeAudioFileWithAssetReaderBlocking(path); };
    co_return co_await runOnThreadPool(std::move(job));
}

// The asset probe runs only if the audio-file probe throws a MediaError. A file that opens there
// with an unusable rate or length gives no duration at once, without the second attempt.
std::optional<double> AudioFileDecoder::probeAudioDurationBlocking(const QString& path) {
    try {
        const MediaAudioFormat format = m_media.probeAudioFile(path).format;
        if (!(format.sampleRate > 0))
            return std::nullopt;
        const double seconds = static_cast<double>(format.frameCount) / format.sampleRate;
        return isPositiveFiniteSeconds(seconds) ? std::optional(seconds) : std::nullopt;
    } catch (const MediaError&) {
    }
    try {
        const double seconds = m_media.probeAsset(path).containerDuration;
        return isPositiveFiniteSeconds(seconds) ? std::optional(seconds) : std::nullopt;
    } catch (const MediaError&) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<double>> AudioFileDecoder::probeAudioDuration(QString path) {
    // A named local for the same reason as in decodeAudioFileWithAssetReader().
    auto job = [this, path] { return probeAudioDurationBlocking(path); };
    co_return co_await runOnThreadPool(std::move(job));
}
