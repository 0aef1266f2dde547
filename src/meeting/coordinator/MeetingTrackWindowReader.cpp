/*
 * Cuts an audio track into windows of mono samples, reading and converting only the source frames
 * a window needs. `open` fills one shared State with the file, the output mix and the read
 * position, and both window calls end in `State::read`, which holds the mutex throughout. A window
 * that begins where the last one ended goes on without a seek; any other start costs one. Two free
 * functions decode a whole track instead, trying two decoders in turn, and the last function
 * judges coverage from lengths in seconds alone.
 */
#include "meeting/coordinator/MeetingTrackWindowReader.h"

#include "audio/decode/AudioFileDecoder.h"
#include "core/Error.h"
#include "core/Log.h"
#include "core/ThreadPoolTask.h"
#include "platform/media/MediaDecoder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

QString wholeSeconds(double seconds) {
    return QString::number(static_cast<qint64>(seconds));
}

QString errorText(const std::exception& error) {
    // An Error's log detail holds no path; the user text may.
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->logDetail();
    return QString::fromUtf8(error.what());
}

} // namespace

struct MeetingTrackWindowReader::State {
    std::mutex mutex;
    std::unique_ptr<MediaAudioReader> file;
    // The rate, `length` and `position` are all in frames of the source file, not in output
    // samples.
    double sampleRate = 0;
    qint64 length = 0;
    // Where the next read starts without a seek; -1 once a read went past
    // the window it was asked for.
    qint64 position = 0;
    bool converterReady = false;
    // When unset, the output is never configured and windows are sized at the source rate.
    std::optional<MonoMix> mix;

    std::optional<std::vector<float>> read(double start, double duration);
};

std::optional<std::vector<float>> MeetingTrackWindowReader::State::read(double start, double duration) {
    std::lock_guard lock(mutex);
    const double firstFrame = std::floor(start * sampleRate);
    // Negated so that a NaN start also ends here instead of reaching the integer cast.
    if (!(firstFrame < static_cast<double>(length)))
        return std::vector<float>{};
    const qint64 first = std::max<qint64>(static_cast<qint64>(firstFrame), 0);
    const double wanted = std::ceil(std::max(duration, 0.0) * sampleRate);
    // The minimum is taken as doubles, so a huge duration cannot overflow the cast. At 44,100 Hz,
    // a 30 s window from 60 s of a 70 s track wants 1,323,000 frames and gets the 441,000 left.
    const qint64 count = static_cast<qint64>(std::min(wanted, static_cast<double>(length - first)));
    if (count <= 0)
        return std::vector<float>{};

    // Done once, by the first read that has frames; a failure leaves the flag false, so the next
    // read tries again.
    if (!converterReady) {
        try {
            if (mix)
                file->configureOutput(*mix);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        converterReady = true;
    }

    std::vector<float> out;
    const double outputRate = mix ? kSampleRate : sampleRate;
    // The most samples the window may return: 441,000 frames at 44,100 Hz give 160,000 at 16 kHz.
    const size_t limit = static_cast<size_t>(std::ceil(static_cast<double>(count) / sampleRate * outputRate));
    try {
        if (position != first) {
            // Forgotten before the seek, so that after a throw the next read seeks again.
            position = -1;
            file->seek(first);
        }
        out.reserve(limit + 1024);
        qint64 consumed = 0;
        while (consumed < count) {
            const MediaAudioReader::Block block = file->read(count - consumed);
            // The file ended before its declared length: the window comes out short, not failed.
            if (block.sourceFrames == 0)
                break;
            consumed += block.sourceFrames;
            out.insert(out.end(), block.samples.begin(), block.samples.end());
        }
        for (std::span<const float> rest = file->flush(); !rest.empty() && out.size() < limit; rest = file->flush())
            out.insert(out.end(), rest.begin(), rest.end());
        // Only an exact read leaves a known position; after a longer or shorter one the next
        // window must seek.
        position = consumed == count ? first + count : -1;
    } catch (const MediaError& error) {
        position = -1;
        const QString what = error.kind() == MediaError::Kind::convert ? u"Window conversion failed at "_s
                                                                        : u"Window read failed at "_s;
        logLine(u"MeetingTrackWindowReader", what + wholeSeconds(start) + u"s: "_s + error.reason());
        return std::nullopt;
    }
    // Whole codec frames overshoot the window; the converter's flush may too.
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

std::unique_ptr<MeetingTrackWindowReader> MeetingTrackWindowReader::open(MediaDecoder& media, const QString& path) {
    auto state = std::make_shared<State>();
    try {
        state->file = media.openAudioFile(path);
    } catch (const std::exception&) {
        return nullptr;
    }
    const MediaAudioFormat format = state->file->format();
    // Later code divides by the rate, so zero, negative and NaN rates are refused here.
    if (!(format.sampleRate > 0) || format.frameCount <= 0)
        return nullptr;
    state->sampleRate = format.sampleRate;
    state->length = format.frameCount;
    state->mix = audiodecode::converterMix(format, audiodecode::Reader::audioFile);
    const double seconds = static_cast<double>(format.frameCount) / format.sampleRate;
    return std::unique_ptr<MeetingTrackWindowReader>(new MeetingTrackWindowReader(std::move(state), seconds));
}

MeetingTrackWindowReader::MeetingTrackWindowReader(std::shared_ptr<State> state, double trackSeconds)
    : m_state(std::move(state)), m_trackSeconds(trackSeconds) {}

MeetingTrackWindowReader::~MeetingTrackWindowReader() = default;

std::optional<std::vector<float>> MeetingTrackWindowReader::readWindowBlocking(double start, double duration) {
    return m_state->read(start, duration);
}

// Not a coroutine itself: the job is handed over whole, the state it keeps
// alive included.
QCoro::Task<std::optional<std::vector<float>>> MeetingTrackWindowReader::readWindow(double start, double duration) {
    return runOnThreadPool([state = m_state, start, duration] { return state->read(start, duration); });
}

// A first failure is logged even when the second decoder then succeeds.
std::optional<std::vector<float>> decodeFallbackTrackBlocking(AudioFileDecoder& decoder, const QString& path) {
    try {
        return decoder.decodeAudioFile(path);
    } catch (const std::exception& error) {
        logLine(u"MeetingCoordinator",
                u"AVAudioFile decode failed for fallback, trying AVAssetReader: "_s + errorText(error));
    }
    try {
        return decoder.decodeAudioFileWithAssetReaderBlocking(path);
    } catch (const std::exception& error) {
        logLine(u"MeetingCoordinator", u"Failed to decode fallback meeting audio: "_s + errorText(error));
    }
    return std::nullopt;
}

QCoro::Task<std::optional<std::vector<float>>> decodeFallbackTrack(AudioFileDecoder& decoder, QString path) {
    return runOnThreadPool(
        [files = &decoder, path = std::move(path)] { return decodeFallbackTrackBlocking(*files, path); });
}

bool isMeetingTrackComplete(double expectedSeconds, double leadSeconds, double coveredSeconds) {
    // A negative lead is ignored. With 100 s expected and a lead of 4 s the goal is 96 s, the
    // allowance min(19.2, 10) = 10 s, and 86 s are enough.
    const double goal = leadSeconds >= 0 ? expectedSeconds - std::min(leadSeconds, 10.0) : expectedSeconds;
    if (goal < 0)
        return coveredSeconds >= 0;
    return coveredSeconds >= goal - std::min(0.2 * goal, 10.0);
}
