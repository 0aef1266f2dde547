#pragma once

#include "speakers/engine/Nemotron3Config.h"
#include "speakers/engine/Nemotron3Models.h"
#include "speakers/engine/Nemotron3SpeakerDetection.h"
#include "speakers/engine/Nemotron3StateUpdater.h"
#include "speakers/engine/Nemotron3StreamingState.h"
#include "speakers/engine/SpeakerDetectionInputs.h"

#include <QtGlobal>

#include <memory>
#include <optional>
#include <span>
#include <vector>

class Nemotron3StreamingFrontend;

// One chunk's 10 ms speaker probabilities: frameCount rows of numSpeakers.
using Nemotron3ChunkResult = SpeakerActivityChunk;

// The streaming speaker diarizer: 16 kHz mono audio in, one row of speaker
// probabilities per 10 ms out, the model run chunk by chunk with the speaker
// cache and FIFO carried between chunks. No lock: one caller at a time (the
// current speaker identification run). Errors are Nemotron3Error, or the
// runtime's error unchanged. Design notes: docs/design/speakers-diarizer.md.
class Nemotron3Diarizer final : public SpeakerDetectionDiarizer {
public:
    // Where the time of the last completed whole-array run went, in seconds;
    // the per-chunk stages are sums over the chunks.
    struct PipelineProfile {
        double melSeconds = 0;
        double chunkSliceSeconds = 0;
        double inferenceSeconds = 0;
        double inputPrepSeconds = 0;
        double predictSeconds = 0;
        double readbackSeconds = 0;
        double stateUpdateSeconds = 0;
        double outputAppendSeconds = 0;
        double totalSeconds = 0;
        qint64 chunkCount = 0;    // chunks run through the model
        qint64 skippedChunks = 0; // chunks the speech mask marked silent

        bool operator==(const PipelineProfile&) const = default;
    };

    // A whole array's speaker probabilities: frameCount rows of numSpeakers
    // values, one row per 10 ms mel frame.
    struct SamplesResult {
        std::vector<float> probabilities;
        qint64 frameCount = 0;

        bool operator==(const SamplesResult&) const = default;
    };

    // Throws Nemotron3Error invalidState when the models' silence embedding
    // is not one preEncoderDims-wide row.
    Nemotron3Diarizer(Nemotron3Config config, Nemotron3Models models);
    ~Nemotron3Diarizer() override;
    Nemotron3Diarizer(const Nemotron3Diarizer&) = delete;
    Nemotron3Diarizer& operator=(const Nemotron3Diarizer&) = delete;

    const Nemotron3Config& config() const noexcept { return m_config; }
    const Nemotron3Models& models() const noexcept { return m_models; }
    const Nemotron3StreamingState& state() const noexcept { return m_state; }
    const Nemotron3StreamingFrontend& frontend() const noexcept { return *m_frontend; }
    bool streamFinished() const noexcept { return m_streamFinished; }
    qint64 streamedFrameCount() const noexcept { return m_streamedFrameCount; }
    // All zero until a whole-array run completes.
    const PipelineProfile& lastProfile() const noexcept { return m_lastProfile; }

    void reset() override;
    // Throws Nemotron3Error invalidState once the stream is finished.
    void appendAudio(std::span<const float> samples) override;
    // The chunks the audio so far completes; with `final`, the tail too, the
    // rows cut so that a stream hands out one row per mel frame. A failure
    // ends the call and discards its results; the state keeps what the
    // chunks before it did.
    std::vector<Nemotron3ChunkResult> processAvailable(bool final);
    std::vector<Nemotron3ChunkResult> processAvailable() override { return process(); }
    std::vector<Nemotron3ChunkResult> process() { return processAvailable(false); }
    std::vector<Nemotron3ChunkResult> finish() override;
    qint64 numSpeakers() const override { return m_config.numSpeakers; }

    // One caller-supplied window (chunkWindowMelFrames x melFeatures floats):
    // the model run and the state update, with no truncation and no count.
    Nemotron3ChunkResult processChunk(std::span<const float> chunk, qint64 chunkLength, qint64 leftOffset,
                                      qint64 rightOffset);

    // A complete 16 kHz mono array in one go: a fresh stream, the whole mel
    // sequence at once, then the same windows, model runs and state updates
    // as the streaming run, so without a mask the rows agree with its
    // concatenated chunks. A chunk whose core frames the mask (one flag per
    // 10 ms frame; frames past its end count as silent) marks all silent is
    // not run: its rows are zeros and the state is left as it was. Throws
    // what a model run or update throws; lastProfile is then kept and the
    // state holds what the chunks before the failure did.
    SamplesResult processSamples(std::span<const float> samples,
                                 const std::optional<std::vector<bool>>& speechMask = std::nullopt);

    // Per speaker, each run of frames above `threshold` lasting at least
    // `minimumDuration` (in single precision), sorted stably by start.
    // Throws Nemotron3Error invalidState when `probabilities` holds fewer
    // than frameCount x speakerCount values or a count is negative.
    static std::vector<Nemotron3Segment> extractSegments(std::span<const float> probabilities, qint64 frameCount,
                                                         qint64 speakerCount, float threshold, float frameDuration,
                                                         float minimumDuration);

    // The two model runs on a window whose valid part is `chunkLength` mel
    // frames. runSplit pre-encodes on the processor and packs cache, FIFO and
    // chunk rows; runMonolithic hands the model the parts as they are.
    Nemotron3Models::Output runSplit(std::span<const float> chunk, qint64 chunkLength,
                                     const Nemotron3StreamingState& state);
    Nemotron3Models::Output runMonolithic(std::span<const float> chunk, qint64 chunkLength,
                                          const Nemotron3StreamingState& state);

    // One prediction with the models' output backings; when the runtime
    // rejects them, once a warning and a retry without, and none again for
    // these models.
    SpeakerFeatures predict(const SpeakerFeatures& inputs);

private:
    struct Prediction {
        SpeakerFeatures outputs;
        bool hadBackings = false; // the prediction that answered ran with the output backings
    };

    Prediction predictTracked(const SpeakerFeatures& inputs);
    Nemotron3ChunkResult runAndUpdate(std::span<const float> chunk, qint64 chunkLength, qint64 leftOffset,
                                      qint64 rightOffset, PipelineProfile* profile = nullptr);

    Nemotron3Config m_config;
    Nemotron3Models m_models;
    Nemotron3StateUpdater m_updater;
    Nemotron3StreamingState m_state;
    std::unique_ptr<Nemotron3StreamingFrontend> m_frontend;
    bool m_streamFinished = false;
    qint64 m_streamedFrameCount = 0;
    PipelineProfile m_lastProfile;
};
