#include "library/record/MediaAudioDurationReader.h"

#include "core/ThreadPoolTask.h"
#include "platform/media/MediaDecoder.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

MediaAudioDurationReader::MediaAudioDurationReader(MediaDecoder& decoder) : m_decoder(decoder) {}

// The decoders' reasons hold no path, so they can go into the log as they are.
QCoro::Task<double> MediaAudioDurationReader::containerDuration(QString path) {
    // The job is a named local: GCC 12 mishandles a lambda temporary inside
    // a co_await expression.
    auto job = [&decoder = m_decoder, path] {
        double seconds = 0;
        try {
            seconds = decoder.probeAsset(path).containerDuration;
        } catch (const MediaError& error) {
            throw AudioDurationReadError(error.reason());
        }
        if (!std::isfinite(seconds))
            throw AudioDurationReadError(u"the container declares no duration"_s);
        return seconds;
    };
    co_return co_await runOnThreadPool(std::move(job));
}

QCoro::Task<AudioDurationReader::AudioFileLength> MediaAudioDurationReader::audioFileLength(QString path) {
    auto job = [&decoder = m_decoder, path] {
        try {
            const MediaAudioFormat format = decoder.probeAudioFile(path).format;
            return AudioFileLength{format.frameCount, format.sampleRate};
        } catch (const MediaError& error) {
            throw AudioDurationReadError(error.reason());
        }
    };
    co_return co_await runOnThreadPool(std::move(job));
}

QCoro::Task<double> MediaAudioDurationReader::playerDuration(QString) {
    throw AudioDurationReadError(u"no audio player available"_s);
    co_return 0.0;
}
