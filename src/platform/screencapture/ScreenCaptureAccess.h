#pragma once

// Whether this process may capture the screen and system audio. Never shows a
// prompt. On Linux capture needs no grant, so the answer is "allowed" whenever
// the capture service is there.
class ScreenCaptureAccess {
public:
    virtual ~ScreenCaptureAccess() = default;
    virtual bool preflight() const = 0;
};
