#pragma once

// The program's side of speaker diarization in the speech runner: the runner
// loads a pyannote segmentation model and a speaker-embedding model in the
// library and answers a whole recording with who spoke when. Like the
// speech models, the library never runs in the program; each of its
// failures reaches the program as one SpeechRunnerFailure.

#include "runtimes/onnxspeech/SpeechRunner.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

// What the models are created with; the runner cannot change these once
// loaded, except the clustering, which each run sets. Absolute paths.
struct SpeakerDiarizationLoadOptions {
    QString segmentationModel;
    QString embeddingModel;
    // Each model's thread count.
    int threads = 1;
    float windowShiftRatio = 0.1f;
    float minDurationOn = 0.2f;
    float minDurationOff = 0.0f;
    float clusteringThreshold = 0.5f;

    bool operator==(const SpeakerDiarizationLoadOptions&) const = default;
};

// One turn in seconds from the start of the recording.
struct SpeakerDiarizationSegment {
    float start = 0;
    float end = 0;
    int speaker = 0;

    bool operator==(const SpeakerDiarizationSegment&) const = default;
};

// One clustering of the recording's speech.
struct SpeakerDiarizationClustering {
    // Sorted by start.
    std::vector<SpeakerDiarizationSegment> segments;
    // The library's count of speakers.
    int numSpeakers = 0;

    bool operator==(const SpeakerDiarizationClustering&) const = default;
};

struct SpeakerDiarizationAnswer {
    // Clustered by the threshold.
    SpeakerDiarizationClustering automatic;
    // Clustered into the requested count; only when a count was asked and the
    // automatic clustering found another.
    std::optional<SpeakerDiarizationClustering> requested;

    bool operator==(const SpeakerDiarizationAnswer&) const = default;
};

// Both models loaded in their own runner process. Destroying it ends the
// runner.
class LoadedSpeakerDiarizationModel {
public:
    virtual ~LoadedSpeakerDiarizationModel() = default;

    // Blocking, one call at a time. `read(start, count, destination)` fills
    // `count` 16 kHz mono samples from `start`; the recording is streamed to
    // the runner block by block and never held whole here. `progress(f)`,
    // f in [0, 1], on the calling thread. A stop request kills the runner and
    // throws CancelledError. Throws SpeechRunnerFailure (runnerDied,
    // timedOut, transcriptionFailed with the runner's code) or what `read`
    // throws.
    virtual SpeakerDiarizationAnswer diarize(qint64 sampleCount,
                                             const std::function<void(qint64 start, qint64 count, float* destination)>& read,
                                             std::optional<int> clusterCount, const std::function<void(double)>& progress,
                                             std::stop_token stop) = 0;
    // False once its runner is gone (died, timed out, cancelled): the caller
    // loads again.
    virtual bool isAlive() const = 0;
};

// Starts diarization runners. Thread-safe: any thread may load.
class SpeakerDiarizationRunner {
public:
    virtual ~SpeakerDiarizationRunner() = default;

    // Whether this build has a runner at all.
    virtual bool isAvailable() const = 0;
    // Starts a runner, loads both models and probes the embedding model with
    // one embedding, so that a damaged model fails here, not in a run.
    // Blocking. Throws SpeechRunnerFailure: unavailable, loadFailed (code
    // runner_exited, model_unusable, library_exception,
    // library_version_mismatch), loadCrashed, timedOut.
    virtual std::unique_ptr<LoadedSpeakerDiarizationModel> loadSpeakerDiarization(
        const SpeakerDiarizationLoadOptions& options) = 0;
};
