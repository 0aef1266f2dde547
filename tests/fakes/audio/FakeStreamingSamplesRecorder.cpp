#include "fakes/audio/FakeStreamingSamplesRecorder.h"

QCoro::Task<> FakeStreamingSamplesRecorder::detachStreamingSamples() {
    ++detachments;
    if (onDetach)
        onDetach();
    co_return;
}
