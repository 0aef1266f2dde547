#pragma once

#include <QtGlobal>

#include <span>
#include <vector>

class MappedNormalizedAudioSource;

// Half-open sample range [start, end).
struct BoundedChunk {
    qint64 start = 0;
    qint64 end = 0;
    bool operator==(const BoundedChunk&) const = default;
};

// Durations in seconds.
struct BoundedChunkSettings {
    double sampleRate = 16'000;
    double maximumSeconds = 0;
    double minimumSeconds = 0;
    double searchSeconds = 0;
    double energyWindowSeconds = 0;

    static BoundedChunkSettings parakeet() { return {16'000, 300, 0.3, 5, 0.2}; }
    static BoundedChunkSettings senseVoice() { return {16'000, 30, 1, 5, 0.2}; }
};

// Covers [0, total) with contiguous chunks no longer than the maximum, each
// cut at the quietest energy window of the last `searchSeconds` before the
// chunk's hard end, so that cuts fall into pauses rather than words; a rest
// shorter than the minimum is avoided by moving the last cut. Only the
// search regions are read. An empty plan means the audio cannot be covered
// (bad settings, or samples that end before `total`). Pure computation.
std::vector<BoundedChunk> planBoundedASRChunks(qint64 total, const MappedNormalizedAudioSource& samples,
                                               const BoundedChunkSettings& settings);
std::vector<BoundedChunk> planBoundedASRChunks(qint64 total, std::span<const float> samples,
                                               const BoundedChunkSettings& settings);
