#pragma once

#include "audio/StreamingSamplesRecorder.h"

#include <functional>

// Counts the detachments of the live-sample callback; `onDetach` runs while
// a detachment is under way.
class FakeStreamingSamplesRecorder final : public StreamingSamplesRecorder {
public:
    QCoro::Task<> detachStreamingSamples() override;

    int detachments = 0;
    std::function<void()> onDetach;
};
