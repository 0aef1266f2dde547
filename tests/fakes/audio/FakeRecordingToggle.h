#pragma once

#include "audio/RecordingToggle.h"

#include <functional>

// Counts the toggles; a test may stop its own recording in `onToggle`.
class FakeRecordingToggle final : public RecordingToggle {
public:
    QCoro::Task<void> toggleRecord() override {
        ++toggles;
        if (onToggle)
            onToggle();
        co_return;
    }

    int toggles = 0;
    std::function<void()> onToggle;
};
