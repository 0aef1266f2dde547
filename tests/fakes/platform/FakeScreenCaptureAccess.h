#pragma once

#include "platform/screencapture/ScreenCaptureAccess.h"

class FakeScreenCaptureAccess final : public ScreenCaptureAccess {
public:
    bool preflight() const override {
        ++preflightCalls;
        return allowed;
    }
    bool allowed = true;
    mutable int preflightCalls = 0;
};
