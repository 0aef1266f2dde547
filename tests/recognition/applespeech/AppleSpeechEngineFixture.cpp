/*
 * Defines a live-update callback that finishes at once and ignores its update.
 */
#include "AppleSpeechEngineFixture.h"

QCoro::Task<> ignoreUpdate(AppleSpeechLiveTranscriptionUpdate) {
    co_return;
}
