#pragma once

#include "platform/screencapture/ScreenCaptureAccess.h"

class FakeScreenCaptureAccess final : public ScreenCaptureAccess {
public:
    bool preflight() const override {
        ++preflightCalls;
        return allowed;
    }
    bool request() const override {
        ++requestCalls;
        if (grantsOnRequest)
            allowed = true;
        return allowed;
    }
    bool openSettings() const override {
        ++settingsOpens;
        return settingsOpen;
    }
    mutable bool allowed = true;
    // A request turns the answer into a grant, as a system prompt accepted does.
    bool grantsOnRequest = false;
    bool settingsOpen = false;
    mutable int preflightCalls = 0;
    mutable int requestCalls = 0;
    mutable int settingsOpens = 0;
};
