#pragma once

#include "platform/os/OsFeatures.h"

// Both layers exist on this edition: meeting capture over the sound server's
// monitor sources, and the system speech analyser over PocketSphinx.
// Translation exists where the apertium program is installed.
class LinuxOsFeatures final : public OsFeatures {
public:
    LinuxOsFeatures();
    bool meetingCaptureAvailable() const override { return true; }
    bool systemSpeechAnalyzerAvailable() const override { return true; }
    // The gate is about the system, not about whether the runtime is installed.
    bool qwen3ASRSystemSupported() const override { return true; }
    bool coreMLEncoderAvailable() const override { return false; }
    // Looked up once, when the features are made: the composition root
    // builds the translation layer once too, so the two agree.
    bool translationAvailable() const override { return m_translationAvailable; }

private:
    bool m_translationAvailable;
};
