#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

// The speech toolkit's engine manager as the Parakeet chunk processor uses it:
// its configuration, the loaded models, further managers over the same
// models, and the TDT window inference with its decoder states. The
// implementation over the toolkit comes with the toolkit's build; the program
// holds the unavailable one until then, and tests script their own.

// The toolkit's default configuration: what the Parakeet engine uses unchanged.
struct ParakeetAsrConfig {
    int sampleRate = 16'000;
    // Windows of a chunked run decoded at the same time, each on its own manager.
    int parallelChunkConcurrency = 4;
    // Every window but the first is decoded with a frame of left audio context.
    bool melContextEnabled = true;
    bool dualDecodeArbitrationEnabled = false;
    bool operator==(const ParakeetAsrConfig&) const = default;
};

enum class ParakeetModelVersion {
    // Parakeet TDT 0.6b v3: two recurrent decoder layers.
    tdt06bV3,
    // A variant whose decoder has a single recurrent layer.
    singleLayerDecoder,
    other,
};

// Token id → piece text; a piece that starts a word begins with "▁".
using ParakeetVocabulary = QHash<qint64, QString>;

// Fills `destination` with the input's samples from `offset` on; may throw.
// Called from one thread at a time.
using ParakeetSampleSource = std::function<void(qint64 offset, std::span<float> destination)>;

// Receives a run's progress as a fraction in [0, 1]; awaited before the run
// goes on.
using ParakeetProgress = std::function<QCoro::Task<>(double fraction)>;

// The TDT decoder's recurrent state: one per decoding, never shared.
class ParakeetDecoderState {
public:
    virtual ~ParakeetDecoderState() = default;
    virtual void reset() = 0;
};

// One window handed to the inference. Frames are encoder frames of 1280 samples.
struct ParakeetWindowInput {
    // Zero-filled to the model window.
    std::span<const float> samples;
    qint64 validSampleCount = 0;
    qint64 framesToDecode = 0;
    // Leading frames of left context, decoded for the encoder's sake only.
    qint64 contextFrames = 0;
    bool isLastWindow = false;
    // Frame index, in the whole input, of the window's first own sample.
    qint64 frameOffset = 0;
    std::optional<QString> language;
    qint64 warmupStartFrame = 0;
    bool noWarmupPrefix = true;
    std::optional<qint64> warmupFrameIndex;
};

// Four parallel lists as the inference produced them; callers check that
// they agree in length.
struct ParakeetWindowHypothesis {
    std::vector<qint64> tokenIds;
    // Encoder frame indices in the whole input.
    std::vector<qint64> timestamps;
    std::vector<float> confidences;
    // In frames.
    std::vector<qint64> durations;
    qint64 encodedFrameCount = 0;
};

struct ParakeetTokenTiming {
    QString token;
    qint64 tokenId = 0;
    // Seconds from the start of the samples given.
    double startTime = 0;
    double endTime = 0;
    float confidence = 0;
    bool operator==(const ParakeetTokenTiming&) const = default;
};

// The toolkit's result of one transcription.
struct ParakeetAsrResult {
    QString text;
    float confidence = 0;
    // Seconds of audio.
    double duration = 0;
    double processingTime = 0;
    std::vector<ParakeetTokenTiming> tokenTimings;
};

class ParakeetAsrManager;

// What the toolkit's dual-decode arbitration path is given when a chunked run
// hands itself over.
struct ParakeetDualDecodeRun {
    ParakeetSampleSource sampleSource;
    qint64 totalSamples = 0;
    double overlapSeconds = 0;
    qint64 melContextSamples = 0;
    qint64 noMelWarmupPrefixFrames = 0;
    // Index 0 is the manager the run was asked of.
    std::vector<ParakeetAsrManager*> workers;
    int decoderLayerCount = 2;
    qint64 modelWindowSamples = 0;
    // Monotonic seconds.
    double startTime = 0;
    ParakeetProgress progress;
    std::optional<QString> language;
    std::stop_token stop;
};

// Created and asked on the caller's thread, except inferWindow(), which runs
// on a worker thread, one call at a time per manager. Failures are thrown
// (ParakeetRuntimeError, or whatever the toolkit's layers raise).
class ParakeetAsrManager {
public:
    virtual ~ParakeetAsrManager() = default;

    virtual ParakeetAsrConfig config() const = 0;
    // None while no models are loaded.
    virtual std::optional<ParakeetModelVersion> loadedModelVersion() const = 0;
    // A manager with a copy of this one's configuration and the same loaded models.
    virtual std::unique_ptr<ParakeetAsrManager> makeManagerSharingModels() const = 0;
    virtual ParakeetVocabulary vocabulary() const = 0;

    // A fresh state for a decoder of `layerCount` recurrent layers; may fail.
    virtual std::unique_ptr<ParakeetDecoderState> makeDecoderState(int layerCount) const = 0;
    // Runs preprocessor, encoder and TDT decoding over one window with
    // `state`, read and updated. Ends early, throwing CancelledError, once
    // `stop` is requested.
    virtual ParakeetWindowHypothesis inferWindow(const ParakeetWindowInput& input, ParakeetDecoderState& state,
                                                 std::stop_token stop) = 0;

    virtual QString tokensToText(const std::vector<qint64>& tokenIds) const = 0;
    virtual std::vector<ParakeetTokenTiming> tokenTimings(const std::vector<qint64>& tokenIds,
                                                          const std::vector<qint64>& timestamps,
                                                          const std::vector<float>& confidences,
                                                          const std::vector<qint64>& durations) const = 0;
    virtual float overallConfidence(qint64 tokenCount, bool textIsEmpty,
                                    const std::vector<float>& confidences) const = 0;

    virtual QCoro::Task<ParakeetAsrResult> transcribeWithDualDecodeArbitration(ParakeetDualDecodeRun run) = 0;
};
