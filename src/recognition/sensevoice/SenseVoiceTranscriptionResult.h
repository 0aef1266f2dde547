#pragma once

#include <QString>

#include <functional>

// The result of a SenseVoice transcription, or one of its partial results
// after a chunk.
struct SenseVoiceTranscriptionResult {
    QString text;
    // One line per timed segment: "[hh:mm:ss.mmm --> hh:mm:ss.mmm]  text".
    QString timestampedText;
    // Sample count / 16,000, in seconds.
    double audioDuration = 0;
    // Wall time of the inference so far, in seconds.
    double processingTime = 0;
    // Empty when the model named none.
    QString detectedLanguage;
    // The "emotion" of the model's first segment; empty when none.
    QString detectedEmotion;
    // A single pass reports 0 of 1.
    int chunksCompleted = 0;
    int chunksTotal = 0;

    bool operator==(const SenseVoiceTranscriptionResult&) const = default;
};

// Called after each chunk of a chunked run, on the engine's thread.
using SenseVoiceProgressCallback = std::function<void(const SenseVoiceTranscriptionResult&)>;
