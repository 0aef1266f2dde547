#pragma once

#include "meeting/capture/ScreenRecordingAccessResolution.h"

#include "fakes/core/FakeHold.h"

#include <QStringList>

// Answers what the test sets, once the test releases its hold; records the
// reason of every resolution.
class HeldScreenRecordingAccessResolver final : public ScreenRecordingAccessResolver {
public:
    ScreenRecordingAccess answer{ScreenRecordingAccessState::notGranted, false, false};
    QStringList reasons;
    FakeHold hold;
    QCoro::Task<ScreenRecordingAccess> resolveScreenRecordingAccessState(QString reason) override {
        reasons.append(reason);
        co_await hold.wait();
        co_return answer;
    }
};
