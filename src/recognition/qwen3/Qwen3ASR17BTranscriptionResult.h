#pragma once

#include <QString>

#include <utility>
#include <vector>

// What a Qwen3-ASR transcription gives, finished or as a partial result
// while it runs. Times in seconds.
struct Qwen3ASR17BTranscriptionResult {
    // Window texts joined with one blank; in a streamed partial also the
    // current window's running text.
    QString text;
    // One "[start --> end]  text" line per window with text.
    QString timestampedText;
    double audioDuration = 0;
    double processingTime = 0;
    // The last language the model reported; empty when it reported none.
    QString detectedLanguage;
    int chunksCompleted = 0;
    int chunksTotal = 0;
    // The windows that reached the token limit even as halves, in the order
    // they failed; empty in partial results.
    std::vector<std::pair<double, double>> failedWindowsSeconds;
    QString completedText;
    QString completedTimestampedText;

    bool operator==(const Qwen3ASR17BTranscriptionResult&) const = default;
};
