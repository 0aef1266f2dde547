/*
 * Defines the read error and a reader whose three reads all fail with it.
 */
#include "library/record/AudioDurationReader.h"

using namespace Qt::Literals::StringLiterals;

AudioDurationReadError::AudioDurationReadError(QString logDetail)
    : Error(u"audio_duration_unreadable"_s, QString(), std::move(logDetail)) {}

QCoro::Task<double> NullAudioDurationReader::containerDuration(QString) {
    throw AudioDurationReadError(u"no media decoder available"_s);
    // Never reached, but co_return makes this a coroutine, so the exception is kept in the task
    // and surfaces at the caller's co_await, not at the call.
    co_return 0.0;
}

QCoro::Task<AudioDurationReader::AudioFileLength> NullAudioDurationReader::audioFileLength(QString) {
    throw AudioDurationReadError(u"no media decoder available"_s);
    co_return AudioFileLength{};
}

QCoro::Task<double> NullAudioDurationReader::playerDuration(QString) {
    throw AudioDurationReadError(u"no media decoder available"_s);
    co_return 0.0;
}
