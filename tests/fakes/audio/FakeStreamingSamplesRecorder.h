#pragma once

#include "audio/StreamingSamplesRecorder.h"

// Counts the detachments of the live-sample callback.
class FakeStreamingSamplesRecorder final : public StreamingSamplesRecorder {
public:
    QCoro::Task<> detachStreamingSamples() override {
        ++detachments;
        co_return;
    }

    int detachments = 0;
};
