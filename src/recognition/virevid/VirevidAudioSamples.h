#pragma once

#include "audio/normalize/MappedNormalizedAudioSource.h"

#include <QString>

#include <span>
#include <variant>
#include <vector>

// The 16 kHz mono float samples of one Virevid run: an array in memory, or a
// normalised copy mapped into memory so that a long recording is never
// copied whole (its pages are read lazily and stay in the page cache). The
// library takes sample counts as 32-bit signed integers, so both forms hold
// fewer than 2^31 samples (about 37 hours).
//
// Not changed after it is made; any thread may read it.
class VirevidAudioSamples {
public:
    enum class Storage { array, mapped };

    static constexpr qint64 kMaximumCount = 2'147'483'647;

    // Throws VirevidAudioSamplesError tooManySamples past kMaximumCount.
    explicit VirevidAudioSamples(std::vector<float> samples);

    // Maps a normalised file (raw little-endian 32-bit floats, no header)
    // read-only; nothing is copied or cached and the file is not changed.
    // Throws PosixError when the file cannot be opened or mapped, and
    // VirevidAudioSamplesError notFloat32Aligned when its size is not a
    // multiple of 4, sampleCountChanged when size / 4 is not
    // `expectedSampleCount`, tooManySamples past kMaximumCount.
    static VirevidAudioSamples loadMapped(const QString& path, qint64 expectedSampleCount);

    Storage storage() const;
    qint64 count() const { return static_cast<qint64>(samples().size()); }
    // The samples in place, for the library's calls; valid while this
    // object (or a copy of it) lives.
    std::span<const float> samples() const;

    // A new array with the samples of [start, end). Throws std::out_of_range
    // unless 0 <= start <= end <= count().
    std::vector<float> slice(qint64 start, qint64 end) const;

private:
    explicit VirevidAudioSamples(MappedNormalizedAudioSource mapped);

    std::variant<std::vector<float>, MappedNormalizedAudioSource> m_storage;
};
