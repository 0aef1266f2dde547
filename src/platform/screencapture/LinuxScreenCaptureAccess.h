#pragma once

#include "platform/screencapture/ScreenCaptureAccess.h"

// Capturing the screen needs no grant on Linux; system audio comes from the
// default sink's monitor source, which any client of the sound server may read.
class LinuxScreenCaptureAccess final : public ScreenCaptureAccess {
public:
    bool preflight() const override { return true; }
};
