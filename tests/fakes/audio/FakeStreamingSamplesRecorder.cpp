/*
 * Both operations update the counters and the stored callback before the test's hook runs, so a
 * hook already sees the new state when called.
 */
#include "fakes/audio/FakeStreamingSamplesRecorder.h"

QCoro::Task<> FakeStreamingSamplesRecorder::setOnStreamingSamples(StreamingSamplesCallback installed) {
    if (!installed) {
        co_await detachStreamingSamples();
        co_return;
    }
    ++installations;
    callback = std::move(installed);
    if (onInstall)
        onInstall();
    co_return;
}

QCoro::Task<> FakeStreamingSamplesRecorder::detachStreamingSamples() {
    ++detachments;
    callback = {};
    if (onDetach)
        onDetach();
    co_return;
}
