#pragma once

#include <QString>

#include <memory>
#include <span>
#include <vector>

struct NormalizedAudioSourceReceipt;

// A normalised file mapped into memory, never loaded: a 24-hour source costs
// address space, not memory. An immutable value; any thread may read it.
class MappedNormalizedAudioSource {
public:
    // A source of no samples, with nothing mapped.
    MappedNormalizedAudioSource() = default;

    // Refuses a file whose size is not exactly sampleCount × 4 without reading
    // it (NormalizedAudioSourceError invalidPayloadSize with the size found);
    // PosixError when it cannot be opened or mapped.
    static MappedNormalizedAudioSource map(const QString& path, qint64 sampleCount);
    static MappedNormalizedAudioSource map(const NormalizedAudioSourceReceipt& receipt);

    qint64 sampleCount() const { return m_sampleCount; }
    std::span<const float> samples() const;

    // Copies the part of [start, start + count) that lies inside the file to
    // the matching positions of `destination` (count floats) and leaves the
    // rest untouched, so a zeroed destination reads silence outside.
    void copySamples(qint64 start, qint64 count, float* destination) const;
    // The samples of [start, end) that lie inside the file, in a new array:
    // the start is clamped to [0, sampleCount], the end to sampleCount, and
    // an empty or inverted window gives an empty array. (0, sampleCount)
    // reads the whole file.
    std::vector<float> samples(qint64 start, qint64 end) const;

private:
    struct Mapping;
    MappedNormalizedAudioSource(qint64 sampleCount, std::shared_ptr<const Mapping> mapping);

    qint64 m_sampleCount = 0;
    std::shared_ptr<const Mapping> m_mapping;
};

// Removes a file and ignores every failure: how callers drop a normalised
// file after use.
void removeFileQuietly(const QString& path);
