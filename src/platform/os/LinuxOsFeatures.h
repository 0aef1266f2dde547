#pragma once

#include "platform/os/OsFeatures.h"

// Both layers exist on this edition: meeting capture over the sound server's
// monitor sources, and the system speech analyser over PocketSphinx.
class LinuxOsFeatures final : public OsFeatures {
public:
    bool meetingCaptureAvailable() const override { return true; }
    bool systemSpeechAnalyzerAvailable() const override { return true; }
    // The gate is about the system, not about whether the runtime is installed.
    bool qwen3ASRSystemSupported() const override { return true; }
    bool coreMLEncoderAvailable() const override { return false; }
};
