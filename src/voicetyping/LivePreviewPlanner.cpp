/*
 * Measures loudness frame by frame, picks where the open tail is cut, and packs audio for
 * recognition calls. Samples enter through appendOpen; takeSeal then measures the tail, asks
 * findCut for a cut, moves the cut part out, and files its levels in the history and its audio in
 * the recent buffer. provisionalAudio reads the same tail without changing it, so that audio can
 * turn up again in a later seal. The segmenter holds only its configuration; the planner owns the
 * buffers.
 */
#include "voicetyping/LivePreviewPlanner.h"

#include <algorithm>
#include <cmath>

namespace previewplan {

constexpr float kLevelFloorDB = -100.0f;
// Louder than the speech level in more frames than this: the audio holds speech.
constexpr qint64 kSpeechFrameMinimum = 4;
// Shorter seals are not worth a recognition call: 0.3 s.
constexpr qint64 kMinTranscribedSamples = 4'800;
// A provisional call needs at least 1 s of open tail.
constexpr qint64 kMinProvisionalSamples = 16'000;
constexpr double kUpperPercentile = 0.9;
// How far into a pause a cut goes at most, and the window a forced cut scores.
constexpr double kMaxCutStepSeconds = 0.3;
constexpr double kForcedWindowSeconds = 0.1;

// Nearest, halves away from zero; a count of frames, so never below 0.
qint64 roundedFrames(double frames) {
    // Written so that NaN also gives 0, as converting it to an integer would be undefined. 0.1 s
    // at 50 frames a second gives 5.
    if (!(frames > 0))
        return 0;
    return static_cast<qint64>(std::round(frames));
}

// Needs a non-empty, ascending list: with no entries the clamp's bounds would be reversed. Of 100
// levels, 0.15 picks index 15.
float percentileOf(const std::vector<float>& sorted, double percentile) {
    const auto count = static_cast<qint64>(sorted.size());
    const auto index = std::clamp<qint64>(static_cast<qint64>(percentile * static_cast<double>(count)), 0, count - 1);
    return sorted[static_cast<size_t>(index)];
}

} // namespace previewplan

LivePreviewSegmenter::Config LivePreviewSegmenter::configurationFor(double maxSegmentSeconds) {
    Config config;
    // A value that is no number of seconds would leave segments unbounded.
    if (maxSegmentSeconds != 14.0 && std::isfinite(maxSegmentSeconds))
        config.maxSegmentSeconds = std::max(maxSegmentSeconds, 3.0);
    return config;
}

LivePreviewSegmenter::LivePreviewSegmenter() : m_config(Config{}) {}

LivePreviewSegmenter::LivePreviewSegmenter(Config config) : m_config(config) {}

std::vector<float> LivePreviewSegmenter::frameLevels(std::span<const float> samples, qint64 from, qint64 to) const {
    const auto size = static_cast<qint64>(samples.size());
    from = std::clamp<qint64>(from, 0, size);
    to = std::clamp<qint64>(to, from, size);
    const qint64 frameSamples = m_config.frameSamples;
    if (frameSamples <= 0)
        return {};
    // A remainder is left out: 650 samples give two levels, and the last 10 count once more audio
    // has filled their frame.
    const qint64 frames = (to - from) / frameSamples;
    std::vector<float> levels;
    if (frames <= 0)
        return levels;
    levels.resize(static_cast<size_t>(frames));
    const float* frame = samples.data() + from;
    for (qint64 i = 0; i < frames; ++i, frame += frameSamples) {
        double energy = 0;
        for (qint64 j = 0; j < frameSamples; ++j)
            energy += static_cast<double>(frame[j]) * static_cast<double>(frame[j]);
        const double rms = std::sqrt(energy / static_cast<double>(frameSamples));
        // The lower bound of 1e-7 keeps the logarithm finite for digital silence, which reads as
        // -140 dB and is then lifted to -100. An RMS of 0.01 reads as -40 dB.
        const auto level = static_cast<float>(20.0 * std::log10(std::max(rms, 1e-7)));
        levels[static_cast<size_t>(i)] = std::max(level, previewplan::kLevelFloorDB);
    }
    return levels;
}

std::vector<float> LivePreviewSegmenter::frameLevels(std::span<const float> samples) const {
    return frameLevels(samples, 0, static_cast<qint64>(samples.size()));
}

// Sorts past and present levels together, so a short or evenly loud tail is still judged against
// earlier audio. Percentiles are used instead of the extremes, so that a few odd frames move
// neither value.
LivePreviewSegmenter::NoiseFloor LivePreviewSegmenter::noiseFloor(std::span<const float> levels,
                                                                  std::span<const float> history) const {
    std::vector<float> sorted;
    sorted.reserve(history.size() + levels.size());
    sorted.insert(sorted.end(), history.begin(), history.end());
    sorted.insert(sorted.end(), levels.begin(), levels.end());
    if (sorted.empty())
        return {previewplan::kLevelFloorDB, previewplan::kLevelFloorDB};
    std::sort(sorted.begin(), sorted.end());
    return {previewplan::percentileOf(sorted, m_config.floorPercentile),
            previewplan::percentileOf(sorted, previewplan::kUpperPercentile)};
}

std::optional<LivePreviewSegmenter::Cut> LivePreviewSegmenter::findCut(std::span<const float> levels,
                                                                       std::span<const float> history) const {
    if (m_config.frameSamples <= 0)
        return std::nullopt;
    // With the defaults there are 50 frames a second: a pause needs 25 frames, and a segment runs
    // from 100 to 700.
    const double fps = static_cast<double>(kSampleRate) / m_config.frameSamples;
    const qint64 minSilenceFrames = std::max<qint64>(previewplan::roundedFrames(m_config.minSilenceSeconds * fps), 1);
    const qint64 minSegmentFrames = previewplan::roundedFrames(m_config.minSegmentSeconds * fps);
    const qint64 maxSegmentFrames = previewplan::roundedFrames(m_config.maxSegmentSeconds * fps);
    const auto count = static_cast<qint64>(levels.size());
    if (count < minSegmentFrames)
        return std::nullopt;

    const NoiseFloor noise = noiseFloor(levels, history);
    // Half the spread between floor and upper level, held between 3 and 10 dB by default. Floor
    // -60 and upper -30 give 15, capped to 10, so frames under -50 are silent; floor -50 and upper
    // -46 give 2, raised to 3, so the threshold is -47.
    const float margin =
        std::min(std::max(m_config.minSilenceMarginDB, (noise.upper - noise.floor) * 0.5f), m_config.silenceMarginDB);
    const float threshold = noise.floor + margin;
    const auto cutAt = [&](qint64 frame, bool forced) {
        const auto before = static_cast<size_t>(std::clamp<qint64>(frame, 0, count));
        return Cut{m_config.frameSamples * frame, forced, holdsSpeech(levels.first(before))};
    };

    // The latest pause wins, so a segment ends as late as it can.
    const qint64 runStartLimit = std::min(count, maxSegmentFrames);
    std::optional<qint64> bestStart;
    qint64 bestLength = 0;
    qint64 runStart = -1;
    // Runs one step past the last level, so that a pause still going on at the end of the tail is
    // closed and counted.
    for (qint64 i = 0; i <= count; ++i) {
        const bool silent = i < count && levels[static_cast<size_t>(i)] < threshold;
        if (silent) {
            if (runStart < 0)
                runStart = i;
            continue;
        }
        if (runStart >= 0) {
            const qint64 length = i - runStart;
            // The start of the pause decides: one that begins before the minimum segment length is
            // passed over whole, even if it lasts beyond it.
            if (runStart >= minSegmentFrames && runStart < runStartLimit && length >= minSilenceFrames) {
                bestStart = runStart;
                bestLength = length;
            }
            runStart = -1;
        }
    }
    if (bestStart) {
        const qint64 longestStep = previewplan::roundedFrames(fps * previewplan::kMaxCutStepSeconds);
        // Cuts halfway into the pause, but by default at most 15 frames in. A pause of 40 frames
        // from frame 200 is cut at 215, sample 68,800; one of 25 frames is cut 12 in.
        const qint64 step = std::max<qint64>(std::min(bestLength / 2, longestStep), 1);
        return cutAt(*bestStart + step, false);
    }
    // Below the maximum the tail can wait for a pause. From here on it has at least that many
    // frames, which keeps the window sums inside the levels.
    if (count < maxSegmentFrames)
        return std::nullopt;

    // No pause: cut in the quietest short window of the last stretch before the maximum.
    const qint64 window = std::max<qint64>(previewplan::roundedFrames(fps * previewplan::kForcedWindowSeconds), 1);
    // By default windows of 5 frames between 550 and 700 are compared, and the cut goes 2 frames
    // into the quietest. On a tie the earliest wins; if no window fits, the cut stays at the
    // maximum.
    const qint64 searchStart =
        std::max(minSegmentFrames, maxSegmentFrames - previewplan::roundedFrames(fps * m_config.forcedSearchSeconds));
    qint64 cutFrame = maxSegmentFrames;
    std::optional<double> lowest;
    for (qint64 start = searchStart; start + window <= maxSegmentFrames; ++start) {
        double sum = 0;
        for (qint64 j = start; j < start + window; ++j)
            sum += levels[static_cast<size_t>(j)];
        if (!lowest || sum < *lowest) {
            lowest = sum;
            cutFrame = start + window / 2;
        }
    }
    return cutAt(cutFrame, true);
}

bool LivePreviewSegmenter::holdsSpeech(std::span<const float> levels) const {
    const float speechLevel = m_config.speechMinLevelDB;
    const auto speechFrames =
        std::count_if(levels.begin(), levels.end(), [speechLevel](float level) { return level > speechLevel; });
    // The loud frames need not be adjacent: five anywhere in the span are enough.
    return speechFrames > previewplan::kSpeechFrameMinimum;
}

LivePreviewPlanner::LivePreviewPlanner(LivePreviewSegmenter segmenter, qint64 contextMaxSamples)
    : m_segmenter(segmenter), m_contextMaxSamples(contextMaxSamples) {}

void LivePreviewPlanner::appendOpen(std::span<const float> samples) {
    m_open.insert(m_open.end(), samples.begin(), samples.end());
}

void LivePreviewPlanner::clearOpen() {
    m_open.clear();
}

void LivePreviewPlanner::clearRecent() {
    m_recent.clear();
}

std::optional<LivePreviewPlanner::Seal> LivePreviewPlanner::takeSeal() {
    const std::vector<float> levels = m_segmenter.frameLevels(m_open);
    const std::optional<LivePreviewSegmenter::Cut> cut = m_segmenter.findCut(levels, m_history);
    if (!cut || m_open.empty())
        return std::nullopt;
    const auto cutSample = std::clamp<qint64>(cut->sample, 1, static_cast<qint64>(m_open.size()));
    std::vector<float> segment(m_open.begin(), m_open.begin() + cutSample);
    m_open.erase(m_open.begin(), m_open.begin() + cutSample);

    // Frames start at the tail's first sample, so the segment's levels are the
    // leading whole frames of the tail's.
    const auto segmentFrames =
        std::min<qint64>(cutSample / m_segmenter.config().frameSamples, static_cast<qint64>(levels.size()));
    // Only sealed levels enter the history; those of the remaining tail are measured again next
    // time and would otherwise count twice in the noise floor. At 20 ms a frame, 1,500 levels
    // cover 30 s.
    m_history.insert(m_history.end(), levels.begin(), levels.begin() + segmentFrames);
    if (static_cast<qint64>(m_history.size()) > kMaxHistoryLevels)
        m_history.erase(m_history.begin(), m_history.end() - kMaxHistoryLevels);

    Seal seal;
    seal.forced = cut->forced;
    if (cut->hasSpeech && cutSample >= previewplan::kMinTranscribedSamples) {
        // A segment above the cap sends only its end: 20 s are 320,000 samples, of which the last
        // 232,000 go out, without context. A seal that is not transcribed carries the whole
        // segment.
        const qint64 sent = std::min(cutSample, kMaxCallSamples);
        seal.samples = contextPrefix(sent);
        seal.contextCount = static_cast<qint64>(seal.samples.size());
        seal.samples.insert(seal.samples.end(), segment.end() - sent, segment.end());
        seal.transcribe = true;
    } else {
        seal.samples = segment;
    }
    // After the context was taken, so that context always comes before the segment.
    appendRecent(segment);
    return seal;
}

std::optional<LivePreviewPlanner::ProvisionalAudio> LivePreviewPlanner::provisionalAudio() const {
    const auto count = static_cast<qint64>(m_open.size());
    if (count < previewplan::kMinProvisionalSamples || count > kMaxCallSamples)
        return std::nullopt;
    if (!m_segmenter.holdsSpeech(m_segmenter.frameLevels(m_open)))
        return std::nullopt;
    ProvisionalAudio audio;
    audio.samples = contextPrefix(count);
    audio.contextCount = static_cast<qint64>(audio.samples.size());
    audio.samples.insert(audio.samples.end(), m_open.begin(), m_open.end());
    return audio;
}

std::vector<float> LivePreviewPlanner::contextPrefix(qint64 count) const {
    // Context and audio together stay within one call's cap.
    const qint64 room = kMaxCallSamples - count;
    if (room < 0)
        return {};
    // The newest samples are taken, since they adjoin the audio they precede. A tail of 200,000
    // samples leaves room for 32,000, however much context is configured.
    const qint64 n = std::min({room, m_contextMaxSamples, static_cast<qint64>(m_recent.size())});
    if (n <= 0)
        return {};
    return std::vector<float>(m_recent.end() - n, m_recent.end());
}

void LivePreviewPlanner::appendRecent(std::span<const float> samples) {
    if (m_contextMaxSamples <= 0)
        return;
    m_recent.insert(m_recent.end(), samples.begin(), samples.end());
    if (static_cast<qint64>(m_recent.size()) > m_contextMaxSamples)
        m_recent.erase(m_recent.begin(), m_recent.end() - m_contextMaxSamples);
}
