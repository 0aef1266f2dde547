#pragma once

// Gates that the behaviour ties to operating-system versions. Each answers
// whether the Linux layer behind it exists; fakes answer older systems.
class OsFeatures {
public:
    virtual ~OsFeatures() = default;
    // Meeting capture, detection and the meeting parts of quitting
    // (the macOS 14.4 gate).
    virtual bool meetingCaptureAvailable() const = 0;
    // The system speech analyser as a backend (the macOS 26 gate).
    virtual bool systemSpeechAnalyzerAvailable() const = 0;
    // The system the Qwen3-ASR model's runtime asks for (the macOS 15 gate).
    virtual bool qwen3ASRSystemSupported() const = 0;
    // Core ML encoders beside Virevid models and the GPU (Metal) path of the
    // Virevid library; absent here, so every Virevid load takes the model's
    // own encoder on the CPU. Answers that by default, so layers written
    // before the gate need not name it.
    virtual bool coreMLEncoderAvailable() const { return false; }
    // The translation service of the Translate item and translated exports
    // (the macOS 15 gate): here the apertium program. Off unless a layer
    // says otherwise.
    virtual bool translationAvailable() const { return false; }
};
