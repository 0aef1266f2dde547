/*
 * Splits a long run of samples into contiguous chunks by looking for a quiet spot near the end of
 * each one. Both public overloads only supply a reader for their kind of sample store; the shared
 * plan() walks forward from sample 0, reads one search region per cut and checks the finished list
 * with isValidPlan(). A failed read or an impossible cut gives up the whole plan, so callers get
 * full coverage or an empty list.
 */
#include "audio/chunks/BoundedChunkPlanner.h"

#include "audio/normalize/MappedNormalizedAudioSource.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace {

// Reads [from, to) whole into the buffer, or answers false.
using RegionReader = std::function<bool(qint64 from, qint64 to, std::vector<float>& region)>;

qint64 countOf(double rate, double seconds) {
    // Truncation toward zero, as the settings are defined.
    return static_cast<qint64>(rate * seconds);
}

// Checks coverage, contiguity and the maximum length only. A last chunk below the minimum passes,
// because plan() cannot always avoid one.
bool isValidPlan(const std::vector<BoundedChunk>& plan, qint64 total, qint64 maxSamples) {
    if (plan.empty() || plan.front().start != 0 || plan.back().end != total)
        return false;
    for (size_t i = 0; i < plan.size(); ++i) {
        const BoundedChunk& chunk = plan[i];
        if (chunk.end <= chunk.start || chunk.end - chunk.start > maxSamples)
            return false;
        if (i > 0 && chunk.start != plan[i - 1].end)
            return false;
    }
    return true;
}

std::vector<BoundedChunk> plan(qint64 total, const BoundedChunkSettings& s, const RegionReader& read) {
    // The negated comparisons also reject NaN, which a plain "<= 0" would let through.
    if (total < 1 || !(s.sampleRate > 0) || !(s.maximumSeconds > 0) || !(s.minimumSeconds > 0)
        || s.minimumSeconds > s.maximumSeconds)
        return {};
    const qint64 maxSamples = std::max<qint64>(countOf(s.sampleRate, s.maximumSeconds), 1);
    const qint64 minSamples = std::max<qint64>(countOf(s.sampleRate, s.minimumSeconds), 1);
    const qint64 searchSamples = std::max<qint64>(countOf(s.sampleRate, s.searchSeconds), 1);
    const qint64 energy = countOf(s.sampleRate, s.energyWindowSeconds);
    const qint64 window = energy > 0 ? energy : 1;
    // Windows overlap by half. At 16 kHz and 0.2 s the window is 3,200 samples, the hop 1,600 and
    // the centre 1,600.
    const qint64 hop = energy >= 2 ? energy / 2 : 1;
    const qint64 centre = energy > 0 ? energy / 2 : 0;
    if (maxSamples >= total)
        return {{0, total}};

    std::vector<BoundedChunk> chunks;
    std::vector<float> region;
    qint64 start = 0;
    for (;;) {
        const qint64 hardEnd = start + maxSamples;
        const qint64 earliest = start + minSamples;
        // The search never reaches back past the minimum length. With senseVoice() and start 0 the
        // region is [400000, 480000).
        const qint64 searchStart = std::max(hardEnd - searchSamples, earliest);
        if (!read(searchStart, hardEnd, region))
            return {};
        qint64 cut = hardEnd;
        const auto length = static_cast<qint64>(region.size());
        // A region shorter than one window keeps the cut at the hard end.
        if (length >= window) {
            float best = std::numeric_limits<float>::infinity();
            qint64 bestOffset = 0;
            for (qint64 offset = 0; offset + window <= length; offset += hop) {
                float sum = 0;
                for (qint64 i = offset; i < offset + window; ++i)
                    sum += region[static_cast<size_t>(i)] * region[static_cast<size_t>(i)];
                // The strict comparison keeps the earliest of equally quiet windows.
                if (sum < best) {
                    best = sum;
                    bestOffset = offset;
                }
            }
            cut = searchStart + bestOffset + centre;
        }
        // Example with senseVoice(): total 490,000 and cut 478,400 leave 11,600 samples, under the
        // minimum of 16,000, so the cut moves back to 474,000. If `earliest` is later than that,
        // it wins and the rest stays short.
        if (total - cut > 0 && total - cut < minSamples)
            cut = std::max(total - minSamples, earliest);
        if (cut <= start || cut > hardEnd)
            return {};
        chunks.push_back({start, cut});
        // Continuing only while more than a maximum remains keeps the next hardEnd below total.
        if (total - cut > maxSamples) {
            start = cut;
            continue;
        }
        if (cut < total)
            chunks.push_back({cut, total});
        break;
    }
    return isValidPlan(chunks, total, maxSamples) ? chunks : std::vector<BoundedChunk>{};
}

} // namespace

std::vector<BoundedChunk> planBoundedASRChunks(qint64 total, const MappedNormalizedAudioSource& samples,
                                               const BoundedChunkSettings& settings) {
    return plan(total, settings, [&samples](qint64 from, qint64 to, std::vector<float>& region) {
        const qint64 count = samples.sampleCount();
        const qint64 first = std::clamp<qint64>(from, 0, count);
        const qint64 last = std::clamp<qint64>(to, 0, count);
        // Clamping shrinks a range that runs past the samples, so a smaller size shows that the
        // region cannot be read whole.
        if (last - first < to - from)
            return false;
        region.assign(static_cast<size_t>(to - from), 0.0f);
        samples.copySamples(first, last - first, region.data());
        return true;
    });
}

std::vector<BoundedChunk> planBoundedASRChunks(qint64 total, std::span<const float> samples,
                                               const BoundedChunkSettings& settings) {
    return plan(total, settings, [samples](qint64 from, qint64 to, std::vector<float>& region) {
        if (from < 0 || to > static_cast<qint64>(samples.size()) || to < from)
            return false;
        region.assign(samples.begin() + from, samples.begin() + to);
        return true;
    });
}
