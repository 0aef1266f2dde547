#pragma once

#include "runtimes/parakeet/ParakeetAsrManager.h"

#include <QString>

#include <optional>
#include <stop_token>
#include <vector>

struct ChunkProcessor;

// One decoded token as windows produce it and the merge consumes it.
struct TokenEntry {
    qint64 token = 0;
    // Encoder frame index in the whole input (1280 samples, 0.08 s).
    qint64 timestamp = 0;
    float confidence = 0;
    // In frames.
    qint64 duration = 0;
    bool operator==(const TokenEntry&) const = default;
};

// One decoded window, as its task reports it to the scheduler.
struct TaskResult {
    qint64 index = 0;
    std::vector<TokenEntry> tokens;
    qint64 workerIndex = 0;
    bool operator==(const TaskResult&) const = default;
};

// What decodeWindow is given besides its worker.
struct WindowDecodeArguments {
    int decoderLayerCount = 2;
    // Left context or warm-up prefix included.
    std::vector<float> windowSamples;
    // Leading samples that are left context.
    qint64 contextSamples = 0;
    // Sample index in the whole input that the decoder takes as the window's own start.
    qint64 origin = 0;
    bool isLast = false;
    qint64 modelWindowSamples = 240'000;
    std::optional<QString> language;
    qint64 warmupStartFrame = 0;
    bool noWarmupPrefix = true;
    qint64 windowIndex = 0;
    qint64 workerIndex = 0;
};

// Decodes one window on `worker` with a decoder state of its own. Runs on a
// worker thread. Fails with the inference's failure, with the decoder state's
// allocation failure, or with ParakeetRuntimeError processingFailed when the
// token, timestamp and confidence lists disagree in length.
TaskResult decodeWindow(ParakeetAsrManager& worker, WindowDecodeArguments arguments, std::stop_token stop);

// Pairs the four lists up to the shortest of them.
std::vector<TokenEntry> zipTokenArrays(const std::vector<qint64>& tokenIds, const std::vector<qint64>& timestamps,
                                       const std::vector<float>& confidences, const std::vector<qint64>& durations);

// Root mean square of the source's samples in [start, end); 0 for an empty range.
float spanRMS(const ParakeetSampleSource& source, qint64 start, qint64 end);

// A second chance for a window that decoded no token: unless it is silent, a
// copy shifted 0.96 s earlier (the first window: cut 0.48 s short) is decoded
// once more and kept when it looks plausible.
struct EmptyWindowRetry {
    struct Span {
        qint64 start = 0;
        // Clamped to the input; exclusive.
        qint64 end = 0;
        // The window's unclamped end reached the end of the input.
        bool isLast = false;
        bool usedWarmupPrefix = false;
        bool operator==(const Span&) const = default;
    };

    static constexpr float kSilenceRMS = 0.003f;
    static constexpr float kMinimumMeanConfidence = 0.7f;

    // The retried tokens, or none when the window stays empty. Blocking; one
    // retry at a time, after every window of the run has finished. Fails with
    // the source's or the inference's failure, or CancelledError.
    static std::optional<std::vector<TokenEntry>> retryEmptyWindow(const Span& span, qint64 windowIndex,
                                                                   ParakeetAsrManager& manager, int decoderLayerCount,
                                                                   qint64 contextSamples, qint64 modelWindowSamples,
                                                                   const ChunkProcessor& processor,
                                                                   const std::optional<QString>& language,
                                                                   std::stop_token stop);
};
