/*
 * Builds two readers that fill a caller's buffer from sample storage; each closure holds its own
 * copy of what it was given, a shared pointer or a source object.
 */
#include "recognition/parakeet/chunks/ChunkSampleSources.h"

#include "audio/normalize/MappedNormalizedAudioSource.h"

#include <algorithm>

ParakeetSampleSource arraySampleSource(std::shared_ptr<const std::vector<float>> samples) {
    return [samples = std::move(samples)](qint64 offset, std::span<float> destination) {
        const qint64 size = static_cast<qint64>(samples->size());
        const qint64 count = static_cast<qint64>(destination.size());
        // With offset -5 and 20 samples wanted, the range is 0 to 15 and lands from destination
        // index 5.
        const qint64 from = std::clamp<qint64>(offset, 0, size);
        const qint64 to = std::clamp<qint64>(offset + count, 0, size);
        if (from < to)
            std::copy(samples->begin() + from, samples->begin() + to, destination.begin() + (from - offset));
    };
}

ParakeetSampleSource mappedSampleSource(const MappedNormalizedAudioSource& source) {
    return [source](qint64 offset, std::span<float> destination) {
        source.copySamples(offset, static_cast<qint64>(destination.size()), destination.data());
    };
}
