/*
 * Counts each request before awaiting the hold, and picks the scripted value afterwards, so a
 * value changed during the wait is the one used.
 */
#include "fakes/library/FakeAudioDurationReader.h"

QCoro::Task<double> FakeAudioDurationReader::containerDuration(QString) {
    ++containerCalls;
    co_await Hold{*this};
    co_return value(container);
}

QCoro::Task<FakeAudioDurationReader::AudioFileLength> FakeAudioDurationReader::audioFileLength(QString) {
    ++audioFileCalls;
    co_await Hold{*this};
    co_return value(audioFile);
}

QCoro::Task<double> FakeAudioDurationReader::playerDuration(QString) {
    ++playerCalls;
    co_await Hold{*this};
    co_return value(player);
}
