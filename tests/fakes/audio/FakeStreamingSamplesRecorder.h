#pragma once

#include "audio/StreamingSamplesRecorder.h"

#include <functional>

// Keeps the installed live-sample callback and counts installations and
// detachments (an empty callback counts as a detachment); `onDetach` runs
// while a detachment is under way, `onInstall` while an installation is.
class FakeStreamingSamplesRecorder final : public StreamingSamplesRecorder {
public:
    QCoro::Task<> setOnStreamingSamples(StreamingSamplesCallback callback) override;
    QCoro::Task<> detachStreamingSamples() override;

    StreamingSamplesCallback callback;
    int installations = 0;
    int detachments = 0;
    std::function<void()> onDetach;
    std::function<void()> onInstall;
};
