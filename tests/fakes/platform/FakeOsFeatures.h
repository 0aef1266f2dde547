#pragma once

#include "platform/os/OsFeatures.h"

// Answers older systems where a test says so.
class FakeOsFeatures final : public OsFeatures {
public:
    bool meetingCaptureAvailable() const override { return meetingCapture; }
    bool systemSpeechAnalyzerAvailable() const override { return systemSpeechAnalyzer; }
    bool qwen3ASRSystemSupported() const override { return qwen3ASRSystem; }
    bool coreMLEncoderAvailable() const override { return coreMLEncoder; }
    bool translationAvailable() const override { return translation; }

    bool meetingCapture = true;
    bool systemSpeechAnalyzer = true;
    bool qwen3ASRSystem = true;
    bool coreMLEncoder = true;
    // Off, as the layer's own default, unless a test turns it on.
    bool translation = false;
};
