#pragma once

#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>

// The library's offline speaker diarization over a pyannote segmentation
// model and a speaker-embedding model: who spoke when in a whole recording.
// The only class that calls the library's diarization; nothing of the
// library's types leaves it. Like the recognizer it prints nothing itself,
// but the library writes to stderr and may end or crash the process on a bad
// model, so it runs in a helper process. Not thread-safe: one run at a time.
class OnnxSpeakerDiarization {
public:
    static constexpr int kSampleRate = 16000;

    // Creates the diarization and computes one embedding of a second of tone
    // with the embedding model on its own, since a damaged embedding model
    // can load and then crash at its first use: here, not in a run. Throws
    // OnnxSpeechError: versionMismatch for a library of another version,
    // modelUnusable when the library refuses either model.
    static std::unique_ptr<OnnxSpeakerDiarization> create(const SpeakerDiarizationLoadOptions& options);

    ~OnnxSpeakerDiarization();
    OnnxSpeakerDiarization(const OnnxSpeakerDiarization&) = delete;
    OnnxSpeakerDiarization& operator=(const OnnxSpeakerDiarization&) = delete;

    // 16 kHz mono samples in [-1, 1]. The automatic clustering, by the
    // threshold; with a `clusterCount` (at least 1) other than the number of
    // speakers its segments name, the recording is clustered again into
    // that many. `progress(f)`, f in
    // [0, 1], as the embeddings are computed: the first run covers the first
    // half when a second may follow. Throws OnnxSpeechError: inputRejected
    // for more samples than the library takes at once or a count below 1,
    // resultUnreadable; and what `progress` throws, once the library is done.
    SpeakerDiarizationAnswer diarize(std::span<const float> samples, std::optional<int> clusterCount,
                                     const std::function<void(double)>& progress) const;

private:
    struct Impl;
    explicit OnnxSpeakerDiarization(std::unique_ptr<Impl> impl);
    SpeakerDiarizationClustering cluster(std::span<const float> samples, int clusterCount,
                                         const std::function<void(double)>& progress) const;
    std::unique_ptr<Impl> m_impl;
};
